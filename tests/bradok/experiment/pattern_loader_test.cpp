// The pattern file: decoding of the digit pairs, line ends, short and long lines,
// missing lines, the missing file and where the default file is found.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bradok/experiment/experiment.hpp"
#include "dos/dosfile.hpp"
#include "support/scratch_test.hpp"

namespace {

class PatternsTest : public testsupport::ScratchDirTest {
 protected:
  void SetUp() override {
    testsupport::ScratchDirTest::SetUp();
    images_.assign(10 * pattern_format::kSlotBytes, 0);
    digit_images = images_.data();
  }
  void TearDown() override {
    digit_images = nullptr;
    testsupport::ScratchDirTest::TearDown();
  }
  std::vector<uint8_t> slot(int k) const {
    return std::vector<uint8_t>(images_.begin() + k * pattern_format::kSlotBytes, images_.begin() + (k + 1) * pattern_format::kSlotBytes);
  }
  // The bytes read_pattern_line stores from the first line of `text`.
  std::vector<uint8_t> decode(const std::string& text, int16_t capacity) {
    write_file("line.ptn", text);
    dos_file* f = dos_open_read("line.ptn");
    EXPECT_NE(f, nullptr);
    std::vector<uint8_t> out(capacity + 4, 0xEE);
    EXPECT_EQ(read_pattern_line(f, capacity, out.data()), 0);
    dos_close(f);
    out.resize(capacity);
    return out;
  }
  std::vector<uint8_t> images_;
};

TEST_F(PatternsTest, DecodesDigitPairs) {
  const struct { const char* text; int16_t capacity; std::vector<uint8_t> bytes; } cases[] = {
      {"0A\n", 1, {0x0A}},
      {"FF\n", 1, {0xFF}},
      {"7f\n", 1, {0x9F}},             // small letters are not hexadecimal digits
      {"0A\r\nFF", 2, {0x0A, 0xEE}},   // the line ends at its LF; the slot keeps the rest
      {"12345", 3, {0x12, 0x34, 0x18}},  // the end of the file as a low half is FFh
      {"AB", 3, {0xAB, 0xEE, 0xEE}},   // end of the file ends the image
      {"ABC\nDE\n", 4, {0xAB, 0x9A, 0xDE, 0xEE}},  // odd length: the LF is the low half
      {"ABCD\n", 1, {0xAB}},           // capacity reached: the rest is left in the file
  };
  for (const auto& c : cases) EXPECT_EQ(decode(c.text, c.capacity), c.bytes) << c.text;
}

std::string hex_line(int bytes, int seed) {
  std::string s;
  const char* digits = "0123456789ABCDEF";
  for (int i = 0; i < bytes; i++) {
    int b = (i * 7 + seed * 31 + 1) & 0xFF;
    s += digits[b >> 4];
    s += digits[b & 15];
  }
  return s;
}

std::vector<uint8_t> line_bytes(int bytes, int seed) {
  std::vector<uint8_t> v(pattern_format::kSlotBytes, 0);
  for (int i = 0; i < bytes && i < pattern_format::kSlotBytes; i++) v[i] = static_cast<uint8_t>((i * 7 + seed * 31 + 1) & 0xFF);
  return v;
}

TEST_F(PatternsTest, TenLinesFillTenSlotsAndLeaveTheLastByte) {
  std::string text;
  for (int k = 0; k < 10; k++) text += hex_line(1540, k) + "\r\n";
  write_file("ten.ptn", text);
  ASSERT_EQ(load_patterns("ten.ptn"), 0);
  for (int k = 0; k < 10; k++) EXPECT_EQ(slot(k), line_bytes(1540, k)) << k;
}

TEST_F(PatternsTest, CrLfAndLfGiveTheSameImages) {
  std::string lf, crlf;
  for (int k = 0; k < 10; k++) {
    lf += hex_line(100, k) + "\n";
    crlf += hex_line(100, k) + "\r\n";
  }
  write_file("lf.ptn", lf);
  write_file("crlf.ptn", crlf);
  ASSERT_EQ(load_patterns("lf.ptn"), 0);
  std::vector<uint8_t> first = images_;
  images_.assign(images_.size(), 0);
  ASSERT_EQ(load_patterns("crlf.ptn"), 0);
  EXPECT_EQ(images_, first);
  EXPECT_EQ(slot(3), line_bytes(100, 3));
}

TEST_F(PatternsTest, LineOf1541BytesShiftsTheLaterLines) {
  std::string text = hex_line(1541, 0) + "\n";
  for (int k = 1; k < 10; k++) text += hex_line(1540, k) + "\n";
  write_file("long.ptn", text);
  ASSERT_EQ(load_patterns("long.ptn"), 0);
  EXPECT_EQ(slot(0), line_bytes(1541, 0));
  EXPECT_EQ(slot(1), std::vector<uint8_t>(pattern_format::kSlotBytes, 0));  // its line feed alone
  for (int k = 2; k < 10; k++) EXPECT_EQ(slot(k), line_bytes(1540, k - 1)) << k;
}

TEST_F(PatternsTest, LongerLineSpillsIntoTheNextSlot) {
  std::string text = hex_line(1543, 0) + "\n" + hex_line(10, 1) + "\n";
  write_file("spill.ptn", text);
  ASSERT_EQ(load_patterns("spill.ptn"), 0);
  EXPECT_EQ(slot(0), line_bytes(1541, 0));
  std::vector<uint8_t> rest(pattern_format::kSlotBytes, 0);
  rest[0] = static_cast<uint8_t>((1541 * 7 + 1) & 0xFF);
  rest[1] = static_cast<uint8_t>((1542 * 7 + 1) & 0xFF);
  EXPECT_EQ(slot(1), rest);
  EXPECT_EQ(slot(2), line_bytes(10, 1));
}

TEST_F(PatternsTest, NineLinesLeaveSlotNineEmpty) {
  std::string text;
  for (int k = 0; k < 9; k++) text += hex_line(1540, k) + "\n";
  write_file("nine.ptn", text);
  std::fill(images_.begin() + 9 * pattern_format::kSlotBytes, images_.end(), 0);
  ASSERT_EQ(load_patterns("nine.ptn"), 0);
  EXPECT_EQ(slot(8), line_bytes(1540, 8));
  EXPECT_EQ(slot(9), std::vector<uint8_t>(pattern_format::kSlotBytes, 0));
}

TEST_F(PatternsTest, CtrlZEndsTheFile) {
  write_file("z.ptn", hex_line(4, 0) + "\n\x1a" + hex_line(4, 1) + "\n");
  ASSERT_EQ(load_patterns("z.ptn"), 0);
  EXPECT_EQ(slot(0), line_bytes(4, 0));
  EXPECT_EQ(slot(1), std::vector<uint8_t>(pattern_format::kSlotBytes, 0));
}

TEST_F(PatternsTest, MissingFileGivesTheMessage) {
  testing::internal::CaptureStdout();
  EXPECT_EQ(load_patterns("nothere.ptn"), -1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nstimu.patern file nothere.ptn open error.\n");
}

// /proc/self/mem opens like any file, and reading it from its start fails.
TEST_F(PatternsTest, FileThatCannotBeReadGivesTheMessage) {
  dos_file* probe = dos_open_read("/proc/self/mem");
  if (probe == nullptr) GTEST_SKIP() << "no /proc/self/mem";
  dos_close(probe);
  std::filesystem::create_symlink("/proc/self/mem", "mem.ptn");
  testing::internal::CaptureStdout();
  EXPECT_EQ(load_patterns("mem.ptn"), -1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nstimu.patern file mem.ptn open error.\n");
}

TEST_F(PatternsTest, NameIsMatchedIgnoringLetterCase) {
  write_file("DIGITS.PTN", hex_line(8, 0) + "\n");
  ASSERT_EQ(load_patterns("digits.ptn"), 0);
  EXPECT_EQ(slot(0), line_bytes(8, 0));
}

TEST_F(PatternsTest, DefaultNameIsFoundInTheDataDirectory) {
  ASSERT_EQ(load_patterns("symnum.ptn"), 0);  // nothing of that name here
  // 64 x 64 images: width and height words.
  for (int k = 0; k < 10; k++) {
    std::vector<uint8_t> s = slot(k);
    EXPECT_EQ(std::vector<uint8_t>(s.begin(), s.begin() + 4), (std::vector<uint8_t>{64, 0, 64, 0})) << k;
  }
  // Only the default name is looked for there.
  testing::internal::CaptureStdout();
  EXPECT_EQ(load_patterns("other.ptn"), -1);
  testing::internal::GetCapturedStdout();
}

TEST_F(PatternsTest, FileHereComesBeforeTheDefault) {
  write_file("symnum.ptn", hex_line(4, 5) + "\n");
  ASSERT_EQ(load_patterns("symnum.ptn"), 0);
  EXPECT_EQ(slot(0), line_bytes(4, 5));
}

}  // namespace
