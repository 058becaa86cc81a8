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

// A tone of whole milliseconds is the same number of samples wherever the stream's
// origin lies and however the stream is cut into buffers (512 samples, 10.67 ms).
struct LengthCase {
  int64_t origin_ns;  // the time of the stream's sample 0
  int64_t on_ms, length_ms;
};
const LengthCase kLengths[] = {
    {0, 20, 90}, {123456789, 200, 90}, {7, 1000, 290}, {999999, 3000, 390}, {41666, 777, 90},
};

class ToneLengthTest : public ::testing::TestWithParam<LengthCase> {};

TEST_P(ToneLengthTest, WholeMillisecondsAreWholeSamples) {
  const LengthCase& c = GetParam();
  SquareWave wave{kRate, kAmp};
  const Time origin = Time::from_ns(c.origin_ns);
  wave.change(ms(c.on_ms), true, 1000.0);
  wave.change(ms(c.on_ms + c.length_ms), false, 0.0);
  int64_t sounding = 0;
  std::vector<float> out(512);
  for (int64_t first = 0; first < kRate * 4; first += 512) {
    wave.render(out.data(), 512, origin, first);
    for (float v : out) sounding += v != 0.0f;
  }
  EXPECT_EQ(sounding, c.length_ms * kRate / 1000);
}

INSTANTIATE_TEST_SUITE_P(Origins, ToneLengthTest, ::testing::ValuesIn(kLengths));

}  // namespace
}  // namespace host
