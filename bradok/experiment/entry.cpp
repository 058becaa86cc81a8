// The instruction screen and the subject's four answers, each typed into a one-line
// field on the text screen.
#include <cstring>

#include "bradok/clock/clock.hpp"
#include "bradok/display/console.hpp"
#include "bradok/experiment/experiment.hpp"
#include "bradok/experiment/texts.hpp"
#include "dos/sjis.hpp"

char subject_name[kNameLength + 1];
char subject_age[kAgeLength + 1];
char subject_sex[kSexLength + 1];
char subject_run[kRunLength + 1];

// No tone is set: the beep sounds at whatever pitch counter 1 holds.
int16_t beep() {
  beeper(1);
  delay_ticks(4);
  beeper(0);
  return 0;
}

// The width in bytes of the last character of the first length bytes of buffer.
// Two-byte characters are stored whole, so a walk from the start finds it.
static int16_t last_width(const char* buffer, int16_t length) {
  int16_t i = 0;
  int16_t width = 1;
  while (i < length) {
    width = (sjis_lead(static_cast<uint8_t>(buffer[i])) && i + 1 < length) ? 2 : 1;
    i = static_cast<int16_t>(i + width);
  }
  return width;
}

int16_t edit_field(int16_t column, int16_t row, int16_t max, char* buffer, int16_t digits_only) {
  int16_t c = column;
  set_cursor(c, row);
  for (int16_t i = 0; i < max; i++) con_putc('_');
  set_cursor(c, row);
  con_printf("%s", texts::kCursorShown);
  int16_t length = 0;
  int pending = -1;  // a character read after a lead byte that had no trail byte
  for (;;) {
    int8_t ch;
    if (pending >= 0) {
      ch = static_cast<int8_t>(pending);
      pending = -1;
    } else {
      ch = static_cast<int8_t>(con_read_char());
    }
    uint8_t byte = static_cast<uint8_t>(ch);
    if (ch == 0x0D) break;
    if (ch == 0x08) {
      if (length == 0) {
        beep();
        continue;
      }
      int16_t width = last_width(buffer, length);
      c = static_cast<int16_t>(c - width);
      set_cursor(c, row);
      for (int16_t i = 0; i < width; i++) con_putc('_');
      set_cursor(c, row);
      length = static_cast<int16_t>(length - width);
      continue;
    }
    if (ch >= 0x1C && ch <= 0x1F) continue;  // the cursor keys
    if (ch == 0x7F) {
      // DEL has no place in an answer; the live keyboard gives it for a character
      // it cannot type, such as Japanese from an input method.
      beep();
      continue;
    }
    if (digits_only == 1 && !(ch >= '0' && ch <= '9')) continue;
    if (digits_only != 1 && sjis_lead(byte)) {
      // A two-byte character is taken whole, or not at all.
      uint8_t trail = static_cast<uint8_t>(con_read_char());
      if (!sjis_trail(trail)) {
        pending = trail;
        continue;
      }
      if (length + 2 > max) {
        beep();
        continue;
      }
      set_cursor(c, row);
      c = static_cast<int16_t>(c + 2);
      con_putc(static_cast<char>(byte));
      con_putc(static_cast<char>(trail));
      buffer[length] = static_cast<char>(byte);
      buffer[length + 1] = static_cast<char>(trail);
      length = static_cast<int16_t>(length + 2);
      continue;
    }
    if (length < max) {
      set_cursor(c, row);
      c = static_cast<int16_t>(c + 1);
      con_putc(ch);
      buffer[length] = ch;
      length = static_cast<int16_t>(length + 1);
    } else {
      beep();
    }
  }
  con_printf("%s", texts::kCursorHidden);
  buffer[length] = '\0';
  return 0;
}

// Every line is printed as a format with the task word (lines without %s ignore it).
int16_t show_instructions() {
  for (const texts::placed& line : shown_language->instructions) {
    set_cursor(line.column, line.row);
    con_printf(line.text, task_word);
  }
  con_printf("%s", texts::kQuestionsColour);
  return 0;
}

int16_t take_answers() {
  struct field {
    int16_t length, digits_only;
    char* answer;
  };
  const field fields[] = {
      {kNameLength, 0, subject_name},
      {kAgeLength, 1, subject_age},
      {kSexLength, 1, subject_sex},
      {kRunLength, 1, subject_run},
  };
  for (int16_t i = 0; i < 4; i++) {
    const texts::placed& q = shown_language->questions[i];
    set_cursor(q.column, q.row);
    con_printf("%s", q.text);
    edit_field(texts::kFieldColumn, q.row, fields[i].length, fields[i].answer, fields[i].digits_only);
  }
  return 0;
}
