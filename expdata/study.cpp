// The reader of a study's results files: see study.hpp.
#include "expdata/study.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "dos/dosfile.hpp"
#include "expdata/header.hpp"
#include "expdata/manifest.hpp"
#include "kit/exit_status.hpp"
#include "results/results.hpp"
#include "telvar/config.hpp"

namespace expdata {
namespace {

// A line's bytes as they can be shown on one line of a terminal.
std::string shown(const char* bytes, size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\') {
      s += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      s += hex;
    }
  }
  return s;
}

// ": REASON" for an errno, or nothing when there is none.
std::string reason(int error) { return error != 0 ? std::string(": ") + dos_error_text(error) : std::string(); }

// Why a file whose first line is `first` is no results file; empty when that line is a
// header: one that names a task or holds a readable date.
std::string not_a_header(std::string_view first, const Header& h) {
  if (h.task || !h.date.empty()) return {};
  results::trial t;
  std::string text(first.substr(0, results::kTrialLineCapacity - 1));
  if (results::parse_trial(text.c_str(), text.size(), &t)) {
    return "its first line is a trial line, not a header: no header line";
  }
  return "no header line";
}

// Reads the header line and the trial lines of an open file into *run; *not_results
// is why the file is none, when it is none (its lines are then not read).
void read_lines(dos_file* f, Run* run, std::ostream& warnings, std::string* not_results) {
  char header[kLineCapacity];
  size_t n = dos_gets(f, header, sizeof header);
  if (n == 0) {
    if (!dos_read_failed(f)) *not_results = "empty";
    return;
  }
  int line = 1;  // the file's line number of what is read next
  bool ended = header[n - 1] == '\n';
  if (ended) --n;
  // Lines that end in CR alone run together when read as DOS text: such a file is told
  // for what it is, not read as one long header and a few pieces of trial lines.
  if (!ended && dos_line_ends_read(f).cr_alone > 0) {
    while (dos_getc(f) != EOF) {
    }
    *not_results = dos_line_end_problem(dos_line_ends_read(f));
    return;
  }
  // A header too long for the line buffer has its remainder read as trial lines, as
  // telvar reads it.
  Header h = decode_header(std::string_view(header, n));
  *not_results = not_a_header(std::string_view(header, n), h);
  if (!not_results->empty()) return;
  if (ended) ++line;
  run->subject = h.name;
  run->task = h.task;
  run->date = h.date;
  run->age = h.age;
  run->sex = h.sex;
  run->run = run_number(run->file, h.name_sjis);

  char text[results::kTrialLineCapacity];
  results::trial t;
  bool cut = false;
  // Each read is one line of the file (the remainder of an over-long one skipped),
  // but for what is left of a header too long for its buffer.
  for (; results::read_trial_line(f, text, &n, &cut); ++line) {
    if (results::parse_trial(text, n, &t)) {
      Trial trial;
      trial.line = line - 1;
      trial.left = t.left;
      trial.right = t.right;
      trial.flag = t.flag;
      trial.rt_ms = t.time_ms;
      trial.hand = t.hand;
      run->trials.push_back(trial);
      if (cut) {
        warnings << "expdata: " << run->file << ':' << line << ": longer than a trial line, read as \""
                 << shown(text, n) << "\" and the rest left out\n";
      }
    } else {
      warnings << "expdata: " << run->file << ':' << line << ": not a trial line, left out: \""
               << shown(text, n) << (cut ? "...\"\n" : "\"\n");
    }
  }
  if (const std::string problem = dos_line_end_problem(dos_line_ends_read(f)); !problem.empty()) {
    warnings << "expdata: " << run->file << ": " << problem
             << ": the lines they end were read run together, as telvar reads them\n";
  }
}

// Reads the open file `f` (run->file names it) into *run and closes it: the one reading
// of a results file, from the host or from bytes.
bool read_open_file(dos_file* f, Run* run, std::ostream& warnings, std::string* not_results) {
  std::string why;
  read_lines(f, run, warnings, &why);
  if (not_results != nullptr) *not_results = why;
  bool read = !dos_read_failed(f);
  const int error = errno;
  dos_close(f);
  errno = error;  // why a read failed
  return read;
}

}  // namespace

bool read_host_file(const std::string& host_path, Run* run, std::ostream& warnings, bool* opened,
                    std::string* not_results) {
  *run = Run();
  run->file = host_path;
  dos_file* f = dos_open_read_file(host_path.c_str(), &run->file);
  if (opened != nullptr) *opened = f != nullptr;
  if (f == nullptr) return false;
  return read_open_file(f, run, warnings, not_results);
}

bool read_results_bytes(const std::string& name, const std::string& bytes, Run* run, std::ostream& warnings,
                        std::string* not_results) {
  *run = Run();
  run->file = name;
  dos_file* f = dos_open_bytes(bytes.data(), bytes.size());
  if (f == nullptr) return false;
  return read_open_file(f, run, warnings, not_results);
}

