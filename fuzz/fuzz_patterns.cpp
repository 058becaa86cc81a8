// The pattern-file decoder on arbitrary files. Input: one mode byte, then
//   mode even: the whole pattern file, read by load_patterns into ten slots;
//   mode odd:  a 16-bit little-endian capacity, then the text that read_pattern_line
//              decodes one line of into a slot of exactly that many bytes.
// Slots are heap buffers of their exact size, so a byte stored past one is caught.
// Checks: the slots hold what the file's decoding rule gives, computed here apart
// from the system's code (text mode: CR dropped, Ctrl-Z ends the file).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "bradok/experiment/experiment.hpp"
#include "dos/dosfile.hpp"
#include "fuzz/support.hpp"

namespace {

// The file as text mode delivers it, and the decoding rule over it.
class Reference {
 public:
  explicit Reference(std::string_view file) {
    for (char ch : file) {
      if (ch == '\x1a') break;
      if (ch != '\r') text_.push_back(static_cast<uint8_t>(ch));
    }
  }
  void read_line(int16_t capacity, uint8_t* slot) {
    for (int16_t i = 0; i < capacity; ++i) {
      int c1 = next();
      if (c1 == '\n' || c1 == EOF) break;
      int c2 = next();
      if (c2 == EOF) c2 = 0xFF;
      slot[i] = static_cast<uint8_t>(16 * value(c1) + value(c2));
    }
  }

 private:
  static uint8_t value(int c) {
    uint8_t b = static_cast<uint8_t>(c);
    return static_cast<uint8_t>(b < 'A' ? b - '0' : b - ('A' - 10));
  }
  int next() { return pos_ < text_.size() ? text_[pos_++] : EOF; }
  std::vector<uint8_t> text_;
  size_t pos_ = 0;
};

const fuzz::Check check{"decoding differs"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::Scratch scratch;
  fuzz::Inside inside(scratch);
  if (size == 0) return 0;
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);

  if (data[0] % 2 == 0) {
    fuzz::write("p.ptn", rest);
    const size_t total = 10 * static_cast<size_t>(pattern_format::kSlotBytes);
    auto slots = std::make_unique<uint8_t[]>(total);  // zeroed, as the program's storage
    auto expected = std::make_unique<uint8_t[]>(total);
    digit_images = slots.get();
    check(load_patterns("p.ptn") == 0, "load_patterns status");
    digit_images = nullptr;
    Reference ref(rest);
    for (int k = 0; k < 10; ++k) ref.read_line(pattern_format::kSlotBytes, expected.get() + k * pattern_format::kSlotBytes);
    check(std::memcmp(slots.get(), expected.get(), total) == 0, "ten slots");
    return 0;
  }

  if (rest.size() < 2) return 0;
  int16_t capacity = static_cast<int16_t>(static_cast<uint8_t>(rest[0]) | static_cast<uint8_t>(rest[1]) << 8);
  capacity = static_cast<int16_t>(capacity % 4000);  // negative capacities stay negative
  rest.remove_prefix(2);
  fuzz::write("p.ptn", rest);
  size_t bytes = capacity > 0 ? static_cast<size_t>(capacity) : 0;
  // Two lines into two exact slots: the second shows where the first stopped reading.
  auto slot = std::make_unique<uint8_t[]>(bytes);
  auto slot2 = std::make_unique<uint8_t[]>(bytes);
  auto expected = std::make_unique<uint8_t[]>(bytes);
  auto expected2 = std::make_unique<uint8_t[]>(bytes);
  dos_file* f = dos_open_read("p.ptn");
  check(f != nullptr, "scratch file opens");
  check(read_pattern_line(f, capacity, slot.get()) == 0, "read_pattern_line status");
  check(read_pattern_line(f, capacity, slot2.get()) == 0, "read_pattern_line status");
  dos_close(f);
  Reference ref(rest);
  ref.read_line(capacity, expected.get());
  ref.read_line(capacity, expected2.get());
  check(std::memcmp(slot.get(), expected.get(), bytes) == 0, "first line");
  check(std::memcmp(slot2.get(), expected2.get(), bytes) == 0, "second line");
  return 0;
}
