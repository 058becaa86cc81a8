// The default digit patterns: the committed file's layout and pictures, and the maker.
#include "tools/pattern_writer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using patterns::kImageBytes;
using patterns::kPlaneBytes;
using patterns::kSide;

// Binary mode keeps the CR LF pairs as they are on disk. A file that cannot be opened gives an
// empty string, which decode_strict then rejects by its length.
std::string committed_file() {
  std::ifstream in(std::string(KIT_SOURCE_DIR) + "/data/symnum.ptn", std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The value of one digit, or a negative number that decode_strict takes as a failure. Only
// capitals pass, since pattern_file_text writes no others.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;  // small letters and anything else are not allowed here
}

// Strict reading: exactly ten lines of 3080 capital hexadecimal digits, each ending CR LF.
bool decode_strict(const std::string& text, std::array<patterns::Image, 10>* images) {
  const size_t line = 2 * kImageBytes + 2;
  // This exact length, 10 lines of 3082 characters or 30820 in all, keeps every index below inside
  // the text, so the loops need no bounds checks of their own.
  if (text.size() != 10 * line) return false;
  for (int k = 0; k < 10; ++k) {
    const char* p = text.data() + k * line;
    if (p[2 * kImageBytes] != '\r' || p[2 * kImageBytes + 1] != '\n') return false;
    for (int i = 0; i < kImageBytes; ++i) {
      // The high half comes first: "7F" gives 7 * 16 + 15 = 127.
      const int hi = hex_value(p[2 * i]), lo = hex_value(p[2 * i + 1]);
      if (hi < 0 || lo < 0) return false;
      (*images)[k][i] = static_cast<uint8_t>(hi * 16 + lo);
    }
  }
  return true;
}

// A dot is black when none of its three plane bits is set.
bool black(const patterns::Image& img, int x, int y) {
  // Skips the 4 header bytes, then takes 8 bytes a row with the leftmost dot in the top bit. Dot
  // (10, 1) is in byte 4 + 8 + 1 = 13 under mask 0x80 >> 2 = 0x20.
  const int at = 4 + y * 8 + x / 8;
  const uint8_t bit = static_cast<uint8_t>(0x80 >> (x % 8));
  return !(img[at] & bit) && !(img[at + kPlaneBytes] & bit) && !(img[at + 2 * kPlaneBytes] & bit);
}

class CommittedPatterns : public testing::Test {
 protected:
  // A fatal failure here stops the test body from running, so no test reads images_ half filled.
  void SetUp() override { ASSERT_TRUE(decode_strict(committed_file(), &images_)); }
  std::array<patterns::Image, 10> images_;
};

TEST_F(CommittedPatterns, TenBlackAndWhite64By64Images) {
  for (int k = 0; k < 10; ++k) {
    const patterns::Image& img = images_[k];
    // Width and height are stored low byte first, so 0x40 0x00 reads as 64.
    EXPECT_EQ(img[0] | img[1] << 8, 64) << "digit " << k;
    EXPECT_EQ(img[2] | img[3] << 8, 64) << "digit " << k;
    // Black and white only: the three planes agree everywhere.
    for (int i = 0; i < kPlaneBytes; ++i) {
      ASSERT_EQ(img[4 + i], img[4 + kPlaneBytes + i]) << "digit " << k;
      ASSERT_EQ(img[4 + i], img[4 + 2 * kPlaneBytes + i]) << "digit " << k;
    }
  }
}

TEST_F(CommittedPatterns, MostlyWhiteWithADarkDigitInsideTheCell) {
  for (int k = 0; k < 10; ++k) {
    // The limits start beyond the opposite edges, so the first black dot sets all four. With no
    // black dot they stay there and the share check below fails.
    int dark = 0, top = kSide, bottom = -1, left = kSide, right = -1;
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x)
        if (black(images_[k], x, y)) {
          ++dark;
          top = std::min(top, y), bottom = std::max(bottom, y);
          left = std::min(left, x), right = std::max(right, x);
        }
    // Of 4096 dots, between 328 and 1638 may be black.
    const double share = dark / double(kSide * kSide);
    EXPECT_GT(share, 0.08) << "digit " << k;
    EXPECT_LT(share, 0.40) << "digit " << k;
    // A digit of a good size, clear of the cell's edges, roughly centred.
    EXPECT_GE(bottom - top + 1, 40) << "digit " << k;
    EXPECT_GE(right - left + 1, 12) << "digit " << k;
    // With the two upper bounds below, the ink stays within dots 2 to 61, leaving two blank dots
    // or more at every edge.
    EXPECT_GE(top, 2) << "digit " << k;
    EXPECT_GE(left, 2) << "digit " << k;
    EXPECT_LE(bottom, kSide - 3) << "digit " << k;
    EXPECT_LE(right, kSide - 3) << "digit " << k;
    // left + right is twice the centre and is 63 for perfectly centred ink, so a difference of 4
    // allows a shift of two dots. Using the sum avoids half dots.
    EXPECT_LE(std::abs((left + right) - (kSide - 1)), 4) << "digit " << k;
  }
}

