// The results file's life: its name from the answers, its creation (an earlier file
// of the same name kept as a backup), the header's date, each trial line on the disk as
// the trial ends, and the messages when the file cannot be created or written.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "bradok/clock/clock.hpp"
#include "bradok/display/console.hpp"
#include "bradok/display/lio.hpp"
#include "bradok/experiment/experiment.hpp"
#include "bradok/experiment/texts.hpp"
#include "dos/dosfile.hpp"
#include "dos/sjis.hpp"
#include "kit/exit_status.hpp"
#include "pc98/dosrt.hpp"
#include "results/results.hpp"

dos_file* results_file = nullptr;
int16_t results_write_failed = 0;
int16_t results_file_made = 0;
int16_t results_trials_written = 0;
char results_file_name[kResultsNameSize];
char results_backup_name[24];
const char* results_failure_reason = "";

int16_t format_now_date(char* out) {
  REGS in = {};
  REGS date = {};
  in.h.ah = 0x2A;  // CX year, DH month, DL day, AL weekday (0 Sunday)
  int86(0x21, &in, &date);
  REGS time = {};
  in.h.ah = 0x2C;  // CH hour, CL minute, DH second
  int86(0x21, &in, &time);
  results::header_date d;
  d.year = date.x.cx;
  d.month = date.h.dh;
  d.day = date.h.dl;
  d.hour = time.h.ch;
  d.minute = time.h.cl;
  d.second = time.h.dh;
  d.weekday = date.h.al;
  return static_cast<int16_t>(results::format_date(out, results::kDateLength + 1, &d));
}


// The number of bytes of the name that begin the results file name: up to three,
// a two-byte character whole or not at all.
static size_t name_part_length(const char* name) {
  size_t n = 0;
  while (name[n] != '\0' && n < 3) {
    size_t width = (sjis_lead(static_cast<uint8_t>(name[n])) && name[n + 1] != '\0') ? 2 : 1;
    if (n + width > 3) break;
    n += width;
  }
  return n;
}

int16_t form_results_name(const char* name, const char* run, char* out, size_t cap) {
  int length = snprintf(out, cap, "%.*s%s.exp", static_cast<int>(name_part_length(name)), name, run);
  return static_cast<int16_t>(length);
}

int16_t name_fits_file_name(const char* name) {
  size_t n = name_part_length(name);
  for (size_t i = 0; i < n; i++) {
    uint8_t b = static_cast<uint8_t>(name[i]);
    if (sjis_lead(b) && i + 1 < n) {
      i++;  // a two-byte character: its second byte may be anything, 5Ch ("\\") too
      continue;
    }
    if (b == '/' || b == '\\' || b < 0x20 || b == 0x7F || b == ' ' || b == '*' || b == '?' || b == '.') return 0;
  }
  return 1;
}

// The run cannot go on without its results file: say so, give the console back and
// leave the message up long enough to be read.
static int16_t report_file_failure(const char* shown_text, const char* english) {
  char shown[sizeof results_file_name];
  strcpy(shown, results_file_name);
  for (char* p = shown; *p != '\0'; p++) {
    uint8_t b = static_cast<uint8_t>(*p);
    if (b < 0x20 || b == 0x7F) *p = '?';
  }
  console_normal_mode();
  set_cursor(10, 10);
  con_printf(shown_text, shown);
  if (shown_language->english_below) {
    set_cursor(10, 12);
    con_printf(english, shown);
  }
  // The same on the host's standard error, for whoever started the run.
  fprintf(stderr, "bradok: ");
  fprintf(stderr, english, shown);
  fprintf(stderr, " (%s)\n", results_failure_reason);
  fflush(stderr);
  delay_ticks(300);
  return kit::kExitFileFailed;
}

int16_t report_create_failure() {
  return report_file_failure(shown_language->create_failed, texts::kCreateFailedEnglish);
}

// A line could not be written whole: the file keeps the lines before it and is
// closed, the run ends with the message.
int16_t report_write_failure() {
  if (results_file != nullptr) dos_close(results_file);
  results_file = nullptr;
  lio_screen(3, 0, 0, 1);
  lio_clear();
  return report_file_failure(shown_language->write_failed, texts::kWriteFailedEnglish);
}

// An earlier file of the same name is kept under a backup name first.
int16_t create_results_file() {
  if (!name_fits_file_name(subject_name)) {
    results_failure_reason = texts::kNameRefusedReason;
    return -1;
  }
  const int16_t backup = dos_backup(results_file_name);
  if (backup > 0) snprintf(results_backup_name, sizeof results_backup_name, "%s.%d", results_file_name, backup);
  if (backup < 0 || (results_file = dos_create(results_file_name)) == nullptr) {
    results_failure_reason = strerror(errno);
    return -1;
  }
  results_file_made = 1;
  return 0;
}

int16_t report_kept_backup(const char* program) {
  if (results_backup_name[0] == '\0') return 0;
  fprintf(stderr, "%s: the earlier %s was kept as %s\n", program, results_file_name, results_backup_name);
  fflush(stderr);
  results_backup_name[0] = '\0';
  return 1;
}

void write_failed() {
  if (!results_write_failed) results_failure_reason = strerror(errno);
  results_write_failed = 1;
}

// The line is handed to the system at once, so that no way of stopping the program
// can lose it; putting it on the disk (fsync) waits until commit_trial.
void write_trial(char left, char right, int16_t correct, uint16_t response_time, char hand) {
  if (results_file == nullptr) return;
  char line[16];
  size_t n = results::format_trial(line, sizeof line, left, right, correct, response_time, hand);
  bool written = dos_write(results_file, line, n);
  bool flushed = dos_flush(results_file);
  if (flushed && written) results_trials_written++;
  if (!flushed || !written) {
    // Part of the line may have reached the file: taken back at once (the commit
    // fails and cuts the file to its last whole line), in case the run is stopped
    // before commit_trial.
    write_failed();
    dos_commit(results_file);
  }
}

// A line that did not reach the disk whole (a full disk) is taken back by the commit,
// and the run ends.
void commit_trial() {
  if (results_file == nullptr) return;
  if (!dos_commit(results_file)) write_failed();
}
