#include "host/sdl/square_wave.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace host {
namespace {

using pc98::Duration;
using pc98::Time;

constexpr int kRate = 48000;  // 48 samples a millisecond
constexpr float kAmp = 0.5f;

Time ms(int64_t v) { return Time::from_ns(v * 1000000); }

class SquareWaveTest : public ::testing::Test {
 protected:
  std::vector<float> render(int n, Time start) {
    std::vector<float> out(n, 99.0f);
    wave.render(out.data(), n, start);
    return out;
  }
  SquareWave wave{kRate, kAmp};
};

TEST_F(SquareWaveTest, SilentUntilTheFirstChange) {
  for (float s : render(480, ms(0))) EXPECT_EQ(s, 0.0f);
}

TEST_F(SquareWaveTest, ToneStartsAndStopsOnItsSamples) {
  wave.change(ms(1), true, 1000.0);   // 48 samples a cycle: 24 high, 24 low
  wave.change(ms(3), false, 1000.0);
  const std::vector<float> out = render(240, ms(0));
  for (int i = 0; i < 240; ++i) {
    float want = 0;
    if (i >= 48 && i < 144) want = ((i - 48) % 48) < 24 ? kAmp : -kAmp;
    ASSERT_EQ(out[i], want) << "sample " << i;
  }
  EXPECT_EQ(wave.queued(), 0u);
}

TEST_F(SquareWaveTest, ChangesAfterTheBufferWaitForTheirBuffer) {
  wave.change(ms(15), true, 500.0);
  for (float s : render(480, ms(0))) EXPECT_EQ(s, 0.0f);  // 0..10 ms
  EXPECT_EQ(wave.queued(), 1u);
  const std::vector<float> out = render(480, ms(10));    // 10..20 ms
  EXPECT_EQ(out[239], 0.0f);
  EXPECT_EQ(out[240], kAmp);
  EXPECT_TRUE(wave.on());
}

TEST_F(SquareWaveTest, AChangeInThePastSoundsFromTheFirstSample) {
  wave.change(ms(2), true, 1000.0);
  const std::vector<float> out = render(48, ms(50));
  EXPECT_EQ(out[0], kAmp);
  EXPECT_EQ(out[24], -kAmp);
}

TEST_F(SquareWaveTest, PitchChangeWhileSoundingKeepsTheTone) {
  wave.change(ms(0), true, 1000.0);
  wave.change(ms(1), true, 2000.0);  // 24 samples a cycle from sample 48 on
  const std::vector<float> out = render(96, ms(0));
  EXPECT_EQ(out[47], -kAmp);
  EXPECT_EQ(out[48], kAmp);
  EXPECT_EQ(out[60], -kAmp);
  EXPECT_EQ(out[72], kAmp);
  EXPECT_EQ(wave.hz(), 2000.0);
}

TEST_F(SquareWaveTest, AnOutOfOrderChangeTakesEffectWithTheOneBefore) {
  wave.change(ms(5), true, 1000.0);
  wave.change(ms(2), false, 0.0);  // later in the queue, so it cannot undo the tone early
  const std::vector<float> out = render(480, ms(0));
  for (int i = 0; i < 480; ++i) ASSERT_EQ(out[i], 0.0f) << i;
  EXPECT_FALSE(wave.on());
}

}  // namespace
}  // namespace host