TEST_F(CommittedPatterns, DigitsDifferClearlyFromEachOther) {
  for (int a = 0; a < 10; ++a)
    for (int b = a + 1; b < 10; ++b) {
      int differ = 0;
      for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) differ += black(images_[a], x, y) != black(images_[b], x, y);
      // Each of the 45 pairs must differ in more than 150 of the 4096 dots, compared position by
      // position.
      EXPECT_GT(differ, 150) << a << " and " << b;
    }
}

TEST(MakePatterns, RegeneratingGivesTheCommittedBytes) {
  // The font belongs to the system, so a machine without it skips the test. Where it exists, the
  // comparison is byte for byte, and one changed edge dot is enough to fail it.
  if (!std::filesystem::exists(patterns::kDefaultFont)) GTEST_SKIP() << "no " << patterns::kDefaultFont;
  std::array<patterns::Bitmap, 10> bitmaps;
  std::string error;
  ASSERT_TRUE(patterns::render_digits(patterns::kDefaultFont, patterns::kDefaultHeight, &bitmaps, &error))
      << error;
  std::array<patterns::Image, 10> images;
  for (int d = 0; d < 10; ++d) images[d] = patterns::to_image(bitmaps[d]);
  EXPECT_EQ(patterns::pattern_file_text(images), committed_file());
}

TEST(MakePatterns, ImageLayoutPutsTheLeftmostDotInBit7OfEveryPlane) {
  // All dots start false, which is white, so the two set below are the only zero bits in each
  // plane.
  patterns::Bitmap bm{};
  bm[0][0] = true;     // first row, leftmost dot
  bm[63][63] = true;   // last row, rightmost dot
  const patterns::Image img = patterns::to_image(bm);
  EXPECT_EQ(img[0], 0x40);
  EXPECT_EQ(img[1], 0x00);
  EXPECT_EQ(img[2], 0x40);
  EXPECT_EQ(img[3], 0x00);
  for (int plane = 0; plane < 3; ++plane) {
    const int base = 4 + plane * kPlaneBytes;
    EXPECT_EQ(img[base], 0x7F);
    EXPECT_EQ(img[base + 1], 0xFF);
    // Row 63, byte 7 is the last byte of the plane, and its rightmost dot is bit 0, hence 0xFE.
    EXPECT_EQ(img[base + 8 * 63 + 7], 0xFE);
  }
  const std::string text = patterns::pattern_file_text({img, img, img, img, img, img, img, img, img, img});
  // Four header bytes, then the first two bytes of the first plane.
  EXPECT_EQ(text.substr(0, 12), "400040007FFF");
  EXPECT_EQ(text.substr(2 * kImageBytes, 2), "\r\n");
}

TEST(MakePatterns, APreviewIsAWholePng) {
  const std::array<patterns::Bitmap, 10> bitmaps{};
  const std::string png = patterns::preview_png(bitmaps, 1);
  ASSERT_GT(png.size(), 8u);
  EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
  // A PNG ends with an empty IEND chunk: length, name and checksum of 4 bytes each, so the name
  // starts 8 bytes from the end.
  EXPECT_EQ(png.substr(png.size() - 8, 4), "IEND");
}

TEST(MakePatterns, AMissingFontIsReported) {
  std::array<patterns::Bitmap, 10> bitmaps;
  std::string error;
  // The height is a valid one, so the font alone causes the failure, and the message must name its
  // path.
  EXPECT_FALSE(patterns::render_digits("/nonexistent/font.ttf", 48, &bitmaps, &error));
  EXPECT_NE(error.find("/nonexistent/font.ttf"), std::string::npos);
}

}  // namespace
