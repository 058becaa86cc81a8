// The trial lists, the program's own random generator and the shuffle of the test
// pairs before each test block.
#include <cstring>

#include "bradok/experiment/experiment.hpp"
#include "pc98/dosrt.hpp"

char practice_left[kPracticePairs + 1];
char practice_right[kPracticePairs + 1];
char test_left[kTestPairs + 1];
char test_right[kTestPairs + 1];
uint16_t random_state = 1;

void random_seed(uint16_t v) { random_state = v; }

uint16_t random_next() {
  // In 16 bits, then the low 15 bits: the same as (state * 3677 + 3) mod 32768.
  random_state = static_cast<uint16_t>((random_state * 3677u + 3u) & 0x7FFFu);
  return random_state;
}

int16_t random_position(int16_t n, uint16_t r) {
  int16_t j = static_cast<int16_t>(static_cast<double>(n) * (static_cast<double>(r) / 32766.9));
  // The value 32767 would draw n, one past the last pair.
  if (j > n - 1) j = static_cast<int16_t>(n - 1);
  return j;
}

uint16_t seed_from_seconds(int16_t s) {
  return static_cast<uint16_t>(('0' + s / 10) * ('0' + s % 10));
}

// The seconds of the DOS time (INT 21h 2Ch: DH).
static int16_t dos_seconds() {
  REGS in = {};
  REGS out = {};
  in.h.ah = 0x2C;
  int86(0x21, &in, &out);
  return out.h.dh;
}

int16_t shuffle_pairs(int16_t n) {
  if (n <= 1) return 0;
  random_seed(seed_from_seconds(dos_seconds()));
  for (int16_t k = 0; k < n; k++) {
    int16_t j1 = random_position(n, random_next());
    int16_t j2 = random_position(n, random_next());
    if (j1 != j2) {
      char t = test_left[j1];
      test_left[j1] = test_left[j2];
      test_left[j2] = t;
      t = test_right[j1];
      test_right[j1] = test_right[j2];
      test_right[j2] = t;
    }
  }
  return 0;
}

int16_t list_length(const char* list) { return static_cast<int16_t>(strlen(list)); }
