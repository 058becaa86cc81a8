// The text console and the beeper: DOS character output, the console's INT DCh
// services, the system port 37h and counter 1 of the i8253.
#include "bradok/display/console.hpp"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "pc98/dosrt.hpp"

int16_t con_putc(char c) {
  REGS r = {};
  REGS out = {};
  r.h.ah = 0x06;
  r.h.dl = static_cast<uint8_t>(c);
  int86(0x21, &r, &out);
  return 1;
}

int16_t con_printf(const char* format, ...) {
  char small[512];
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  int n = vsnprintf(small, sizeof small, format, args);
  va_end(args);
  char* text = small;
  if (n >= static_cast<int>(sizeof small)) {
    // Longer than the usual line: format again into a buffer that holds it all.
    text = static_cast<char*>(malloc(static_cast<size_t>(n) + 1));
    if (text == nullptr) {
      text = small;
      n = sizeof small - 1;
    } else {
      vsnprintf(text, static_cast<size_t>(n) + 1, format, again);
    }
  }
  va_end(again);
  if (n < 0) n = 0;
  for (int i = 0; i < n; i++) con_putc(text[i]);
  if (text != small) free(text);
  return static_cast<int16_t>(n);
}

int16_t set_cursor(int16_t column, int16_t row) {
  REGS r = {};
  REGS out = {};
  r.h.cl = 0x10;
  r.h.ah = 0x03;
  r.h.dl = static_cast<uint8_t>(column);
  r.h.dh = static_cast<uint8_t>(row);
  int86(0xDC, &r, &out);
  return 0;
}

int16_t clear_text() {
  REGS r = {};
  REGS out = {};
  r.h.cl = 0x10;
  r.h.ah = 0x0A;
  r.h.dl = 2;
  int86(0xDC, &r, &out);
  return 0;
}

int16_t beeper(int16_t on) {
  outp(0x37, on != 0 ? 0x06 : 0x07);  // clear / set bit 3 of port C: sound / silence
  return 0;
}

int16_t set_tone(int16_t step) {
  // 61058.2 is the divisor of C1 at the 1.9968 MHz counter clock; 0.943874 = 2^(-1/12).
  double x = 61058.2 * pow(0.943874, step);
  uint16_t divisor;
  if (x >= 65536.0) {
    divisor = 65535;
  } else if (x < 1.0) {
    divisor = 0;
  } else {
    divisor = static_cast<uint16_t>(x);
  }
  // Counter 1 already takes low byte, then high byte; no control word.
  outp(0x73, static_cast<uint8_t>(divisor));
  outp(0x73, static_cast<uint8_t>(divisor >> 8));
  return 0;
}

int16_t con_key_waiting() {
  REGS r = {};
  REGS out = {};
  r.h.ah = 0x0B;
  int86(0x21, &r, &out);
  return out.h.al != 0 ? 1 : 0;
}

int16_t con_read_char() {
  REGS r = {};
  REGS out = {};
  r.h.ah = 0x08;
  int86(0x21, &r, &out);
  return out.h.al;
}
