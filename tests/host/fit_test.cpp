// Where the frame goes on a screen: with square dots as large as fits, and at 4:3 with
// whole dots where a pair of factors near 1.2 fits.
#include "host/fit.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

namespace host {
namespace {

struct FitCase {
  int w, h;
  FrameRect want;
};

const FitCase kFits[] = {
    {640, 400, {0, 0, 640, 400}},
    {1280, 800, {0, 0, 1280, 800}},
    {1280, 1024, {0, 112, 1280, 800}},   // 5:4: bars above and below
    {1024, 768, {0, 64, 1024, 640}},     // 4:3
    {1920, 1080, {96, 0, 1728, 1080}},   // 16:9: bars left and right
    {2560, 1080, {416, 0, 1728, 1080}},
    {800, 600, {0, 50, 800, 500}},
    {641, 400, {0, 0, 640, 400}},        // one column spare: stays left
};

TEST(FitFrame, KeepsTheAspectAndCentres) {
  for (const FitCase& c : kFits) {
    const FrameRect r = fit_frame(c.w, c.h);
    EXPECT_EQ(r.x, c.want.x) << c.w << "x" << c.h;
    EXPECT_EQ(r.y, c.want.y) << c.w << "x" << c.h;
    EXPECT_EQ(r.w, c.want.w) << c.w << "x" << c.h;
    EXPECT_EQ(r.h, c.want.h) << c.w << "x" << c.h;
  }
}

struct ShapeCase {
  const char* what;
  int w, h;
  DotShape shape;
  FrameFit want;
};

const ShapeCase kShapes[] = {
    // No pair of whole factors near 1.2 fits: the largest 4:3 picture.
    {"full HD", 1920, 1080, DotShape::kOriginal, {{240, 0, 1440, 1080}, 0, 0}},
    {"5:4", 1280, 1024, DotShape::kOriginal, {{0, 32, 1280, 960}, 0, 0}},
    {"QHD", 2560, 1440, DotShape::kOriginal, {{320, 0, 1920, 1440}, 0, 0}},
    // 4 x 5 pixels a dot: 4 % taller than 1.2 and every dot alike.
    {"4K", 3840, 2160, DotShape::kOriginal, {{640, 80, 2560, 2000}, 4, 5}},
    {"8K", 7680, 4320, DotShape::kOriginal, {{1280, 160, 5120, 4000}, 8, 10}},
    {"5 x 6 fits exactly", 3200, 2400, DotShape::kOriginal, {{0, 0, 3200, 2400}, 5, 6}},
    {"a small window", 800, 600, DotShape::kOriginal, {{0, 0, 800, 600}, 0, 0}},
    {"the frame's own size", 640, 400, DotShape::kOriginal, {{53, 0, 533, 400}, 0, 0}},
    {"smaller than the frame", 320, 200, DotShape::kOriginal, {{27, 0, 266, 200}, 0, 0}},
    {"a tall window", 600, 1000, DotShape::kOriginal, {{0, 275, 600, 450}, 0, 0}},
    // Square dots: today's fit, whole factors named where they come out whole.
    {"square, full HD", 1920, 1080, DotShape::kSquare, {{96, 0, 1728, 1080}, 0, 0}},
    {"square, 5:4", 1280, 1024, DotShape::kSquare, {{0, 112, 1280, 800}, 2, 2}},
    {"square, QHD", 2560, 1440, DotShape::kSquare, {{128, 0, 2304, 1440}, 0, 0}},
    {"square, 4K", 3840, 2160, DotShape::kSquare, {{192, 0, 3456, 2160}, 0, 0}},
    {"square, 2560 x 1600", 2560, 1600, DotShape::kSquare, {{0, 0, 2560, 1600}, 4, 4}},
};

TEST(FitFrame, ShowsTheDotsInTheirShape) {
  for (const ShapeCase& c : kShapes) {
    const FrameFit f = fit_frame(c.w, c.h, c.shape);
    EXPECT_EQ(f.rect, c.want.rect) << c.what << ": " << f.rect.x << "," << f.rect.y << " " << f.rect.w << "x"
                                   << f.rect.h;
    EXPECT_EQ(f.x_scale, c.want.x_scale) << c.what;
    EXPECT_EQ(f.y_scale, c.want.y_scale) << c.what;
  }
}

// Over many screens: the picture lies on the screen, centred; whole factors mean the
// picture is exactly that many dots; the dots' shape is within 5 % of 1.2 when whole
// and within a pixel's rounding of 4:3 when not.
TEST(FitFrame, EveryScreenGetsAFairPicture) {
  for (int w = 200; w <= 4000; w += 37) {
    for (int h = 150; h <= 2600; h += 29) {
      const FrameFit f = fit_frame(w, h, DotShape::kOriginal);
      const FrameRect& r = f.rect;
      ASSERT_GE(r.x, 0);
      ASSERT_GE(r.y, 0);
      ASSERT_LE(r.x + r.w, w);
      ASSERT_LE(r.y + r.h, h);
      ASSERT_LE(std::abs((w - r.w) - 2 * r.x), 1) << w << "x" << h;
      ASSERT_LE(std::abs((h - r.h) - 2 * r.y), 1) << w << "x" << h;
      if (f.x_scale > 0) {
        ASSERT_EQ(r.w, kFrameWidth * f.x_scale);
        ASSERT_EQ(r.h, kFrameHeight * f.y_scale);
        const double shape = static_cast<double>(f.y_scale) / f.x_scale;
        ASSERT_NEAR(shape, 1.2, 0.06) << w << "x" << h;
      } else {
        ASSERT_TRUE(r.w == w || r.h == h) << w << "x" << h;  // as large as fits
        ASSERT_LE(std::abs(3 * r.w - 4 * r.h), 4) << w << "x" << h;
      }
    }
  }
}

// The dot each pixel shows: every dot gets pixels, in order, and with whole factors
// exactly x_scale by y_scale of them.
TEST(FitFrame, EachPixelShowsTheDotUnderIt) {
  for (const auto& [w, h] : {std::pair{1920, 1080}, {1280, 1024}, {2560, 1440}, {3840, 2160}, {800, 600}}) {
    const FrameFit f = fit_frame(w, h, DotShape::kOriginal);
    std::vector<int> columns(kFrameWidth), rows(kFrameHeight);
    for (int px = f.rect.x; px < f.rect.x + f.rect.w; ++px) ++columns.at(dot_x(f.rect, px));
    for (int py = f.rect.y; py < f.rect.y + f.rect.h; ++py) ++rows.at(dot_y(f.rect, py));
    const auto [cmin, cmax] = std::minmax_element(columns.begin(), columns.end());
    const auto [rmin, rmax] = std::minmax_element(rows.begin(), rows.end());
    EXPECT_GE(*cmin, 1) << w << "x" << h;
    EXPECT_LE(*cmax - *cmin, 1) << w << "x" << h;
    EXPECT_GE(*rmin, 1) << w << "x" << h;
    EXPECT_LE(*rmax - *rmin, 1) << w << "x" << h;
    if (f.x_scale > 0) {
      EXPECT_EQ(*cmin, f.x_scale);
      EXPECT_EQ(*cmax, f.x_scale);
      EXPECT_EQ(*rmin, f.y_scale);
      EXPECT_EQ(*rmax, f.y_scale);
    }
  }
}

// Where every dot spans two pixels or more, the pixel under a dot's centre shows that
// dot whichever way a renderer rounds: by the pixel's centre or by its left edge.
TEST(FitFrame, TheCentrePixelShowsItsDotHoweverARendererRounds) {
  for (const auto& [w, h] : {std::pair{1280, 1024}, {1920, 1080}, {2560, 1440}, {3840, 2160}, {1600, 1200}}) {
    for (const DotShape shape : {DotShape::kOriginal, DotShape::kSquare}) {
      const FrameRect r = fit_frame(w, h, shape).rect;
      ASSERT_GE(r.w, 2 * kFrameWidth);
      ASSERT_GE(r.h, 2 * kFrameHeight);
      for (int x = 0; x < kFrameWidth; ++x) {
        const int px = centre_px(r, x);
        ASSERT_EQ(dot_x(r, px), x) << w << "x" << h;
        ASSERT_EQ((px - r.x) * kFrameWidth / r.w, x) << w << "x" << h;
      }
      for (int y = 0; y < kFrameHeight; ++y) {
        const int py = centre_py(r, y);
        ASSERT_EQ(dot_y(r, py), y) << w << "x" << h;
        ASSERT_EQ((py - r.y) * kFrameHeight / r.h, y) << w << "x" << h;
      }
    }
  }
}

}  // namespace
}  // namespace host
