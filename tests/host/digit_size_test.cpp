// The digits' size in the subject's eye: their ink in dots, through the fit, in mm and
// degrees on a screen of known size, and the line that says so.
#include "host/digit_size.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace host {
namespace {

// A 64 x 64 LIO image with the dots of `boxes` (x0, y0, x1, y1 inclusive) flipped in
// the plane given (0 B, 1 R, 2 G), in order.
struct Box {
  int plane, x0, y0, x1, y1;
};
std::vector<uint8_t> image(const std::vector<Box>& boxes) {
  std::vector<uint8_t> img(4 + 3 * 8 * 64, 0);
  img[0] = 64;
  img[2] = 64;
  for (const Box& b : boxes)
    for (int y = b.y0; y <= b.y1; ++y)
      for (int x = b.x0; x <= b.x1; ++x) img[4 + b.plane * 512 + y * 8 + x / 8] ^= static_cast<uint8_t>(0x80 >> (x % 8));
  return img;
}

struct InkCase {
  const char* what;
  std::vector<Box> boxes;
  DotBox want;
};

const InkCase kInk[] = {
    {"blank", {}, {0, 0}},
    {"a stroke in green", {{2, 12, 4, 51, 59}}, {40, 56}},
    {"one dot", {{0, 63, 63, 63, 63}}, {1, 1}},
    {"corners in two planes", {{0, 1, 0, 1, 0}, {1, 63, 63, 63, 63}}, {63, 64}},
    // A black digit on a white ground, as the kit's own images are.
    {"black on white", {{0, 0, 0, 63, 63}, {1, 0, 0, 63, 63}, {2, 0, 0, 63, 63}, {0, 20, 8, 40, 55}, {1, 20, 8, 40, 55},
      {2, 20, 8, 40, 55}},
     {21, 48}},
    {"white all over", {{0, 0, 0, 63, 63}, {1, 0, 0, 63, 63}, {2, 0, 0, 63, 63}}, {0, 0}},
    {"bits 7 and 0 of a byte", {{2, 8, 10, 8, 10}, {2, 15, 20, 15, 20}}, {8, 11}},
};

TEST(InkBox, FindsTheDrawnDotsInAnyPlane) {
  for (const InkCase& c : kInk) {
    const std::vector<uint8_t> img = image(c.boxes);
    EXPECT_EQ(ink_box(img.data(), img.size()), c.want) << c.what;
  }
}

TEST(InkBox, AnImageCutShortIsBlank) {
  const std::vector<uint8_t> img = image({{2, 10, 10, 19, 29}});
  EXPECT_EQ(ink_box(img.data(), img.size() - 1), (DotBox{}));
  EXPECT_EQ(ink_box(img.data(), 3), (DotBox{}));
  EXPECT_EQ(ink_box(img.data(), img.size() + 1), (DotBox{10, 20}));  // a slot's spare byte
}

TEST(VisualAngle, IsTwiceTheArcTangentOfHalfTheSizeOverTheDistance) {
  const struct {
    double mm, deg;
  } cases[] = {{10, 1.0051633}, {100, 10.0262275}, {0.5, 0.0502595}, {570, 53.1301024}, {0, 0}};
  for (const auto& c : cases) EXPECT_NEAR(visual_angle_deg(c.mm), c.deg, 1e-6) << c.mm;
  EXPECT_NEAR(visual_angle_deg(10, 1140), 0.5025913, 1e-6);
}

// A 24-inch 16:9 monitor of 1920 x 1080 pixels, 527 x 296 mm; digits 40 x 56 dots.
const ScreenSize kMonitor{1920, 1080, 527, 296};
constexpr DotBox kDigits{40, 56};

TEST(ShownSize, FollowsTheFitAndTheScreensSize) {
  const ShownSize s = shown_size(fit_frame(1920, 1080, DotShape::kOriginal), kDigits, kMonitor);
  EXPECT_DOUBLE_EQ(s.px_w, 90);     // 40 dots at 1440 / 640
  EXPECT_DOUBLE_EQ(s.px_h, 151.2);  // 56 dots at 1080 / 400
  ASSERT_TRUE(s.mm_w && s.mm_h);
  EXPECT_DOUBLE_EQ(*s.mm_w, 90 * 527.0 / 1920);
  EXPECT_DOUBLE_EQ(*s.mm_h, 151.2 * 296.0 / 1080);
}

// On a screen of square pixels the original picture's digits are 1.2 times as tall for
// their width as with square dots.
TEST(ShownSize, OriginalDotsAreTallerThanSquareOnes) {
  for (const auto& [w, h] : {std::pair{1920, 1080}, {1280, 1024}, {2560, 1440}, {3840, 2160}}) {
    const ScreenSize screen{w, h, w * 0.25, h * 0.25};
    const ShownSize orig = shown_size(fit_frame(w, h, DotShape::kOriginal), kDigits, screen);
    const ShownSize square = shown_size(fit_frame(w, h, DotShape::kSquare), kDigits, screen);
    const double ratio = (*orig.mm_h / *orig.mm_w) / (*square.mm_h / *square.mm_w);
    if (fit_frame(w, h, DotShape::kOriginal).x_scale > 0) {
      EXPECT_NEAR(ratio, 1.2, 0.06) << w << "x" << h;
    } else {
      EXPECT_NEAR(ratio, 1.2, 0.005) << w << "x" << h;
    }
  }
}

struct LineCase {
  const char* what;
  ScreenSize screen;
  const char* want;
};

const LineCase kLines[] = {
    {"a monitor that reports its size", kMonitor,
     "bradok: the digits are up to 24.7 mm wide and 41.4 mm tall on this screen (2.48 x 4.16 degrees at 57 cm), "
     "from its reported size of 527 x 296 mm"},
    {"no size", {1920, 1080, 0, 0},
     "bradok: the screen's physical size is unknown; the digits are up to 90 x 151 pixels (40 x 56 dots)"},
    {"a width but no height", {1920, 1080, 527, 0},
     "bradok: the screen's physical size is unknown; the digits are up to 90 x 151 pixels (40 x 56 dots)"},
};

TEST(DigitSizeLine, SaysTheSizeOrThatItIsUnknown) {
  for (const LineCase& c : kLines)
    EXPECT_EQ(digit_size_line(fit_frame(1920, 1080, DotShape::kOriginal), kDigits, c.screen), c.want) << c.what;
}

}  // namespace
}  // namespace host
