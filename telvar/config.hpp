// telvar's configuration file: the results directory on its first line, then one
// results file name per line. Words, the extension rule and the file list, which
// expdata reads by the same rules.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "dos/dosfile.hpp"

// A line of the configuration file, or a results file's header line: at most 79
// bytes with its line end (a longer line's remainder is read as the next line).
constexpr size_t kLineCapacity = 80;

// The configuration file read when none is named.
constexpr char kDefaultConfig[] = "telvar.cfg";

// The first word of a NUL-terminated line (blanks and tabs before it skipped; it
// ends at a blank, a tab or the line end). False when the line holds no word.
bool first_word(const char* line, std::string* word);

// Appends `ext` (".cfg", ".exp") unless the name has one (dos_has_extension).
void apply_extension(std::string* name, const char* ext);

// The next results file name of the list: the first word of the next line that holds
// one, with the extension rule for ".exp". Lines without a word are skipped. False at
// the end of the configuration file.
bool next_results_name(dos_file* config, std::string* name);

// The open file list of a configuration file: the file and its results directory.
struct file_list {
  dos_file* config;       // open while the list is read
  std::string directory;  // the first word of line 1, ending in a backslash
};

// Opens the configuration file named by `arg` (with the extension rule for ".cfg"),
// or "telvar.cfg" when arg is nullptr, and reads its directory line. Returns 0, or
// kit::kExitNoConfig when the file cannot be opened or read, kit::kExitNoDirectory
// when it has no directory line; on a failure nothing is left open. The name tried is left in *config_name.
int16_t open_file_list(const char* arg, file_list* list, std::string* config_name);

// The next listed results file: its name (next_results_name) and its path, the
// directory followed by the name. False at the end of the list.
bool next_results_path(file_list* list, std::string* name, std::string* path);

// Closes the configuration file. False when it could not be read to its end (the
// list seen is not the whole list).
bool close_file_list(file_list* list);
