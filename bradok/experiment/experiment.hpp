// bradok's experiment: the command line, the instruction and answer screen, the
// trial lists and their shuffle, the blocks of trials with their feedback tones, the
// digit images of the pattern file and the results file. The program-wide state
// below lives from set-up to the end of a run; bradok_main resets it, so one process
// can run many experiments, each on a fresh machine.
#pragma once
#include <cstddef>
#include <cstdint>

#include "bradok/experiment/pattern_format.hpp"
#include "kit/task_facts.hpp"

struct dos_file;
namespace texts {
struct language;
}

constexpr uint8_t kKeyNfer = 0x51;  // key codes: high byte of the BIOS key word
constexpr uint8_t kKeyXfer = 0x35;
constexpr int16_t kPatchSize = 20;    // blank_patch, dot_patch
constexpr int16_t kTestPairs = facts::kPairs;
constexpr int16_t kPracticePairs = facts::kPracticeTrials;  // the practice block of every pass
constexpr int16_t kModeSmaller = 5;    // task_mode: the subject selects the smaller digit
constexpr int16_t kModeLarger = 6;     // the larger (the default)
// The digits' upper left corners on the page shown.
constexpr int16_t kLeftDigitX = 243, kRightDigitX = 327, kDigitY = 165;
// The fixation dot's centre, and its palette colour (green).
constexpr int16_t kFixationX = 319, kFixationY = 199, kFixationColour = 4;
// The answers' field widths in characters (their buffers hold one byte more).
constexpr int16_t kNameLength = 10, kAgeLength = 2, kSexLength = 1, kRunLength = 2;
// results_file_name's bytes: the longest name form_results_name makes (three bytes of
// the name, the run, ".exp") and its NUL, with room to spare.
constexpr int16_t kResultsNameSize = 16;

// --- program-wide state ---
extern int16_t task_mode;              // kModeSmaller or kModeLarger; 0 until the options are read
extern char pattern_file_name[24];
extern int16_t square_dots;            // 1 with -a1: the picture with square dots; 0: at 4:3
extern int16_t alt_key_labels;         // 1 with -ka: the English screens name Left Alt and Right Alt
extern const texts::language* shown_language;  // the screens' texts: Japanese unless -len
extern const char* task_word;          // "小さい" or "大きい" (Shift-JIS)
extern char task_character[3];         // its first character, the header line's task field
extern uint8_t key_when_left_smaller;
extern uint8_t key_when_left_larger;
extern dos_file* results_file;         // open from the end of set-up to the closing step
extern int16_t results_write_failed;   // 1 once a line could not be written whole: the run ends
extern int16_t results_file_made;      // 1 once the results file has been created
extern int16_t results_trials_written; // trial lines handed to the file whole (practice trials have none)
extern const char* results_failure_reason;  // why it could not be created or written
extern char results_file_name[kResultsNameSize];
extern char results_backup_name[24];   // where an earlier file of that name was kept; "" if none
extern char practice_left[kPracticePairs + 1], practice_right[kPracticePairs + 1];
extern char test_left[kTestPairs + 1], test_right[kTestPairs + 1];
extern uint16_t random_state;
extern uint8_t* blank_patch;           // in the data segment
extern uint8_t* dot_patch;
extern uint8_t* digit_images;          // pattern_format::kDigits slots, in the data segment
extern char subject_name[kNameLength + 1], subject_age[kAgeLength + 1], subject_sex[kSexLength + 1],
    subject_run[kRunLength + 1];

// --- run.cpp: the program's entry and the run flow ---
// Runs one experiment on the current machine. Returns the exit status: kit::kExitOk
// after a complete run or the usage text; kit::kExitFileFailed when the pattern file is
// missing or the results file cannot be created or written (it then holds whole lines).
int16_t bradok_main(int argc, char** argv);
// Back to the state the program is loaded with.
void experiment_reset();
// The start of every run on a fresh machine: experiment_reset, the layers' own
// start-up, and the images placed in the data segment.
void experiment_start();
// Everything from the task keys to the header line. 0, or the exit status of a run
// that cannot go on (kit::kExitFileFailed).
int16_t setup_experiment(int16_t mode, const char* file_name);
// The task word, its header character and the two keys for task 5 (smaller) or any
// other (larger).
int16_t set_task(int16_t mode);
// The closing step after a complete run: closes the results file, gives the console
// back, shows the thanks for a moment. Returns 0.
int16_t finish_experiment();
// The console as the experiment shows it: cleared, function-key row and cursor hidden.
// Returns 0.
int16_t console_experiment_mode();
// The console given back: cleared, function-key row and cursor shown. Returns 0.
int16_t console_normal_mode();

