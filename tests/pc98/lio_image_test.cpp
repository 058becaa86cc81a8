// The image layout worked by hand: sizes, the padding mask and where a dot's bits lie.
#include "pc98/lio_image.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Size {
  uint32_t w, h;
  size_t row, image;
  uint8_t last_mask;
};

TEST(LioImage, SizesAndPadding) {
  static const Size kCases[] = {
      {1, 1, 1, 4 + 3 * 1, 0x80},      {8, 1, 1, 4 + 3 * 1, 0xFF},  {9, 2, 2, 4 + 3 * 4, 0x80},
      {13, 3, 2, 4 + 3 * 6, 0xF8},     {64, 64, 8, 1540, 0xFF},     {640, 400, 80, 4 + 3 * 32000, 0xFF},
      {0, 5, 0, 4, 0xFF},
  };
  for (const Size& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
    EXPECT_EQ(lio_image::row_bytes(c.w), c.row);
    EXPECT_EQ(lio_image::image_bytes(c.w, c.h), c.image);
    EXPECT_EQ(lio_image::last_byte_mask(c.w), c.last_mask);
  }
}

// A 10 x 2 image (2 bytes a row): dot (9, 1) red and green, dot (0, 0) blue.
TEST(LioImage, ADotsColourIsReadFromItsThreePlanes) {
  std::vector<uint8_t> image(lio_image::image_bytes(10, 2));
  lio_image::put_header(image.data(), 10, 2);
  EXPECT_EQ((std::vector<uint8_t>{image.begin(), image.begin() + 4}), (std::vector<uint8_t>{10, 0, 2, 0}));
  image[4] = 0x80;               // B plane, row 0, byte 0, bit 7
  image[4 + 4 + 2 + 1] = 0x40;   // R plane, row 1, byte 1, bit 6
  image[4 + 8 + 2 + 1] = 0x40;   // G plane, row 1, byte 1, bit 6
  EXPECT_EQ(lio_image::dot_colour(image.data(), 0, 0), 1);
  EXPECT_EQ(lio_image::dot_colour(image.data(), 9, 1), 6);
  EXPECT_EQ(lio_image::dot_colour(image.data(), 8, 1), 0);
  EXPECT_EQ(lio_image::dot_offset(10, 2, 2, 9, 1), 4u + 8 + 2 + 1);
}

}  // namespace
