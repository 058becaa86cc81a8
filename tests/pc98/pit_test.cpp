// Counter 0's interrupts on the machine's timeline, in modes 3 and 0, seen by an
// IRQ0 handler that records when it ran.
#include <gtest/gtest.h>

#include <vector>

#include "support/vm.hpp"

namespace {

using pc98::Duration;
using pc98::Time;
using testsupport::at_ms;
using testsupport::load_counter0;
using testsupport::set_vector;
using testsupport::unmask_irq0;
using testsupport::Vm;

// Tests program counter 0 through its ports, halt the emulated processor until interrupts arrive,
// and compare the times noted by the handler with times computed from count and clock. The handler
// is a plain function and can capture nothing, so it shares these globals with the tests, and
// SetUp clears them. Handler and mask are set up before the count is loaded, so the first
// interrupt is not lost. The last tests read the counters' state or a latched count instead.
std::vector<Time> g_ticks;
uint16_t g_reload = 0;  // non-zero: the handler reloads counter 0 in mode 0 with it

// The end-of-interrupt command to port 00h comes last. Without it the interrupt controller would
// keep IRQ0 in service and hold back later ticks.
void recording_handler() {
  pc98::Machine* m = pc98::Machine::current();
  if (g_reload) load_counter0(0x30, g_reload);
  g_ticks.push_back(m->now());
  outp(0x00, 0x20);
}


class PitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_ticks.clear();
    g_reload = 0;
  }
  // Installs the handler, unmasks IRQ0, programs counter 0 and halts `ticks` times.
  void run_ticks(Vm& vm, uint8_t control, uint16_t count, int ticks) {
    // The loop tests the number of ticks after each halt, because another interrupt, such as a
    // key, can also end a halt.
    vm.run([&] {
      set_vector(0x08, code_address(recording_handler));
      unmask_irq0();
      load_counter0(control, count);
      while (static_cast<int>(g_ticks.size()) < ticks) halt();
    });
  }
};

struct PeriodicCase {
  bool eight_mhz;
  uint16_t count;
};

class PitModeThree : public PitTest, public ::testing::WithParamInterface<PeriodicCase> {};

TEST_P(PitModeThree, InterruptsEveryCountOverClockFromTheLoad) {
  const PeriodicCase& c = GetParam();
  Vm vm(testsupport::test_config(c.eight_mhz));
  vm.host.after(Duration::ms(7), pc98::keys::kSpace);  // time passes before the load
  vm.run([] { halt(); });
  Time loaded = vm.now();
  run_ticks(vm, 0x36, c.count, 5);
  ASSERT_EQ(g_ticks.size(), 5u);
  double clock = c.eight_mhz ? 1996800.0 : 2457600.0;
  double counts = c.count == 0 ? 65536.0 : c.count;
  for (int k = 0; k < 5; ++k) {
    // Each tick is measured from the load, not from the tick before, so rounding may not build up
    // over the five periods. For example, 19968 / 1996800 gives ticks at 10, 20, 30, 40 and 50 ms.
    double expected_ns = (k + 1) * counts / clock * 1e9;
    EXPECT_NEAR(static_cast<double>((g_ticks[k] - loaded).count_ns()), expected_ns, 1.0) << "tick " << k;
  }
}

INSTANTIATE_TEST_SUITE_P(Counts, PitModeThree,
                         ::testing::Values(PeriodicCase{true, 19968}, PeriodicCase{false, 24576},
                                           PeriodicCase{true, 1997}, PeriodicCase{true, 0}));  // 0 means 65536

struct OneShotCase {
  bool eight_mhz;
  uint16_t count;
  int64_t tick_ms;
};

class PitModeZero : public PitTest, public ::testing::WithParamInterface<OneShotCase> {};

// A mode 0 tick falls on the first whole millisecond at or after the count runs out: 1904 clocks
// take 0.954 ms and tick at 1, 1997 take 1.0002 ms and tick at 2, and 19968 take exactly 10 ms and
// tick at 10.
TEST_P(PitModeZero, ReloadedInTheHandlerTicksOnWholeMilliseconds) {
  const OneShotCase& c = GetParam();
  Vm vm(testsupport::test_config(c.eight_mhz));
  g_reload = c.count;
  run_ticks(vm, 0x30, c.count, 4);
  ASSERT_EQ(g_ticks.size(), 4u);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(g_ticks[k], at_ms((k + 1) * c.tick_ms)) << "tick " << k;
}