// --- results_file.cpp: the results file's life ---
// The header's date field "Www Mmm dd hh:mm:ss yyyy" from the DOS date and time
// (out holds results::kDateLength + 1 bytes).
int16_t format_now_date(char* out);
// The results file name from the answers: up to three bytes of the name (a
// two-byte character is not split), the run number, ".exp". Returns its length.
int16_t form_results_name(const char* name, const char* run, char* out, size_t cap);
// 1 when the bytes of the name answer that begin the results file name (as
// form_results_name takes them) can stand in a file name. Taken character by
// character as the field editor stores them: a two-byte character always can; a
// one-byte character cannot be a path separator, a control character, a blank,
// "*", "?" or ".".
int16_t name_fits_file_name(const char* name);
// Opens results_file under results_file_name (formed from subject_name), an earlier
// file of that name kept under a backup name first. 0, or -1 with
// results_failure_reason set when the name does not fit or the file cannot be made.
int16_t create_results_file();
// The message that the results file cannot be created; returns kit::kExitFileFailed.
int16_t report_create_failure();
// When the run moved an earlier results file of its name aside, one line on the host's
// standard error saying where it was kept ("program: the earlier A1.exp was kept as
// A1.exp.1"), once a run: the programs call it when the run has ended, however it
// ended. Returns 1 when it said so, else 0.
int16_t report_kept_backup(const char* program);
// Closes results_file after a line could not be written whole (the file keeps the
// lines before it) and shows the message; returns kit::kExitFileFailed.
int16_t report_write_failure();
// Writes one trial line and hands it to the system (flush, no fsync): from then on no
// stop of the program loses it. Sets results_write_failed when it cannot be written.
// Nothing without an open results_file.
void write_trial(char left, char right, int16_t correct, uint16_t response_time, char hand);
// Puts the lines written so far on the disk (fsync); a line not on the disk whole is
// taken back and results_write_failed set. Nothing without an open results_file.
void commit_trial();
// Notes a failed write or commit (results_write_failed, and the reason from errno).
void write_failed();

// --- options.cpp ---
// 0 when the run may go on; -1 after printing the usage text (host standard output).
// -l chooses the screens' language: -lja Japanese (the default), -len English; -ka
// makes the English screens name the answer keys Left Alt and Right Alt, -kn NFER
// and XFER (the default).
int16_t parse_options(int argc, char** argv);

// The options parse_options takes, for a help that lists them: the form, the words it
// takes, and what it does (followed by " (default D)" when `default_value` is set).
struct option_text {
  const char* form;
  const char* words;
  const char* help;
  const char* default_value;
};
inline constexpr option_text kOptionTexts[] = {
    {"-e{s|l}", "-es, -el", "select the smaller or the larger digit", "larger"},
    {"-pFILE", "-pFILE", "the pattern file", pattern_format::kDefaultFile},
    {"-l{ja|en}", "-lja, -len", "the screens in Japanese (default) or English", nullptr},
    {"-a{0|1}", "-a0, -a1", "the dots at the monitor's 4:3 (default) or square", nullptr},
    {"-k{n|a}", "-kn, -ka", "the English screens name NFER and XFER (default) or Alt", nullptr},
};

// --- trials.cpp ---
// Sets the generator's state.
void random_seed(uint16_t v);
// The generator's next value, 0 .. 32767: state * 3677 + 3, kept in 15 bits.
uint16_t random_next();
// The position that generator value r draws among n pairs: 0 .. n - 1.
int16_t random_position(int16_t n, uint16_t r);
// The seed for second s of the minute: the product of its two digit characters.
uint16_t seed_from_seconds(int16_t s);
// Seeds the generator from the DOS time's seconds and swaps n random pairs of places
// in both test lists together. REQUIRES: n <= list_length(test_left). Returns 0.
int16_t shuffle_pairs(int16_t n);
// The number of pairs in a list: its length up to the terminating zero byte.
int16_t list_length(const char* list);

// --- block.cpp ---
// Presents count pairs; when recording, writes a trial line for each and leaves the
// pairs answered wrongly at the front of the lists. Returns the error count.
int16_t run_block(char* left, char* right, int16_t count, int16_t recording);
// The feedback tones: for a correct answer two rising tones from tone_step, for an
// error one low tone. Returns when the last tone ends; returns 0.
int16_t sound_feedback(int16_t correct, int16_t response_time);
// 1 when the key word answers the pair within the valid window, else 0.
int16_t judge_answer(char left, char right, uint16_t key, uint16_t response_time);
// The trial line's hand letter of a key word: 'L' for NFER, 'R' for XFER, else ' '.
char hand_letter(uint16_t key);
// The first tone's step of a correct answer (the last tone is 5 lower).
int16_t tone_step(int16_t response_time);
// Draws and captures blank_patch and dot_patch on page 1.
int16_t make_patches();

// --- pattern_loader.cpp ---
// 0; -1 after the pattern-file message (host standard output) when it cannot be opened
// or read.
int16_t load_patterns(const char* file_name);
// Reads one line's hexadecimal digit pairs into slot, at most capacity bytes; stops at
// the line feed (not kept) or the end of the file. Returns 0.
int16_t read_pattern_line(dos_file* file, int16_t capacity, uint8_t* slot);

// --- entry.cpp ---
// A one-line field of max bytes (a cell each) at (column, row): typed characters are shown and kept,
// Backspace takes back a whole character, Enter ends it; only digits when digits_only
// is 1, otherwise also two-byte characters, taken whole. A key that does not fit beeps.
// REQUIRES: buffer holds max + 1 bytes; it ends terminated. Returns 0.
int16_t edit_field(int16_t column, int16_t row, int16_t max, char* buffer, int16_t digits_only);
// The instruction screen with the task word. Returns 0.
int16_t show_instructions();
// The four questions, each followed by its field.
int16_t take_answers();
// A short beep at the pitch counter 1 holds. Returns 0.
int16_t beep();
