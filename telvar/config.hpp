// telvar's configuration file: the results directory on its first line, then one
// results file name per line. Words, the extension rule and the file list.
#pragma once
#include <cstddef>
#include <string>

#include "dos/dosfile.hpp"

// A line of the configuration file, or a results file's header line: at most 79
// bytes with its line end (a longer line's remainder is read as the next line).
constexpr size_t kLineCapacity = 80;

// The first word of a NUL-terminated line (blanks and tabs before it skipped; it
// ends at a blank, a tab or the line end). False when the line holds no word.
bool first_word(const char* line, std::string* word);

// Appends `ext` (".cfg", ".exp") unless the fourth character from the end of the
// name is a full stop.
void apply_extension(std::string* name, const char* ext);

// The next results file name of the list: the first word of the next line that holds
// one, with the extension rule for ".exp". Lines without a word are skipped. False at
// the end of the configuration file.
bool next_results_name(dos_file* config, std::string* name);
