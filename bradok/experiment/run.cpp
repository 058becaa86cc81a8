// The program's entry and the run flow: set-up, the passes of practice and test
// blocks until a test block has no error, and the closing step.
#include <cstring>

#include "bradok/clock/clock.hpp"
#include "bradok/display/console.hpp"
#include "bradok/display/lio.hpp"
#include "bradok/experiment/experiment.hpp"
#include "bradok/experiment/texts.hpp"
#include "dos/dosfile.hpp"
#include "kit/exit_status.hpp"
#include "pc98/dosrt.hpp"
#include "results/results.hpp"

// Zero means no -e was given; parse_options then turns it into kModeLarger.
int16_t task_mode = 0;
char pattern_file_name[24];
int16_t square_dots = 0;
int16_t alt_key_labels = 0;
const texts::language* shown_language = &texts::kJapanese;
// Points into the record of shown_language, so the language has to be settled before set_task
// runs.
const char* task_word = nullptr;
char task_character[3];
uint8_t key_when_left_smaller = 0;
uint8_t key_when_left_larger = 0;

// The two strings are read in parallel: the first practice pair is 4 and 7, the last 5 and 2. The
// left digit is the smaller in three of the six.
static const char kPracticeLeft[] = "473915";
static const char kPracticeRight[] = "781682";
// Each ordered pair of different digits from 1 to 9 once: 9 left digits times 8 right ones gives
// 72, and no pair holds equal digits.
static const char kTestLeft[] =
    "111111112222222233333333444444445555555566666666777777778888888899999999";
static const char kTestRight[] =
    "234567891345678912456789123567891234678912345789123456891234567912345678";
static_assert(sizeof kPracticeLeft == kPracticePairs + 1 && sizeof kPracticeRight == kPracticePairs + 1);
static_assert(sizeof kTestLeft == kTestPairs + 1 && sizeof kTestRight == kTestPairs + 1);

// Puts the shared state back to its starting values, so that nothing of an earlier run carries
// over. The image pointers are nulled here, so allocation has to come afterwards.
void experiment_reset() {
  task_mode = 0;
  memset(pattern_file_name, 0, sizeof pattern_file_name);
  square_dots = 0;
  alt_key_labels = 0;
  shown_language = &texts::kJapanese;
  task_word = nullptr;
  memset(task_character, 0, sizeof task_character);
  key_when_left_smaller = 0;
  key_when_left_larger = 0;
  if (results_file != nullptr) dos_close(results_file);  // left open by a run that was stopped
  results_file = nullptr;
  results_write_failed = 0;
  results_file_made = 0;
  results_trials_written = 0;
  results_failure_reason = "";
  memset(results_file_name, 0, sizeof results_file_name);
  memset(results_backup_name, 0, sizeof results_backup_name);
  // The passes work on these copies; the constants stay whole for the next reset.
  strcpy(practice_left, kPracticeLeft);
  strcpy(practice_right, kPracticeRight);
  strcpy(test_left, kTestLeft);
  strcpy(test_right, kTestRight);
  random_state = 1;
  blank_patch = nullptr;
  dot_patch = nullptr;
  digit_images = nullptr;
  memset(subject_name, 0, sizeof subject_name);
  memset(subject_age, 0, sizeof subject_age);
  memset(subject_sex, 0, sizeof subject_sex);
  memset(subject_run, 0, sizeof subject_run);
}

int16_t console_experiment_mode() {
  con_printf("%s", texts::kExperimentMode);
  return 0;
}

// The string also clears the text screen (ESC[2J), so a message has to be printed after this call,
// as finish_experiment does with its thanks.
int16_t console_normal_mode() {
  con_printf("%s", texts::kNormalMode);
  return 0;
}

// NFER always stands for the left digit and XFER for the right. With 4 and 7, the smaller task
// expects NFER through key_when_left_smaller, the larger task XFER. Any mode but kModeSmaller
// counts as larger.
int16_t set_task(int16_t mode) {
  if (mode == kModeSmaller) {
    task_word = shown_language->task_word_smaller;
    strcpy(task_character, results::kTaskCharSmaller);
    key_when_left_smaller = kKeyNfer;
    key_when_left_larger = kKeyXfer;
  } else {
    task_word = shown_language->task_word_larger;
    strcpy(task_character, results::kTaskCharLarger);
    key_when_left_smaller = kKeyXfer;
    key_when_left_larger = kKeyNfer;
  }
  return 0;
}

int16_t setup_experiment(int16_t mode, const char* file_name) {
  set_task(mode);
  // Done before the screen is switched, so a pattern file that fails ends the run with its printf
  // message and no questions asked.
  if (load_patterns(file_name) != 0) return kit::kExitFileFailed;
  lio_init();
  lio_screen(3, 0, 1, 0);
  lio_clear();
  make_patches();
  console_experiment_mode();
  lio_screen(3, 0, 0, 1);
  lio_clear();

  show_instructions();
  take_answers();
  // Needs the answers: name "Tanaka" and run "2" give "Tan2.exp".
  form_results_name(subject_name, subject_run, results_file_name, sizeof results_file_name);

  clear_text();
  const texts::placed& notice = shown_language->practice_notice;
  set_cursor(notice.column, notice.row);
  con_printf("%s", notice.text);
  delay_ticks(200);

  char date[results::kDateLength + 1];
  format_now_date(date);
  if (create_results_file() != 0) return report_create_failure();

  char header[results::kHeaderMax + 2];
  size_t n = results::format_header(header, sizeof header, task_character, date, subject_name,
                                    subject_age, subject_sex);
  bool written = dos_write(results_file, header, n);
  // write_failed keeps the reason of the first failure only, so a commit that fails as well does
  // not replace it.
  if (!written) write_failed();
  if (!dos_commit(results_file)) write_failed();
  if (results_write_failed) return report_write_failure();
  return 0;
}

int16_t finish_experiment() {
  // Closed before the thanks are shown, so the file is not held open during the final delay.
  if (results_file != nullptr) dos_close(results_file);
  results_file = nullptr;
  console_normal_mode();
  lio_screen(3, 0, 0, 1);
  lio_clear();
  set_cursor(shown_language->thanks.column, shown_language->thanks.row);
  con_printf("%s", shown_language->thanks.text);
  delay_ticks(120);
  return 0;
}

void experiment_start() {
  experiment_reset();
  lio_setup();
  clock_reset();
  blank_patch = static_cast<uint8_t*>(dseg_alloc(kPatchSize));
  dot_patch = static_cast<uint8_t*>(dseg_alloc(kPatchSize));
  digit_images = static_cast<uint8_t*>(dseg_alloc(pattern_format::kDigits * pattern_format::kSlotBytes));
}

int16_t bradok_main(int argc, char** argv) {
  experiment_start();
  if (parse_options(argc, argv) != 0) return kit::kExitOk;
  int16_t status = setup_experiment(task_mode, pattern_file_name);
  if (status == 0) {
    int16_t n = list_length(test_left);
    // The length of test_left is read again after each test block and decides whether another
    // pass, practice included, is run; an empty list ends the loop. A write failure leaves it at
    // once, whatever the list holds.
    while (n > 0) {
      shuffle_pairs(n);
      run_block(practice_left, practice_right, kPracticePairs, 0);
      run_block(test_left, test_right, n, 1);
      if (results_write_failed) break;
      n = list_length(test_left);
    }
    if (results_write_failed) {
      // This closes the results file itself, so finish_experiment is not called on this path.
      status = report_write_failure();
    } else {
      finish_experiment();
    }
  }
  lio_restore();
  return status;
}
