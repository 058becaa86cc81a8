/*
 * Sends small pictures through the encoder and back through libpng's reader, comparing pixels
 * rather than compressed bytes, then checks that a zero width or height is refused.
 */
#include "kit/png_encode.hpp"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// The pixels libpng reads back from the bytes, in the format given.
std::vector<uint8_t> decode(const std::string& bytes, png_uint_32 format, int* w, int* h) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  // A failed read returns an empty vector and leaves w and h as they were, so the caller's
  // comparison with real pixels fails.
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return {};
  // Must come before the buffer is sized: PNG_IMAGE_SIZE depends on the format.
  image.format = format;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return {};
  *w = static_cast<int>(image.width), *h = static_cast<int>(image.height);
  return pixels;
}

TEST(EncodePng, GreyAndColourReadBackDotForDot) {
  struct Case {
    int channels;
    png_uint_32 format;
  };
  for (const Case& c : {Case{1, PNG_FORMAT_GRAY}, Case{3, PNG_FORMAT_RGB}}) {
    const int w = 5, h = 3;
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * c.channels);
    // Values wrap at 256 (i = 7 gives 270, stored as 14) yet never repeat within 45 bytes, so
    // swapped dots or channels show.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 37 + 11);
    std::string bytes;
    ASSERT_TRUE(kit::encode_png(pixels.data(), w, h, c.channels, &bytes)) << c.channels;
    EXPECT_EQ(bytes.substr(0, 8), "\x89PNG\r\n\x1a\n");
    int rw = 0, rh = 0;
    EXPECT_EQ(decode(bytes, c.format, &rw, &rh), pixels) << c.channels;
    EXPECT_EQ(rw, w);
    EXPECT_EQ(rh, h);
  }
}

TEST(EncodePng, AnEmptyPictureIsRefusedAndLeavesTheOutputAlone) {
  const uint8_t pixel = 0;
  std::string bytes = "kept";
  testing::internal::CaptureStderr();
  // One real pixel is passed, so only the zero size can cause the refusal.
  EXPECT_FALSE(kit::encode_png(&pixel, 0, 1, 1, &bytes));
  EXPECT_FALSE(kit::encode_png(&pixel, 1, 0, 3, &bytes));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");  // the caller tells the failure
  EXPECT_EQ(bytes, "kept");
}

}  // namespace
