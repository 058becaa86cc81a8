// telvar's run: see telvar.hpp.
#include "telvar/telvar.hpp"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

#include "dos/dosfile.hpp"
#include "kit/exit_status.hpp"
#include "kit/stream_close.hpp"
#include "telvar/accumulate.hpp"
#include "telvar/config.hpp"
#include "telvar/report.hpp"

namespace {

// Echoes the header line of an open results file: a blank, then the line as read,
// whose own line end ends the echo. A file without one echoes a blank and a line end.
// False, with nothing echoed, when the file cannot be read.
bool echo_header(dos_file* f, FILE* out) {
  char line[kLineCapacity];
  if (dos_gets(f, line, sizeof line) == 0) {
    if (dos_read_failed(f)) return false;
    fputs(" \n", out);
    return true;
  }
  fprintf(out, " %s", line);
  return true;
}

// The one line on standard error of statuses 1 to 3: "telvar: CONFIG: what failed".
void say(const std::string& config_name, const std::string& what) {
  fprintf(stderr, "telvar: %s: %s\n", config_name.c_str(), what.c_str());
  fflush(stderr);
}

std::string reason(int error) { return error != 0 ? std::string(" (") + dos_error_text(error) + ")" : std::string(); }

// A results directory not from the root is looked for from where telvar runs: the
// line says where that is, since a configuration file read from elsewhere names it
// from its own place.
std::string directory_hint(const std::string& directory) {
  bool from_root = directory[0] == '\\' || directory[0] == '/';  // "A:" is a folder of that name here
  char here[PATH_MAX];
  if (from_root || getcwd(here, sizeof here) == nullptr) return "";
  return std::string(" (a folder taken from where telvar runs: ") + here + ")";
}

int16_t results_unread(file_list* list, const std::string& config_name, const std::string& name, int error,
                       bool opened) {
  close_file_list(list);
  if (!opened && error == ENOENT) {
    say(config_name, "the results directory " + list->directory + " has no file " + name +
                         directory_hint(list->directory));
  } else {
    say(config_name, "the results file " + list->directory + name + " cannot be " +
                         (opened ? "read" : "opened") + reason(error));
  }
  return kit::kExitResultsUnread;
}

}  // namespace

int16_t telvar_main(int argc, char** argv, FILE* out) {
  clear_accumulators();

  file_list list;
  std::string config_name;
  errno = 0;
  int16_t opened = open_file_list(argc > 1 ? argv[1] : nullptr, &list, &config_name);
  if (opened == kit::kExitNoConfig) {
    say(config_name, "the configuration file cannot be opened or read" + reason(errno));
  } else if (opened == kit::kExitNoDirectory) {
    say(config_name, "the configuration file's first line names no results directory");
  }
  if (opened != 0) return opened;
  fprintf(out, " %s\n", list.directory.c_str());

  std::string name;
  std::string path;
  while (next_results_path(&list, &name, &path)) {
    errno = 0;
    dos_file* f = dos_open_read_file(path.c_str());
    if (f == nullptr) return results_unread(&list, config_name, name, errno, false);
    bool read = echo_header(f, out);
    if (read) {
      accumulate_results(f);
      read = !dos_read_failed(f);
    }
    int error = errno;
    dos_close(f);
    if (!read) return results_unread(&list, config_name, name, error, true);
  }
  errno = 0;
  if (!close_file_list(&list)) {
    say(config_name, "the configuration file could not be read to its end" + reason(errno));
    return kit::kExitNoConfig;
  }

  report_statistics(out);
  return kit::kExitOk;
}

int16_t telvar_close(FILE* out, int16_t status) {
  return static_cast<int16_t>(kit::close_output(out, "telvar", "the report", status, kit::kExitReportUnwritten));
}