INSTANTIATE_TEST_SUITE_P(Counts, PitModeZero,
                         ::testing::Values(OneShotCase{true, 1904, 1}, OneShotCase{false, 2384, 1},
                                           OneShotCase{true, 1997, 2},   // just over 1 ms: 2
                                           OneShotCase{true, 19968, 10}));

TEST_F(PitTest, ModeZeroWithoutReloadInterruptsOnce) {
  Vm vm;
  vm.host.after(Duration::ms(50), pc98::keys::kSpace);
  vm.run([] {
    set_vector(0x08, code_address(recording_handler));
    unmask_irq0();
    // Loads 0770h = 1904 in mode 0, due at 1 ms. The program then waits for the key at 50 ms, long
    // enough for a repeated tick to show.
    outp(0x77, 0x30);
    outp(0x71, 0x70);
    outp(0x71, 0x07);
    while (peekb(0, 0x0528) == 0) halt();
  });
  ASSERT_EQ(g_ticks.size(), 1u);
  EXPECT_EQ(g_ticks[0], at_ms(1));
  EXPECT_EQ(vm.now(), at_ms(50));
}

TEST_F(PitTest, ControlWordStopsTheCounterUntilItsCountIsLoaded) {
  Vm vm;
  vm.host.after(Duration::ms(100), pc98::keys::kSpace);
  vm.run([] {
    set_vector(0x08, code_address(recording_handler));
    unmask_irq0();
    outp(0x77, 0x36);
    outp(0x71, 0x00);
    outp(0x71, 0x4E);  // 10 ms
    while (g_ticks.empty()) halt();
    outp(0x77, 0x36);  // stopped from here
    outp(0x71, 0x00);  // low byte only: still stopped
    while (peekb(0, 0x0528) == 0) halt();
  });
  // Had the counter kept its 10 ms period, more ticks would have come before the key at 100 ms.
  EXPECT_EQ(g_ticks, std::vector<Time>{at_ms(10)});
}

// A byte that is not sent counts as zero: low only gives 0034h, high only gives 1200h. In BCD the
// same digits, 12h and 34h, mean decimal 1234.
TEST_F(PitTest, ByteOrderLowOnlyAndHighOnly) {
  Vm vm;
  vm.run([] {
    outp(0x77, 0x10);  // counter 0, low byte only, mode 0
    outp(0x71, 0x34);
  });
  EXPECT_EQ(vm.machine.pit().counter(0).count, 0x34u);
  vm.run([] {
    outp(0x77, 0x20);  // high byte only
    outp(0x71, 0x12);
  });
  EXPECT_EQ(vm.machine.pit().counter(0).count, 0x1200u);
  vm.run([] {
    outp(0x77, 0x31);  // BCD
    outp(0x71, 0x34);
    outp(0x71, 0x12);
  });
  EXPECT_EQ(vm.machine.pit().counter(0).count, 1234u);
}

TEST_F(PitTest, LatchedCountReadsLowThenHigh) {
  Vm vm;
  uint8_t lo = 0, hi = 0;
  vm.host.after(Duration::us(500), pc98::keys::kSpace);
  vm.run([&] {
    outp(0x77, 0x30);
    outp(0x71, 0x00);
    outp(0x71, 0x4E);  // 19968
    halt();            // 0.5 ms: 998 clocks counted
    outp(0x77, 0x00);  // latch counter 0
    lo = inp(0x71);
    hi = inp(0x71);
  });
  // Half a millisecond is 998.4 clocks, of which 998 are complete. The latched value is 18970 =
  // 4A1Ah, so 1Ah is read first and 4Ah second.
  EXPECT_EQ(lo | hi << 8, 19968 - 998);
}

TEST_F(PitTest, PowerOnCounterOneHoldsTheBeepPitch) {
  Vm vm;
  const auto& c1 = vm.machine.pit().counter(1);
  EXPECT_TRUE(c1.loaded);
  EXPECT_EQ(c1.mode, 3);
  EXPECT_EQ(c1.access, 3);
  // The tolerance leaves room for a whole-number count: 998 gives about 2000.8 Hz.
  EXPECT_NEAR(1996800.0 / c1.count, 2000.0, 10.0);
}

}  // namespace
