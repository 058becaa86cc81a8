// A block of trials: ready prompt, pause, fixation dot, the two digits by one page
// switch, the timed key, the judgement, the feedback tones and, in a test block, the
// trial line and the re-queue of the pairs answered wrongly.
#include "bradok/clock/clock.hpp"
#include "bradok/display/console.hpp"
#include "bradok/display/lio.hpp"
#include "bradok/experiment/experiment.hpp"
#include "bradok/experiment/texts.hpp"
#include "results/results.hpp"

uint8_t* blank_patch = nullptr;
uint8_t* dot_patch = nullptr;

// The 5 x 5 area of the fixation dot.
constexpr int16_t kPatchX1 = 317, kPatchY1 = 197, kPatchX2 = 321, kPatchY2 = 201;

int16_t make_patches() {
  lio_line(kPatchX1, kPatchY1, kPatchX2, kPatchY2, 7, 2, 0, 0);
  lio_get(kPatchX1, kPatchY1, kPatchX2, kPatchY2, blank_patch, kPatchSize);
  lio_circle(kFixationX, kFixationY, 2, 2, kFixationColour, 0x20, 0, 0, 0, 0, 0xFF);
  lio_get(kPatchX1, kPatchY1, kPatchX2, kPatchY2, dot_patch, kPatchSize);
  return 0;
}

int16_t judge_answer(char left, char right, uint16_t key, uint16_t response_time) {
  uint8_t expected = left < right ? key_when_left_smaller : key_when_left_larger;
  int16_t correct = static_cast<uint8_t>(key >> 8) == expected ? 1 : 0;
  int16_t t = static_cast<int16_t>(response_time);
  if (t < results::kValidMin || t > results::kValidMax) correct = 0;
  return correct;
}

char hand_letter(uint16_t key) {
  uint8_t code = static_cast<uint8_t>(key >> 8);
  if (code == kKeyNfer) return 'L';
  if (code == kKeyXfer) return 'R';
  return ' ';
}

int16_t tone_step(int16_t response_time) {
  if (response_time >= 775) return 1;
  return static_cast<int16_t>((775 - response_time) * 0.12 + 6.0);
}

int16_t sound_feedback(int16_t correct, int16_t response_time) {
  int16_t step = 1;
  int16_t last_length = 40;
  if (correct == 1) {
    step = tone_step(response_time);
    set_tone(step);
    beeper(1);
    delay_ticks(10);
    beeper(0);
    delay_ticks(10);
    last_length = 30;
    step = static_cast<int16_t>(step - 5);
  }
  set_tone(step);
  beeper(1);
  delay_ticks(last_length);
  beeper(0);
  return 0;
}

static void white_pages() {
  lio_screen(3, 0, 1, 0);
  lio_line(0, 0, 639, 399, 7, 2, 0, 0);
  lio_screen(3, 0, 0, 0);
  lio_line(0, 0, 639, 399, 7, 2, 0, 0);
}

// The ready prompt: keys typed before it are thrown away, then any key that yields
// a character starts the trial; keys during the pause are thrown away too.
static void wait_ready() {
  const texts::placed& prompt = shown_language->ready_prompt;
  set_cursor(prompt.column, prompt.row);
  con_printf("%s", prompt.text);
  while (con_key_waiting()) con_read_char();
  con_read_char();
  delay_ticks(30);
  while (con_key_waiting()) {
    con_read_char();
    delay_ticks(8);
  }
}

int16_t run_block(char* left, char* right, int16_t count, int16_t recording) {
  int16_t errors = 0;
  clear_text();
  white_pages();
  for (int16_t i = 0; i < count; i++) {
    int16_t a = static_cast<int16_t>(left[i] - '0');
    int16_t b = static_cast<int16_t>(right[i] - '0');
    lio_screen(3, 0, 0, 0x11);
    lio_put(kLeftDigitX, kDigitY, digit_images + a * pattern_format::kSlotBytes, pattern_format::kSlotBytes, 0, 0, 0);
    lio_put(kRightDigitX, kDigitY, digit_images + b * pattern_format::kSlotBytes, pattern_format::kSlotBytes, 0, 0, 0);
    lio_screen(3, 0, 1, 0x11);
    wait_ready();
    clear_text();
    lio_put(kPatchX1, kPatchY1, dot_patch, kPatchSize, 0, 0, 0);
    delay_ticks(60);
    lio_put(kPatchX1, kPatchY1, blank_patch, kPatchSize, 0, 0, 0);
    lio_screen(3, 0, 0, 1);
    key_response response;
    wait_key_timed(&response);
    int16_t correct = judge_answer(left[i], right[i], response.key, response.ticks);
    // The answered trial is the system's before the tones, and on the disk after them:
    // the tones start without waiting for the disk.
    if (recording) write_trial(left[i], right[i], correct, response.ticks, hand_letter(response.key));
    sound_feedback(correct, static_cast<int16_t>(response.ticks));
    if (recording) {
      commit_trial();
      if (results_write_failed) break;
      if (correct == 0) {
        left[errors] = left[i];
        right[errors] = right[i];
        errors = static_cast<int16_t>(errors + 1);
      }
    }
  }
  if (recording) {
    left[errors] = '\0';
    right[errors] = '\0';
  }
  return recording ? errors : 0;
}