std::vector<std::string> configuration_names(const Inputs& inputs) {
  std::vector<std::string> names;
  if (inputs.config) names.push_back(*inputs.config);
  names.insert(names.end(), inputs.configs.begin(), inputs.configs.end());
  if (names.empty() && inputs.files.empty()) names.push_back(kDefaultConfig);
  return names;
}

int Study::list_config(const std::string& config, std::string* error) {
  file_list list;
  std::string config_name;
  errno = 0;
  int16_t opened = open_file_list(config.c_str(), &list, &config_name);
  if (opened == kit::kExitNoConfig) {
    *error = config_name + ": cannot open or read the configuration file" + reason(errno);
    return kit::kExitNoConfig;
  }
  if (opened == kit::kExitNoDirectory) {
    *error = config_name + ": no results directory on the first line";
    return kit::kExitNoDirectory;
  }
  configs_.push_back(dos_resolve(config_name.c_str()));
  std::string name, path;
  errno = 0;
  while (next_results_path(&list, &name, &path)) files_.push_back(path);
  // Lines that end in CR alone are read as one: the list would not be the one the
  // file shows in an editor.
  if (const std::string problem = dos_line_end_problem(dos_line_ends_read(list.config)); !problem.empty()) {
    close_file_list(&list);
    *error = config_name + ": " + problem + ": telvar would read the lines they end as one; make them LF or CR LF";
    return kit::kExitConfigLinesJoined;
  }
  if (!close_file_list(&list)) {
    *error = config_name + ": cannot read the configuration file to its end" + reason(errno);
    return kit::kExitNoConfig;
  }
  return 0;
}

int Study::open(const Inputs& inputs, std::string* error, Check check) {
  files_.clear();
  configs_.clear();
  next_ = 0;
  left_out_ = 0;
  status_ = 0;
  error_.clear();
  for (const std::string& config : configuration_names(inputs)) {
    if (int status = list_config(config, error); status != 0) return status;
  }
  files_.insert(files_.end(), inputs.files.begin(), inputs.files.end());
  // Checked first, each name is resolved (letter case) here; otherwise reading looks
  // it up as it opens it, one lookup less for a name written as on the disk.
  resolved_.clear();
  if (check == Check::kWhenRead) return 0;
  for (const std::string& path : files_) {
    resolved_.push_back(dos_resolve(path.c_str()));
    // What dos_open_read_file refuses: a file that is not there, not readable, or not
    // a regular file (a folder, a device, a FIFO).
    struct stat st;
    const char* host = resolved_.back().c_str();
    int why = 0;
    if (stat(host, &st) != 0) {
      why = errno;
    } else if (!S_ISREG(st.st_mode)) {
      why = S_ISDIR(st.st_mode) ? EISDIR : kDosNotAFile;
    } else if (access(host, R_OK) != 0) {
      why = errno;
    }
    if (why != 0) {
      *error = path + ": cannot open the results file" + reason(why);
      return kit::kExitResultsUnread;
    }
  }
  return 0;
}

void Study::say_if_unfinished(const std::string& file) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path canonical = fs::weakly_canonical(file, ec);
  const std::string folder = (ec ? fs::path(file) : canonical).parent_path().string();
  if (std::find(folders_.begin(), folders_.end(), folder) != folders_.end()) return;
  folders_.push_back(folder);
  Manifest m;
  std::string ignored;  // a malformed manifest is the business of the commands that use it
  if (read_manifest(fs::path(file).parent_path().string(), &m, &ignored) == ManifestFound::kRead && !m.finished())
    warnings_ << "expdata: " << m.path << ": the simulated study there did not finish (" << m.state
              << "): its files are not all it meant to write\n";
}

int Study::said_status(std::ostream& err) const {
  if (status_ != 0) err << "expdata: " << error_ << '\n';
  return status_;
}

bool Study::next(Run* run) {
  while (status_ == 0 && next_ < files_.size()) {
    const std::string& path = files_[next_];
    const std::string& host = resolved_.empty() ? path : resolved_[next_];
    ++next_;
    bool opened = false;
    std::string not_results;
    errno = 0;
    if (!read_host_file(host, run, warnings_, &opened, &not_results)) {
      status_ = kit::kExitResultsUnread;
      error_ = path + (opened ? ": cannot read the results file" : ": cannot open the results file") + reason(errno);
      return false;
    }
    if (not_results.empty()) {
      say_if_unfinished(run->file);
      return true;
    }
    warnings_ << "expdata: " << run->file << ": not a results file (" << not_results << "), left out\n";
    ++left_out_;
  }
  return false;
}

}  // namespace expdata
