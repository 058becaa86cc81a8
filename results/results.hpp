// The results file's lines: the one definition of the header line and the trial
// line that bradok writes and telvar reads.
//
//   header  "%s,%s,%s,%s,%s\n"  task character (2 Shift-JIS bytes), the 24-character
//           date "Www Mmm dd hh:mm:ss yyyy", name, age, sex
//   trial   "%c%c%1d%04d%c\n"   left digit, right digit, flag, time in ms, hand letter
#pragma once
#include <cstddef>
#include <cstdint>

namespace results {

constexpr size_t kHeaderMax = 43;       // longest header before its line end
constexpr size_t kTrialLength = 8;      // trial line before its line end
// A reader takes a trial line with a limit of 10 bytes with its line end (a longer
// line's remainder is read as a further line): a buffer of this size, NUL included.
constexpr size_t kTrialReadCapacity = 11;
constexpr int16_t kValidMin = 100;      // a correct answer lies in [100, 3000] ms
constexpr int16_t kValidMax = 3000;
constexpr int16_t kTimeFieldMax = 9999; // the time field's four digits
constexpr char kTaskSmaller[] = "\x8f\xac";  // Shift-JIS for the task "smaller"
constexpr char kTaskLarger[] = "\x91\xe5";   // and "larger"

// Formats the header line, LF included, into out (capacity cap). Returns its length,
// or 0 when it does not fit.
size_t format_header(char* out, size_t cap, const char* task_char, const char* date24,
                     const char* name, const char* age, const char* sex);

// Formats a trial line, LF included (9 bytes and a NUL: cap >= 10). Returns 9, or 0
// when cap is smaller. correct: non-zero is written as flag 1, zero as 0. A time
// above 9999 ms is written as 9999.
size_t format_trial(char* out, size_t cap, char left, char right, int16_t correct,
                    uint16_t time_ms, char hand);

// A trial line as a reader takes it, by fixed positions.
struct trial {
  int16_t row;      // left digit, 1..9
  int16_t column;   // right digit, 1..9
  int16_t flag;     // digit at column 2: 1 correct, anything else an error
  int16_t time_ms;  // columns 3-6
  char hand;        // column 7: 'L' left; anything else right
};

// Parses the bytes of one line (without its line end). False when the line is not
// a trial line as bradok writes it: fewer than 8 bytes, a digit position outside
// 1..9, or a flag or time position that is not a decimal digit.
bool parse_trial(const char* line, size_t length, trial* out);

}  // namespace results
