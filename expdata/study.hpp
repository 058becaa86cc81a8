// The reader: the results files a command line names, read one at a time into Runs.
// The files are those of a configuration file, listed by telvar's own rules (its
// directory line, first words, the ".exp" extension rule, letter case and DOS text),
// or results files named directly. Each file is read by the shared results-file
// reader (results::parse_trial); a line that is not a trial line is reported on the
// warnings stream as "FILE:LINE: ..." and left out. A file that is not a results file
// (empty, or a first line that is no header) is named there and left out of the runs.
#pragma once
#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "expdata/run.hpp"

namespace expdata {

// What the command line names: configuration files, read in turn, and results files,
// read after theirs. Nothing at all: "telvar.cfg".
struct Inputs {
  std::optional<std::string> config;  // the first configuration file
  std::vector<std::string> files;     // results files named directly
  std::vector<std::string> configs;   // further configuration files, after `config`
};

// The configuration files the inputs read, in turn, by the names given.
std::vector<std::string> configuration_names(const Inputs& inputs);

class Study {
 public:
  explicit Study(std::ostream& warnings) : warnings_(warnings) {}

  // When a missing or unreadable results file is found: before anything is read
  // (for a command that writes as it reads, such as a table on standard output), or
  // as it is read (for one that writes nothing before its last file, or only to a
  // temporary name: each file is then opened once).
  enum class Check { kEachFileFirst, kWhenRead };

  // Lists the results files and, with kEachFileFirst, checks that each one opens, so
  // that a missing file stops the command before it writes anything. Returns 0, or
  // telvar's status (kit::kExitNoConfig, kExitNoDirectory, kExitResultsUnread) or
  // kit::kExitConfigLinesJoined, with a one-line message naming the file in *error.
  int open(const Inputs& inputs, std::string* error, Check check = Check::kEachFileFirst);

  // The listed files, in order (a file listed twice is there twice): host paths.
  const std::vector<std::string>& files() const { return files_; }
  // The configuration files read, as found on the host.
  const std::vector<std::string>& configuration_files() const { return configs_; }

  // Reads the next listed results file into *run, passing over (and counting) those
  // that are not results files. False at the end of the list, or when the file cannot
  // be read: then status() is kit::kExitResultsUnread and error() names it.
  // REQUIRES: open() returned 0.
  bool next(Run* run);

  // How many listed files were left out so far as not results files.
  int left_out() const { return left_out_; }
  int status() const { return status_; }
  const std::string& error() const { return error_; }
  // status(), with error()'s line said on `err` ("expdata: ...") when it is not 0.
  int said_status(std::ostream& err) const;

 private:
  // One line on the warnings stream, once a folder, when the folder of `file` holds
  // the manifest of a simulated study that did not finish.
  void say_if_unfinished(const std::string& file);
  // Appends the files a configuration file lists.
  int list_config(const std::string& config, std::string* error);
  std::ostream& warnings_;
  std::vector<std::string> files_;
  std::vector<std::string> configs_;
  std::vector<std::string> resolved_;  // their host paths
  std::vector<std::string> folders_;   // looked at for a manifest, canonical
  size_t next_ = 0;
  int left_out_ = 0;
  int status_ = 0;
  std::string error_;
};

// Reads one results file, a path as a configuration file lists it, into *run (its header
// line, its trial lines); lines that are not trial lines are reported on `warnings`
// and left out. False, errno saying why, when the file cannot be opened or read (only a
// regular file opens: a device or a FIFO is refused at once). The path is looked up
// as telvar looks a listed name up (letter case), and run->file is the path found.
// *opened (when given) tells a file that did not open from one that could not be read.
// *not_results (when given) is why the file is no results file, or empty when it is
// one: "empty", "no header line", or that its first line is a trial line; its lines
// are then not reported.
bool read_host_file(const std::string& host_path, Run* run, std::ostream& warnings, bool* opened = nullptr,
                    std::string* not_results = nullptr);
// The same reading of a results file's bytes in memory (a simulated run's), `name`
// standing for its path: in run->file, in the warnings and for the run number. False
// only when no stream over the bytes can be made.
bool read_results_bytes(const std::string& name, const std::string& bytes, Run* run, std::ostream& warnings,
                        std::string* not_results = nullptr);

}  // namespace expdata
