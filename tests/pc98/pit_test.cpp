// Counter 0's interrupts on the machine's timeline, in modes 3 and 0, seen by an
// IRQ0 handler that records when it ran; and what the chip alone reports to its observer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc98/pit.hpp"
#include "support/vm.hpp"

namespace {

using pc98::Duration;
using pc98::Time;
using testsupport::at_ms;
using testsupport::load_counter0;
using testsupport::set_vector;
using testsupport::unmask_irq0;
using testsupport::Vm;

// The handler is installed by its code address and takes no arguments, so it reaches the tests
// through globals. They outlive a single test, which is why SetUp resets both.
std::vector<Time> g_ticks;
uint16_t g_reload = 0;  // non-zero: the handler reloads counter 0 in mode 0 with it

void recording_handler() {
  pc98::Machine* m = pc98::Machine::current();
  // Mode 0 interrupts once per load, so the next tick needs a new count, which runs from the
  // handler's time.
  if (g_reload) load_counter0(0x30, g_reload);
  g_ticks.push_back(m->now());
  // End of interrupt: until the controller gets it, IRQ0 stays in service and further ticks are
  // held back.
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
    // The vector is set and IRQ0 unmasked before the load, so the first tick finds its handler.
    // The halt loop tests the number of ticks, not of wake-ups, so another interrupt can't end it
    // early.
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
  // Halts until the key at 7 ms, so the load is not at time 0 and a period wrongly measured from
  // power-on would show.
  vm.run([] { halt(); });
  Time loaded = vm.now();
  run_ticks(vm, 0x36, c.count, 5);
  ASSERT_EQ(g_ticks.size(), 5u);
  double clock = c.eight_mhz ? 1996800.0 : 2457600.0;
  double counts = c.count == 0 ? 65536.0 : c.count;
  for (int k = 0; k < 5; ++k) {
    // Each tick is computed from the load, not from the tick before, so rounding must not add up.
    // 19968 / 1996800 Hz gives 10 ms exactly, but 1997 gives 1000100.16 ns, hence the tolerance of
    // 1 ns.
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

// A mode 0 interrupt is expected on the first whole millisecond at or after the count runs out:
// 1904 clocks take 0.954 ms and tick at 1 ms, 1997 take 1.0001 ms and tick at 2 ms, 19968 take
// exactly 10 ms and stay there.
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
  // The key ends the wait: the byte at 0:0528 stays 0 until it arrives, while the tick at 1 ms
  // only wakes the loop for another halt. The 49 ms between them would show a second interrupt.
  vm.host.after(Duration::ms(50), pc98::keys::kSpace);
  vm.run([] {
    set_vector(0x08, code_address(recording_handler));
    unmask_irq0();
    outp(0x77, 0x30);
    // Low byte, then high: 0x0770 is 1904, due at 1 ms.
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
  // Leaves 90 ms after the only tick, room for several more 10 ms periods if the counter were
  // still running.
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
  EXPECT_EQ(g_ticks, std::vector<Time>{at_ms(10)});
}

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
  // The low byte is 0, not the 0x34 loaded before: a one-byte load clears the other half.
  EXPECT_EQ(vm.machine.pit().counter(0).count, 0x1200u);
  vm.run([] {
    outp(0x77, 0x31);  // BCD
    outp(0x71, 0x34);
    outp(0x71, 0x12);
  });
  // In BCD each hex digit is a decimal one, so 0x1234 is held as the number 1234.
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
  // 0.5 ms is 998.4 clocks, of which the whole ones count. 18970 is 0x4A1A, so lo is 0x1A and hi
  // 0x4A.
  EXPECT_EQ(lo | hi << 8, 19968 - 998);
}

TEST_F(PitTest, PowerOnCounterOneHoldsTheBeepPitch) {
  Vm vm;
  const auto& c1 = vm.machine.pit().counter(1);
  EXPECT_TRUE(c1.loaded);
  EXPECT_EQ(c1.mode, 3);
  EXPECT_EQ(c1.access, 3);
  // Within 10 Hz of 2000 means a count from 994 to 1003.
  EXPECT_NEAR(1996800.0 / c1.count, 2000.0, 10.0);
}

// ---- The outputs as the timer reports them, the chip alone with a recording observer.

class RecordingObserver : public pc98::PitObserver {
 public:
  void irq0_next(Time next) override {
    // A time that never comes has no nanoseconds to print, so it gets its own word.
    seen.push_back(next.is_never() ? "irq0 never" : "irq0 " + std::to_string(next.ns()));
  }
  // The cast drops the fraction: 1996800 / 998 is 2000.8 and is recorded as 2000.
  void tone_changed(double hz) override { seen.push_back("tone " + std::to_string(static_cast<int>(hz))); }
  std::vector<std::string> seen;
};

struct PortWrite {
  uint16_t port;
  uint8_t value;
};

struct ReportCase {
  const char* what;
  std::vector<PortWrite> writes;   // all at 2 ms
  std::vector<std::string> seen;   // what the observer was told, in order
};

class PitReports : public ::testing::TestWithParam<ReportCase> {};

TEST_P(PitReports, EachOutputChangeOnceAndNothingElse) {
  const ReportCase& c = GetParam();
  RecordingObserver obs;
  // The observer is declared first, so it outlives the Pit that reports to it. Construction itself
  // must report nothing, or the cases with an empty list would fail.
  pc98::Pit pit(pc98::Pit::kClock8MHz, obs);
  for (const PortWrite& w : c.writes) pit.write(w.port, w.value, at_ms(2));
  EXPECT_EQ(obs.seen, c.seen) << c.what;
}

// Times are absolute: loaded at 2 ms, 0x4E00 is due at 12 ms and 0x0770 at 3 ms. An unchanged irq0
// time is not repeated, but a counter 1 control word and its completed load each report a tone,
// even 0 twice.
INSTANTIATE_TEST_SUITE_P(
    Writes, PitReports,
    ::testing::Values(
        ReportCase{"counter 0 in mode 3: 10 ms from the load; a control word stops it",
                   {{0x77, 0x36}, {0x71, 0x00}, {0x71, 0x4E}, {0x77, 0x36}},
                   {"irq0 12000000", "irq0 never"}},
        ReportCase{"counter 0 in mode 0, loaded twice with the same count at the same time: told once",
                   {{0x77, 0x30}, {0x71, 0x70}, {0x71, 0x07}, {0x71, 0x70}, {0x71, 0x07}},
                   {"irq0 3000000"}},
        ReportCase{"counter 0 in mode 1 waits for a gate: nothing is coming", {{0x77, 0x32}, {0x71, 0x10}, {0x71, 0x00}}, {}},
        ReportCase{"counter 1: stopped by its control word, a tone once both bytes are in",
                   {{0x77, 0x76}, {0x73, 0xE6}, {0x73, 0x03}},
                   {"tone 0", "tone 2000"}},
        ReportCase{"counter 1 in mode 0 gives no square wave", {{0x77, 0x70}, {0x73, 0xE6}, {0x73, 0x03}}, {"tone 0", "tone 0"}},
        ReportCase{"counter 1 in mode 7 (mode 3), low byte only",
                   {{0x77, 0x5E}, {0x73, 0xFF}},
                   {"tone 0", "tone 7830"}},
        ReportCase{"a latch command and counter 2 change no output",
                   {{0x77, 0x40}, {0x77, 0x00}, {0x77, 0xB6}, {0x75, 0x10}, {0x75, 0x00}, {0x77, 0xC0}},
                   {}}),
    [](const ::testing::TestParamInfo<ReportCase>& p) { return "Case" + std::to_string(p.index); });

}  // namespace
