// The clock module on the virtual machine's clock: exact tick counts and times of a
// measurement and of a pause, the timer programming at every tick, the key taken
// from the BIOS ring, and the vector and mask left behind.
#include "bradok/clock/clock.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "pc98/dosrt.hpp"
#include "support/vm.hpp"

namespace {

using pc98::Duration;
using testsupport::at_ms;
using testsupport::at_us;

constexpr uint16_t kHead = 0x0524, kTail = 0x0526, kCount = 0x0528;
const uint16_t kNfer = pc98::keys::kNfer;
const uint16_t kXfer = pc98::keys::kXfer;

uint32_t vector8() { return static_cast<uint32_t>(peekw(0, 0x22)) << 16 | peekw(0, 0x20); }

class ClockTest : public ::testing::Test {
 protected:
  explicit ClockTest(pc98::MachineConfig config = testsupport::test_config()) : vm(std::move(config)) {
    clock_reset();
  }
  void run(const std::function<void()>& fn) { ASSERT_EQ(vm.run(fn), 0); }
  // Waits (no timer running) until the keys given so far are in the BIOS ring.
  static void take_keys_in() { halt(); }

  testsupport::Vm vm;
};

// ---- wait_key_timed.

TEST_F(ClockTest, KeyWaitingBeforeTheStartGivesOneTickAndLeavesTheRing) {
  vm.key_at(Duration::ms(0), kNfer);
  key_response r = {0, 0};
  uint16_t returned = 0;
  run([&] {
    take_keys_in();
    ASSERT_EQ(peekb(0, kCount), 1);
    returned = wait_key_timed(&r);
  });
  EXPECT_EQ(r.ticks, 1);
  EXPECT_EQ(returned, 1);
  EXPECT_EQ(r.key, kNfer);
  EXPECT_EQ(peekb(0, kCount), 0);
  EXPECT_EQ(peekw(0, kHead), 0x0504);
  EXPECT_EQ(vm.now(), at_ms(0));  // the start tick took it: no wait at all
}

struct KeyTimeCase {
  int64_t start_delay;  // coarse ticks of a delay_ticks before the measurement (0: none)
  int64_t key_us;       // the key's arrival, from the start of the measurement
  uint16_t ticks;
};
const KeyTimeCase kKeyTimes[] = {
    {0, 500, 2},    {0, 999, 2},   {0, 1500, 3},  {0, 2500, 4},
    {0, 10200, 12}, {0, 499500, 501}, {8, 2500, 4}, {31, 499500, 501},
};

class KeyTimeTest : public ClockTest, public ::testing::WithParamInterface<KeyTimeCase> {};

TEST_P(KeyTimeTest, TicksCountFinePeriodsFromTheStartTick) {
  const KeyTimeCase& c = GetParam();
  int64_t start_us = c.start_delay > 1 ? (c.start_delay - 1) * 10000 : 0;
  vm.key_at(at_us(start_us + c.key_us), kXfer);
  key_response r = {0, 0};
  run([&] {
    if (c.start_delay) delay_ticks(static_cast<int16_t>(c.start_delay));
    ASSERT_EQ(vm.now(), at_us(start_us));
    vm.clear_trace();
    wait_key_timed(&r);
  });
  EXPECT_EQ(r.ticks, c.ticks);
  EXPECT_EQ(r.key, kXfer);
  // Captured at the tick that followed the key: one fine period (1.000 ms) each.
  EXPECT_EQ(vm.now(), at_us(start_us + (c.ticks - 1) * 1000));

  // Every tick, the start tick included, re-arms counter 0 in mode 0 with 1904.
  std::vector<pc98::Time> times = vm.write_times(0x77);
  ASSERT_EQ(times.size(), c.ticks);
  for (size_t i = 0; i < times.size(); i++) EXPECT_EQ(times[i], at_us(start_us + 1000 * static_cast<int64_t>(i)));
  EXPECT_EQ(vm.writes(0x77), std::vector<uint8_t>(c.ticks, 0x30));
  std::vector<uint8_t> counts;
  for (int i = 0; i < c.ticks; i++) counts.insert(counts.end(), {0x70, 0x07});
  EXPECT_EQ(vm.writes(0x71), counts);
  EXPECT_EQ(vm.writes(0x00), std::vector<uint8_t>(c.ticks, 0x20));
}

INSTANTIATE_TEST_SUITE_P(Arrivals, KeyTimeTest, ::testing::ValuesIn(kKeyTimes));

TEST_F(ClockTest, TheHandlerReArmsFirstAndEndsWithTheEoi) {
  vm.key_at(at_us(1500), kNfer);
  key_response r;
  run([&] { wait_key_timed(&r); });
  // A tick without a key (1 ms) and the capturing tick (2 ms): control word, count low
  // and high, then the EOI; the capturing tick is followed by the removal's mask access.
  struct Access {
    uint16_t port;
    uint8_t value;
    bool write;
    bool operator==(const Access&) const = default;
  };
  const std::vector<Access> handler = {{0x77, 0x30, true}, {0x71, 0x70, true}, {0x71, 0x07, true}, {0x00, 0x20, true}};
  for (int ms : {1, 2}) {
    SCOPED_TRACE(ms);
    std::vector<Access> seen;
    for (const pc98::PortAccess& a : vm.trace())
      if (a.at == at_ms(ms)) seen.push_back(Access{a.port, a.value, a.write});
    ASSERT_GE(seen.size(), 4u);
    EXPECT_EQ(std::vector<Access>(seen.begin(), seen.begin() + 4), handler);
    if (ms == 1) {
      EXPECT_EQ(seen.size(), 4u);
    }
    if (ms == 2) {
      ASSERT_EQ(seen.size(), 6u);
      EXPECT_EQ(seen[4].port, 0x02);
      EXPECT_EQ(seen[5].port, 0x02);
    }
  }
}

TEST_F(ClockTest, OfTwoWaitingKeysOnlyTheFirstIsTaken) {
  vm.key_at(Duration::ms(0), kNfer);
  vm.key_at(Duration::ms(0), kXfer);
  key_response r;
  run([&] {
    take_keys_in();
    ASSERT_EQ(peekb(0, kCount), 2);
    wait_key_timed(&r);
  });
  EXPECT_EQ(r.key, kNfer);
  EXPECT_EQ(r.ticks, 1);
  EXPECT_EQ(peekb(0, kCount), 1);
  EXPECT_EQ(peekw(0, kHead), 0x0504);
  EXPECT_EQ(peekw(0, 0x0504), kXfer);
  EXPECT_EQ(peekw(0, kTail), 0x0506);  // the tail is the keyboard BIOS's alone
}

TEST_F(ClockTest, KeysAfterTheCapturedOneStayInTheRing) {
  vm.key_at(at_us(2500), kNfer);
  vm.key_at(at_us(2700), kXfer);
  vm.key_at(at_us(3400), kXfer);
  key_response r;
  run([&] {
    wait_key_timed(&r);
    delay_ticks(2);  // later ticks must not take the others
  });
  EXPECT_EQ(r.key, kNfer);
  EXPECT_EQ(r.ticks, 4);
  EXPECT_EQ(peekb(0, kCount), 2);
}

TEST_F(ClockTest, HeadWrapsFromTheLastEntryToTheFirst) {
  // One key in the last entry of the ring.
  pokew(0, 0x0520, kXfer);
  pokew(0, kHead, 0x0520);
  pokew(0, kTail, 0x0502);
  pokeb(0, kCount, 1);
  key_response r;
  run([&] { wait_key_timed(&r); });
  EXPECT_EQ(r.key, kXfer);
  EXPECT_EQ(peekw(0, kHead), 0x0502);
  EXPECT_EQ(peekb(0, kCount), 0);
}

// A key at exactly k ms after the start reads k + 1; the count stops at 65535.
struct LongWaitCase {
  int64_t key_ms;
  uint16_t ticks;
};
const LongWaitCase kLongWaits[] = {
    {65533, 65534}, {65534, 65535}, {65535, 65535}, {65536, 65535}, {66000, 65535}, {200000, 65535},
};

class LongWaitTest : public ClockTest, public ::testing::WithParamInterface<LongWaitCase> {};

TEST_P(LongWaitTest, TicksStopAt65535) {
  const LongWaitCase& c = GetParam();
  vm.host.set_idle_limit(Duration::ms(300000));
  vm.key_at(at_ms(c.key_ms), kNfer);
  key_response r = {0, 0};
  uint16_t returned = 0;
  run([&] { returned = wait_key_timed(&r); });
  EXPECT_EQ(r.ticks, c.ticks);
  EXPECT_EQ(returned, c.ticks);
  EXPECT_EQ(r.key, kNfer);
  EXPECT_EQ(vm.now(), at_ms(c.key_ms));  // taken by the tick at the key's own time
}

INSTANTIATE_TEST_SUITE_P(Milliseconds, LongWaitTest, ::testing::ValuesIn(kLongWaits));

TEST_F(ClockTest, NoKeyWaitsForEver) {
  vm.host.set_idle_limit(Duration::ms(2000));
  key_response r = {0, 0};
  int status = vm.run([&] { wait_key_timed(&r); });
  EXPECT_EQ(status, kit::kExitIdle);
  EXPECT_GE(clock_state.tick_count, 2000);  // still counting when the run was stopped
  EXPECT_EQ(r.ticks, 0);
}

// ---- delay_ticks.

struct DelayCase {
  int16_t n;
  int64_t ms;  // machine time the pause lasts
};
const DelayCase kDelays[] = {
    {1, 0}, {0, 0}, {-3, 0}, {-32768, 0}, {2, 10}, {8, 70}, {30, 290}, {200, 1990},
};

class DelayTest : public ClockTest, public ::testing::WithParamInterface<DelayCase> {};

TEST_P(DelayTest, PausesNMinusOneCoarsePeriods) {
  const DelayCase& c = GetParam();
  run([&] { delay_ticks(c.n); });
  EXPECT_EQ(vm.now(), at_ms(c.ms));
  size_t ticks = static_cast<size_t>(c.ms / 10 + 1);  // the start tick and one a period
  EXPECT_EQ(vm.writes(0x77), std::vector<uint8_t>(ticks, 0x36));
  std::vector<uint8_t> counts;
  for (size_t i = 0; i < ticks; i++) counts.insert(counts.end(), {0x00, 0x4E});
  EXPECT_EQ(vm.writes(0x71), counts);
  std::vector<pc98::Time> times = vm.write_times(0x77);
  for (size_t i = 0; i < times.size(); i++) EXPECT_EQ(times[i], at_ms(10 * static_cast<int64_t>(i)));
}

INSTANTIATE_TEST_SUITE_P(Counts, DelayTest, ::testing::ValuesIn(kDelays));

TEST_F(ClockTest, DelayLeavesKeysInTheRing) {
  vm.key_at(Duration::ms(5), kNfer);
  run([] { delay_ticks(3); });
  EXPECT_EQ(vm.now(), at_ms(20));
  EXPECT_EQ(peekb(0, kCount), 1);
}

TEST_F(ClockTest, DelayKeepsTheCapturedKey) {
  vm.key_at(Duration::ms(0), kXfer);
  key_response r;
  run([&] {
    take_keys_in();
    wait_key_timed(&r);
    delay_ticks(5);
  });
  EXPECT_EQ(clock_state.captured_key, kXfer);
}

// ---- Counts, vector and mask.

struct RateCase {
  bool eight_mhz_series;
  uint16_t coarse, fine;
};
const RateCase kRates[] = {{true, 19968, 1904}, {false, 24576, 2384}};

class RateTest : public ::testing::TestWithParam<RateCase> {};

TEST_P(RateTest, CountsFollowTheTimerClockBit) {
  const RateCase& c = GetParam();
  clock_reset();
  testsupport::Vm vm(testsupport::test_config(c.eight_mhz_series));
  EXPECT_EQ(peekb(0, 0x0501) >> 7, c.eight_mhz_series ? 1 : 0);
  vm.key_at(at_us(20500), kNfer);
  key_response r;
  ASSERT_EQ(vm.run([&] {
    delay_ticks(3);
    wait_key_timed(&r);
  }),
            0);
  // Two coarse ticks after the start tick, then the measurement from 20 ms.
  std::vector<uint8_t> want;
  for (int i = 0; i < 3; i++) want.insert(want.end(), {static_cast<uint8_t>(c.coarse), static_cast<uint8_t>(c.coarse >> 8)});
  for (int i = 0; i < 2; i++) want.insert(want.end(), {static_cast<uint8_t>(c.fine), static_cast<uint8_t>(c.fine >> 8)});
  EXPECT_EQ(vm.writes(0x71), want);
  EXPECT_EQ(vm.writes(0x77), (std::vector<uint8_t>{0x36, 0x36, 0x36, 0x30, 0x30}));
  EXPECT_EQ(clock_state.coarse_count, c.coarse);
  EXPECT_EQ(clock_state.fine_count, c.fine);
  EXPECT_EQ(clock_state.reload_count, c.fine);
  // A coarse tick is 10.000 ms and a fine tick 1.000 ms at either clock.
  EXPECT_EQ(r.ticks, 2);
  EXPECT_EQ(vm.now(), at_ms(21));
}

INSTANTIATE_TEST_SUITE_P(Clocks, RateTest, ::testing::ValuesIn(kRates));

int old_handler_calls = 0;
void old_handler() { old_handler_calls++; }

struct Operation {
  const char* name;
  void (*call)();
  uint8_t counter_mode;
};
const Operation kOperations[] = {
    {"wait_key_timed",
     [] {
       key_response r;
       wait_key_timed(&r);
     },
     0},
    {"delay_ticks", [] { delay_ticks(4); }, 3},
};

TEST_F(ClockTest, AfterEitherOperationTheVectorIsBackAndIrq0Masked) {
  // A previous handler of our own, to see that it is neither called nor lost.
  uint32_t old = code_address(old_handler);
  pokew(0, 0x20, fp_off(old));
  pokew(0, 0x22, fp_seg(old));
  for (const Operation& op : kOperations) {  // the measurement first: it takes the first key
    SCOPED_TRACE(op.name);
    old_handler_calls = 0;
    pc98::Time start = vm.now();
    vm.key_at(start + Duration::us(3500), kNfer);
    vm.key_at(start + Duration::ms(50), kXfer);
    uint16_t ticks_after = 0;
    run([&] {
      op.call();
      ticks_after = clock_state.tick_count;
      halt();  // until the second key: no tick may come meanwhile
    });
    EXPECT_EQ(vm.now(), start + Duration::ms(50));
    EXPECT_EQ(clock_state.tick_count, ticks_after);
    EXPECT_EQ(vector8(), old);
    EXPECT_EQ(clock_state.saved_vector, old);
    EXPECT_EQ(inp(0x02) & 0x01, 1);
    EXPECT_EQ(old_handler_calls, 0);  // never chained to
    EXPECT_EQ(vm.machine.pit().counter(0).mode, op.counter_mode);  // as the handler left it
  }
}

TEST_F(ClockTest, InstallUnmasksIrq0AndPointsTheVectorAtTheHandler) {
  uint32_t before = vector8();
  clock_state.clock_mode = 0x08;
  run([] {
    install_tick_handler();
    EXPECT_TRUE(pc98::Machine::current()->interrupts_enabled());
  });
  EXPECT_EQ(vector8(), code_address(tick_handler));
  EXPECT_EQ(clock_state.saved_vector, before);
  EXPECT_EQ(inp(0x02) & 0x01, 0);
  EXPECT_EQ(clock_state.reload_count, 1904);
  EXPECT_EQ(vm.writes(0x02).size(), 1u);  // one read-modify-write of the mask
  run([] { remove_tick_handler(); });
  EXPECT_EQ(vector8(), before);
}

TEST_F(ClockTest, ResetRestoresTheLoadTimeValues) {
  vm.key_at(Duration::ms(3), kNfer);
  key_response r;
  run([&] {
    delay_ticks(2);
    wait_key_timed(&r);
  });
  clock_reset();
  const clock_vars& s = clock_state;
  EXPECT_EQ(s.saved_vector, 0u);
  EXPECT_EQ(s.reload_count, 0);
  EXPECT_EQ(s.coarse_count, 24576);
  EXPECT_EQ(s.fine_count, 2384);
  EXPECT_EQ(s.tick_count, 0);
  EXPECT_EQ(s.countdown, 0);
  EXPECT_EQ(s.captured_key, 0);
  EXPECT_EQ(s.clock_status, 0);
  EXPECT_EQ(s.clock_mode, 0);
}

}  // namespace
