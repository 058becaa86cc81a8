/*
 * Tests how a key press gets its time from up to three upper bounds: the reading, the X server's
 * stamp and the kernel's record. The X stamp is a 32-bit count of ms, so it is first unwrapped
 * near the reading, and it counts only after its clock has been found to be CLOCK_MONOTONIC.
 * x_bound() turns it into ns, and choose() picks among the bounds under the rule that was set.
 */
#include "host/sdl/key_stamp.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace host {
namespace {

constexpr int64_t kMs = 1'000'000;
constexpr int64_t k2to32 = int64_t{1} << 32;

TEST(UnwrapXMs, PlacesTheStampInTheCycleOfTheReading) {
  // The result is the value nearest near_ms that equals x_ms modulo 2^32, so it may lie in the
  // cycle before or after that of near_ms.
  struct Case {
    uint32_t x_ms;
    int64_t near_ms;
    int64_t want;
  } cases[] = {
      {1000, 1005, 1000},
      {1005, 1005, 1005},
      {0xFFFFFFFEu, k2to32 + 3, k2to32 - 2},   // stamped before the wrap, read after it
      {1, k2to32 - 1, k2to32 + 1},             // a stamp a little ahead, across the wrap
      {7, 5 * k2to32 + 9, 5 * k2to32 + 7},     // after days of uptime
  };
  for (const Case& c : cases) EXPECT_EQ(unwrap_x_ms(c.x_ms, c.near_ms), c.want) << c.x_ms << " near " << c.near_ms;
}

TEST(XClockIsMonotonic, EveryStampWithinTheMsAroundItsChange) {
  const int64_t t = 7'000'000'123'456;  // CLOCK_MONOTONIC ns
  const uint32_t ms = static_cast<uint32_t>(t / kMs);
  // A probe holds two times and the stamp obtained between them, which must fall in the ms range
  // they span. The second probe of the first case spans ms + 1 to ms + 2, so ms + 2 passes and ms
  // does not. No probes prove nothing, hence false.
  struct Case {
    std::vector<XClockProbe> probes;
    bool want;
  } cases[] = {
      {{{t, t + 200'000, ms}, {t + kMs, t + 2 * kMs, ms + 2}}, true},
      {{{t, t + 200'000, ms}, {t + kMs, t + 2 * kMs, ms}}, false},            // behind: a lagging clock
      {{{t, t + 200'000, ms + 1}}, false},                                      // ahead of the answer
      {{{t, t + 200'000, ms + 1000}}, false},                                   // another clock
      {{{k2to32 * kMs - 100, k2to32 * kMs + 300'000, 0}}, true},                // the wrap between them
      {{}, false},
  };
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(x_clock_is_monotonic(cases[i].probes), cases[i].want) << i;
}

TEST(KeyStamperXBound, TheStampPlusOneMsOnceTrusted) {
  const int64_t read = 9'000'000'400'000;  // 0.4 ms into its ms
  const uint32_t read_ms = static_cast<uint32_t>(read / kMs);
  KeyStamper s;
  EXPECT_EQ(s.x_bound(read, read_ms), std::nullopt) << "not trusted before the clock is checked";
  s.trust_x(true);
  EXPECT_EQ(s.x_bound(read, std::nullopt), std::nullopt);
  // A stamp names a whole ms, so the press may have come as late as its end: stamp 9'000'000 gives
  // the bound 9'000'001 ms.
  EXPECT_EQ(s.x_bound(read, read_ms), (read / kMs + 1) * kMs);
  EXPECT_EQ(s.x_bound(read, read_ms - 7), (read / kMs - 6) * kMs);
  EXPECT_EQ(s.x_bound(read, read_ms - 2000), std::nullopt) << "stale";
  EXPECT_TRUE(s.x_trusted());
  // This comes last because a stamp from the future withdraws the trust, whereas the stale one
  // above is merely ignored.
  EXPECT_EQ(s.x_bound(read, read_ms + 1), std::nullopt) << "stamped after it was read";
  EXPECT_FALSE(s.x_trusted());
  EXPECT_EQ(s.x_bound(read, read_ms), std::nullopt) << "not trusted again";
}

TEST(KeyStamperChoose, TheEarliestBoundThatBelongsToThePress) {
  const int64_t read = 50'000 * kMs;
  // A kernel time is accepted if it is not after the X bound and not more than kKernelPairing_ns
  // before the reading; the case one ns beyond that limit falls back to the reading.
  struct Case {
    const char* what;
    std::optional<int64_t> x, kernel;
    KeyRule rule;
    KeyStamp want;
  } cases[] = {
      {"read only", std::nullopt, std::nullopt, KeyRule::kEarliestStamp, {read, StampSource::kRead}},
      {"read late: X", read - 7 * kMs, std::nullopt, KeyRule::kEarliestStamp, {read - 7 * kMs, StampSource::kXServer}},
      {"read promptly: read", read + kMs / 2, std::nullopt, KeyRule::kEarliestStamp, {read, StampSource::kRead}},
      {"kernel before X", read - 7 * kMs, read - 9 * kMs, KeyRule::kEarliestStamp,
       {read - 9 * kMs, StampSource::kKernel}},
      {"kernel, no X", std::nullopt, read - 3 * kMs, KeyRule::kEarliestStamp, {read - 3 * kMs, StampSource::kKernel}},
      {"kernel after X: another press", read - 7 * kMs, read - 6 * kMs, KeyRule::kEarliestStamp,
       {read - 7 * kMs, StampSource::kXServer}},
      {"kernel long before: another press", std::nullopt, read - KeyStamper::kKernelPairing_ns - 1,
       KeyRule::kEarliestStamp, {read, StampSource::kRead}},
      {"read-time rule", read - 7 * kMs, read - 9 * kMs, KeyRule::kReadTime, {read, StampSource::kRead}},
  };
  for (const Case& c : cases) {
    KeyStamper s;
    s.set_rule(c.rule);
    const KeyStamp k = s.choose(read, c.x, c.kernel);
    EXPECT_EQ(k.at_ns, c.want.at_ns) << c.what;
    EXPECT_EQ(k.source, c.want.source) << c.what;
  }
}

}  // namespace
}  // namespace host
