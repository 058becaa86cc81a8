// telvar's run: see telvar.hpp.
#include "telvar/telvar.hpp"

#include <cerrno>
#include <cstring>
#include <string>

#include "dos/dosfile.hpp"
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

  std::string config_name = "telvar.cfg";
  if (argc > 1) {
    config_name = argv[1];
    apply_extension(&config_name, ".cfg");
  }
  dos_file* config = dos_open_read(config_name.c_str());
  if (config == nullptr) return 1;

  // A file that opens but cannot be read is taken as one that cannot be opened: what
  // it holds is not known, and a report without it would pass for the whole study.
  char line[kLineCapacity];
  std::string directory;
  if (dos_gets(config, line, sizeof line) == 0 || !first_word(line, &directory)) {
    int16_t status = dos_read_failed(config) ? 1 : 2;
    dos_close(config);
    return status;
  }
  if (directory.back() != '\\') directory += '\\';
  fprintf(out, " %s\n", directory.c_str());

  std::string name;
  std::string path;
  while (next_results_name(config, &name)) {
    path = directory + name;
    dos_file* f = dos_open_read(path.c_str());
    if (f == nullptr) {
      dos_close(config);
      return 3;
    }
    bool read = echo_header(f, out);
    if (read) {
      accumulate_results(f);
      read = !dos_read_failed(f);
    }
    dos_close(f);
    if (!read) {
      dos_close(config);
      return 3;
    }
  }
  bool listed = !dos_read_failed(config);
  dos_close(config);
  if (!listed) return 1;

  report_statistics(out);
  return 0;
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
  return kReportNotWritten;
}
