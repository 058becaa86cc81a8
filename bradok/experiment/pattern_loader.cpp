// The pattern file (pattern_format.hpp) read once into digit_images.
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "bradok/experiment/experiment.hpp"
#include "bradok/experiment/pattern_format.hpp"
#include "bradok/experiment/texts.hpp"
#include "dos/dosfile.hpp"
#include "kit/data_file.hpp"

uint8_t* digit_images = nullptr;

// The value of one hexadecimal digit character, as the file's rule has it: capitals
// and digits give 0 to 15, anything else goes through the same rule in 8 bits.
static uint8_t hex_value(int c) {
  uint8_t b = static_cast<uint8_t>(c);
  return static_cast<uint8_t>(b < 0x41 ? b - 0x30 : b - 0x37);
}

int16_t read_pattern_line(dos_file* file, int16_t capacity, uint8_t* slot) {
  for (int16_t i = 0; i < capacity; i++) {
    int c1 = dos_getc(file);
    if (c1 == '\n' || c1 == EOF) break;
    int c2 = dos_getc(file);
    if (c2 == EOF) c2 = 0xFF;  // taken as a character, whatever it is
    slot[i] = static_cast<uint8_t>(16 * hex_value(c1) + hex_value(c2));
  }
  return 0;
}

int16_t load_patterns(const char* file_name) {
  dos_file* f = dos_open_read(file_name);
  // The default name, absent here, is the kit's own copy.
  if (f == nullptr && strcasecmp(file_name, pattern_format::kDefaultFile) == 0) {
    std::string kit_copy = kit::data_file(pattern_format::kDefaultFile);
    if (!kit_copy.empty()) f = dos_open_read(kit_copy.c_str());
  }
  if (f == nullptr) {
    printf(texts::kPatternOpenError, file_name);
    fflush(stdout);
    return -1;
  }
  for (int16_t k = 0; k < pattern_format::kDigits; k++)
    read_pattern_line(f, pattern_format::kSlotBytes, digit_images + k * pattern_format::kSlotBytes);
  // A file that opened but could not be read would leave the digits blank: it is
  // refused as one that cannot be opened.
  bool failed = dos_read_failed(f);
  dos_close(f);
  if (failed) {
    printf(texts::kPatternOpenError, file_name);
    fflush(stdout);
    return -1;
  }
  return 0;
}
