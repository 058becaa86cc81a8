#include "host/sdl/realtime.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

namespace host {
namespace {

using pc98::Duration;
using pc98::Time;

TEST(MonotonicClock, ConvertsBothWays) {
  const MonotonicClock clock;
  const Time t = Time::from_ns(123456789012);
  EXPECT_EQ(clock.at(clock.to_timespec(t)), t);
  EXPECT_GE(clock.now(), Time());
}

class SleepUntilTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(pipe(fds_), 0); }
  void TearDown() override {
    close(fds_[0]);
    close(fds_[1]);
  }
  int fds_[2];
  MonotonicClock clock_;
  DeadlineSleeper sleeper_{clock_};
};

// Input ends the wait whatever the deadline, in the kernel wait and in the spin.
TEST_F(SleepUntilTest, AReadableDescriptorEndsTheWait) {
  ASSERT_EQ(write(fds_[1], "k", 1), 1);
  const int fd[] = {fds_[0]};
  EXPECT_TRUE(sleeper_.sleep_until(Time::never(), fd, false));
  EXPECT_TRUE(sleeper_.sleep_until(clock_.now() + Duration::ms(3600000), fd, false));
  sleeper_.policy.spin = Duration::ms(3600000);
  EXPECT_TRUE(sleeper_.sleep_until(clock_.now() + Duration::ms(3600000), fd, false));
}

TEST_F(SleepUntilTest, APassedDeadlineReturnsAtOnce) {
  const int fd[] = {fds_[0]};
  const Time past = clock_.now();
  EXPECT_FALSE(sleeper_.sleep_until(past, fd, false));
  EXPECT_GE(clock_.now(), past);
}

// Sliced, a far deadline gives the caller a turn after one slice.
TEST_F(SleepUntilTest, SlicedReturnsBeforeAFarDeadline) {
  const Time far = clock_.now() + Duration::ms(3600000);
  EXPECT_TRUE(sleeper_.sleep_until(far, {}, true));
  EXPECT_TRUE(sleeper_.sleep_until(Time::never(), {}, true));
  EXPECT_LT(clock_.now(), far);
}

}  // namespace
}  // namespace host
