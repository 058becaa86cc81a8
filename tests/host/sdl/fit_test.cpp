/*
 * Checks that fit_frame() places the largest 8:5 rectangle in a window of a given size and centres
 * it.
 */
#include "host/sdl/fit.hpp"

#include <gtest/gtest.h>

namespace host {
namespace {

struct FitCase {
  int w, h;
  FrameRect want;
};

// For 1920x1080 the height limits: 1080 * 8 / 5 = 1728 wide, leaving (1920 - 1728) / 2 = 96 at
// each side.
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

}  // namespace
}  // namespace host
