// The results file's lines: the one definition of the header line and the trial
// line that bradok writes and telvar reads.
//
// The layout for readers is docs/results-format.md; keep the two in step.
//
//   header  "%s,%s,%s,%s,%s\n"  task character (2 Shift-JIS bytes), the 24-character
//           date "Www Mmm dd hh:mm:ss yyyy" (format_date, parse_date), name, age, sex
//   trial   "%c%c%1d%04d%c\n"   left digit, right digit, flag, time in ms, hand letter
#pragma once
#include <cstddef>
#include <cstdint>

#include "dos/dosfile.hpp"
#include "kit/task_facts.hpp"

namespace results {

constexpr size_t kHeaderMax = 43;       // longest header before its line end
constexpr size_t kTrialLength = 8;      // trial line before its line end
constexpr int16_t kValidMin = facts::kMinValidRtMs;  // a correct answer lies in [100, 3000] ms
constexpr int16_t kValidMax = facts::kMaxValidRtMs;
constexpr int16_t kTimeFieldMax = 9999; // the time field's four digits
constexpr int16_t kFlagCorrect = 1;     // a trial line's flag for a correct answer
constexpr char kTaskCharSmaller[] = "\x8f\xac";  // Shift-JIS for the task "smaller"
constexpr char kTaskCharLarger[] = "\x91\xe5";   // and "larger"

// The header's date field, "Www Mmm dd hh:mm:ss yyyy" (as C's ctime writes it).
constexpr size_t kDateLength = 24;
struct header_date {
  uint16_t year;
  uint8_t month;    // 1-12
  uint8_t day;      // 1-31
  uint8_t hour;     // 0-23
  uint8_t minute;   // 0-59
  uint8_t second;   // 0-60
  uint8_t weekday;  // 0 Sunday - 6 Saturday
};

// Formats the date field into out, NUL-terminated (cap >= 25). Returns 24, or 0 when
// cap is smaller. Every field is cut to its width: the weekday modulo 7, a month
// outside 1-12 written as Jan, day, hour, minute and second modulo 100, the year
// modulo 10000.
size_t format_date(char* out, size_t cap, const header_date* d);

// Parses a date field: exactly 24 characters in that layout, each number in the range
// above (the weekday's name is not checked against the date). False otherwise.
bool parse_date(const char* text, size_t length, header_date* out);

// Formats the header line, LF included, into out (capacity cap). Returns its length,
// or 0 when it does not fit.
size_t format_header(char* out, size_t cap, const char* task_char, const char* date24,
                     const char* name, const char* age, const char* sex);

// Formats a trial line, LF included (9 bytes and a NUL: cap >= 10). Returns 9, or 0
// when cap is smaller. correct: non-zero is written as flag 1, zero as 0. A time
// above 9999 ms is written as 9999.
size_t format_trial(char* out, size_t cap, char left, char right, int16_t correct,
                    uint16_t time_ms, char hand);

// A trial line as a reader takes it, by fixed positions. Every field is taken from
// character codes as they stand (a byte's code, 0..255, minus the code of '0'): only
// the two digit positions are tested, so the ranges below are what the widths hold.
struct trial {
  int16_t left;     // column 0: the left digit, 0..9 (bradok writes 1..9); telvar's row
  int16_t right;    // column 1: the right digit, 0..9; telvar's column
  int16_t flag;     // column 2, -48..207: 1 correct, anything else an error
  int32_t time_ms;  // columns 3-6, RT = RT * 10 + (code - '0') four times: -53328..229977
  char hand;        // column 7: 'L' left; anything else right
};

// A trial line's buffer: 10 bytes with the line end (the read limit), and the NUL.
constexpr size_t kTrialLineCapacity = 11;

// Parses the bytes of one line (without its line end). False when it is no trial
// line: fewer than 8 bytes, or a first or second byte that is not a digit '0'..'9'.
bool parse_trial(const char* line, size_t length, trial* out);

// Reads the next line of a results file in pieces of the read limit: at most 10
// bytes with its line end into `line` (capacity kTrialLineCapacity), NUL-terminated,
// *length without the line end. The remainder of a longer line is no trial line and
// is skipped up to and including its line end (*cut, when given, tells whether it
// was). False at the end of the file.
bool read_trial_line(dos_file* f, char* line, size_t* length, bool* cut = nullptr);

}  // namespace results
