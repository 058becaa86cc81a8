// telvar's run: see telvar.hpp.
#include "telvar/telvar.hpp"

#include <cerrno>
#include <cstring>
#include <string>

#include "dos/dosfile.hpp"
#include "kit/exit_status.hpp"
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

}  // namespace

int16_t telvar_main(int argc, char** argv, FILE* out) {
  clear_accumulators();

  file_list list;
  std::string config_name;
  int16_t opened = open_file_list(argc > 1 ? argv[1] : nullptr, &list, &config_name);
  if (opened != 0) return opened;
  fprintf(out, " %s\n", list.directory.c_str());

  std::string name;
  std::string path;
  while (next_results_path(&list, &name, &path)) {
    dos_file* f = dos_open_read(path.c_str());
    if (f == nullptr) {
      close_file_list(&list);
      return kit::kExitResultsUnread;
    }
    bool read = echo_header(f, out);
    if (read) {
      accumulate_results(f);
      read = !dos_read_failed(f);
    }
    dos_close(f);
    if (!read) {
      close_file_list(&list);
      return kit::kExitResultsUnread;
    }
  }
  if (!close_file_list(&list)) return kit::kExitNoConfig;

  report_statistics(out);
  return kit::kExitOk;
}

int16_t telvar_close(FILE* out, int16_t status) {
  // The stream's error indicator stays set once a write fails, so this one check
  // after the last write, with the flush and the close, covers every write.
  errno = 0;
  bool failed = fflush(out) != 0 || ferror(out) != 0;
  int error = errno;
  if (fclose(out) != 0 && !failed) {
    failed = true;
    error = errno;
  }
  if (status != 0 || !failed) return status;
  fprintf(stderr, "telvar: the report could not be written to standard output%s%s\n",
          error != 0 ? ": " : "", error != 0 ? strerror(error) : "");
  return kit::kExitReportUnwritten;
}
