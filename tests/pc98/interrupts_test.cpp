// IRQ0 is taken only with the interrupt flag set, IRQ0 unmasked and not in service;
// a request that cannot be taken stays pending (one at most). Software interrupts
// go through the vector table in memory.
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

std::vector<Time> g_ticks;
bool g_eoi = true;
bool g_if_inside = true;
int g_calls = 0;

void tick() {
  g_ticks.push_back(pc98::Machine::current()->now());
  if (g_eoi) outp(0x00, 0x20);
}

void routine() {
  ++g_calls;
  g_if_inside = pc98::Machine::current()->interrupts_enabled();
}


// Counter 0 in mode 3 at 10 ms, the recording handler on INT 08h.
void start_timer() {
  set_vector(0x08, code_address(tick));
  load_counter0(0x36, 0x4E00);
}
void halt_until_key() {
  while (peekb(0, 0x0528) == 0) halt();
  pokeb(0, 0x0528, 0);  // the key is taken: the ring is empty again
  pokew(0, 0x0524, peekw(0, 0x0526));
}

class InterruptsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_ticks.clear();
    g_eoi = true;
    g_if_inside = true;
    g_calls = 0;
  }
  Vm vm;
};

TEST_F(InterruptsTest, MaskedLineKeepsNoRequest) {
  vm.key_at(Duration::ms(35), pc98::keys::kSpace);
  vm.key_at(Duration::ms(52), pc98::keys::kSpace);
  vm.run([] {
    start_timer();  // IRQ0 is masked at power on
    halt_until_key();
    EXPECT_FALSE(pc98::Machine::current()->pic().pending(0));
    unmask_irq0();
    halt_until_key();
  });
  EXPECT_EQ(g_ticks, (std::vector<Time>{at_ms(40), at_ms(50)}));
}

TEST_F(InterruptsTest, MaskingDropsAPendingRequest) {
  g_eoi = false;
  vm.key_at(Duration::ms(25), pc98::keys::kSpace);
  vm.key_at(Duration::ms(55), pc98::keys::kSpace);
  vm.run([] {
    start_timer();
    unmask_irq0();
    halt_until_key();  // 10 ms taken, not ended; 20 ms pending
    outp(0x02, inp(0x02) | 0x01);
    outp(0x00, 0x20);
    unmask_irq0();
    g_eoi = true;
    halt_until_key();
  });
  EXPECT_EQ(g_ticks, (std::vector<Time>{at_ms(10), at_ms(30), at_ms(40), at_ms(50)}));
}

// The clock's pattern: the handler leaves counter 0 running with IRQ0 masked; a wait
// for a key later, the handler is put back with a start tick from software. The next
// tick comes one whole period after the start tick, with nothing from the wait.
void reload_coarse() {
  g_ticks.push_back(pc98::Machine::current()->now());
  load_counter0(0x36, 0x4E00);
  outp(0x00, 0x20);
}

TEST_F(InterruptsTest, UnmaskingAfterALongWaitBringsNoOldTick) {
  vm.key_at(Duration::ms(1234), pc98::keys::kReturn);
  vm.key_at(Duration::ms(1300), pc98::keys::kReturn);
  vm.run([] {
    set_vector(0x08, code_address(reload_coarse));
    REGS r{};
    int86(0x08, &r, &r);  // counter 0 running at 10 ms, IRQ0 masked
    r.h.ah = 0x08;
    int86(0x21, &r, &r);  // waits until 1234 ms
    unmask_irq0();
    int86(0x08, &r, &r);  // the start tick
    halt();
  });
  ASSERT_EQ(g_ticks.size(), 3u);
  EXPECT_EQ(g_ticks[1], at_ms(1234));
  EXPECT_EQ(g_ticks[2], at_ms(1244));
}

TEST_F(InterruptsTest, InServiceBlocksUntilEndOfInterrupt) {
  g_eoi = false;
  vm.key_at(Duration::ms(45), pc98::keys::kSpace);
  vm.key_at(Duration::ms(55), pc98::keys::kSpace);
  vm.run([] {
    start_timer();
    unmask_irq0();
    halt_until_key();  // 10 ms taken; 20, 30, 40 held back
    EXPECT_TRUE(pc98::Machine::current()->pic().in_service(0));
    EXPECT_TRUE(pc98::Machine::current()->pic().pending(0));
    g_eoi = true;
    outp(0x00, 0x20);
    halt();  // the pending one, at 45 ms
    halt_until_key();
  });
  EXPECT_EQ(g_ticks, (std::vector<Time>{at_ms(10), at_ms(45), at_ms(50)}));
}

TEST_F(InterruptsTest, ClearInterruptFlagHoldsTheRequest) {
  g_eoi = false;
  vm.key_at(Duration::ms(25), pc98::keys::kSpace);
  vm.run([] {
    start_timer();
    unmask_irq0();
    halt_until_key();  // 10 ms in service; 20 ms pending
    g_eoi = true;
    disable();
    outp(0x00, 0x20);
    REGS r{};
    r.h.ah = 0x0B;
    int86(0x21, &r, &r);  // a service that does not wait: nothing taken
    EXPECT_EQ(g_ticks.size(), 1u);
    enable();
    halt();
  });
  EXPECT_EQ(g_ticks, (std::vector<Time>{at_ms(10), at_ms(25)}));
}

TEST_F(InterruptsTest, HaltWithInterruptsDisabledStopsTheRun) {
  int status = vm.run([] {
    start_timer();
    unmask_irq0();
    disable();
    halt();
    ADD_FAILURE() << "halt returned";
  });
  EXPECT_EQ(status, kit::kExitHaltForever);
  EXPECT_TRUE(g_ticks.empty());
}

TEST_F(InterruptsTest, KeyReachingTheRingEndsHalt) {
  vm.key_at(Duration::ms(123), pc98::keys::kNfer);
  vm.run([] { halt(); });
  EXPECT_EQ(vm.now(), at_ms(123));
  EXPECT_EQ(vm.machine.keyboard().count(), 1);
}

TEST_F(InterruptsTest, HaltWithNothingToComeStopsTheHeadlessRun) {
  int status = vm.run([] {
    halt();
    ADD_FAILURE() << "halt returned";
  });
  EXPECT_EQ(status, kit::kExitIdle);
}

TEST_F(InterruptsTest, SoftwareInterruptCallsTheRoutineWithInterruptsOff) {
  REGS in{}, out{};
  in.x.ax = 0x1234;
  in.x.bx = 0x5678;
  vm.run([&] {
    set_vector(0x60, code_address(routine));
    EXPECT_EQ(code_address(routine), code_address(routine));
    int86(0x60, &in, &out);
  });
  EXPECT_EQ(g_calls, 1);
  EXPECT_FALSE(g_if_inside);
  EXPECT_TRUE(vm.machine.interrupts_enabled());
  EXPECT_EQ(out.x.ax, 0x1234);
  EXPECT_EQ(out.x.bx, 0x5678);
}

struct EmptyTarget {
  const char* name;
  bool iret_byte;  // the vector points at a CFh byte in the data segment; else 0000:0000
};

class EmptyVectorTest : public InterruptsTest, public ::testing::WithParamInterface<EmptyTarget> {};

TEST_P(EmptyVectorTest, ReturnsAtOnceWithTheRegistersAsGiven) {
  REGS in{}, out{};
  in.x.ax = 0xA1B2;
  in.x.dx = 0x0042;
  int ret = 0;
  vm.run([&] {
    if (GetParam().iret_byte) {
      auto* b = static_cast<uint8_t*>(dseg_alloc(1));
      *b = 0xCF;
      set_vector(0xC5, dseg(), dseg_offset(b));
    } else {
      set_vector(0xC5, 0, 0);
    }
    ret = int86(0xC5, &in, &out);
  });
  EXPECT_EQ(ret, 0xA1B2);
  EXPECT_EQ(out.x.ax, in.x.ax);
  EXPECT_EQ(out.x.dx, in.x.dx);
}

INSTANTIATE_TEST_SUITE_P(Targets, EmptyVectorTest,
                         ::testing::Values(EmptyTarget{"IretByte", true}, EmptyTarget{"Empty", false}),
                         [](const ::testing::TestParamInfo<EmptyTarget>& p) { return std::string(p.param.name); });

TEST_F(InterruptsTest, LioVectorsAreEmptyAtPowerOn) {
  for (int n = 0xA0; n <= 0xAF; ++n) {
    EXPECT_EQ(peekw(0, static_cast<uint16_t>(4 * n)), 0) << n;
    EXPECT_EQ(peekw(0, static_cast<uint16_t>(4 * n + 2)), 0) << n;
  }
}

TEST_F(InterruptsTest, DosVectorsSetAndGetThroughTheTable) {
  REGS r{};
  SREGS s{};
  uint32_t addr = 0;
  vm.run([&] {
    addr = code_address(routine);
    r.h.ah = 0x25;
    r.h.al = 0x08;
    r.x.dx = fp_off(addr);
    s.ds = fp_seg(addr);
    int86x(0x21, &r, &r, &s);
    r = REGS{};
    s = SREGS{};
    r.h.ah = 0x35;
    r.h.al = 0x08;
    int86x(0x21, &r, &r, &s);
  });
  EXPECT_EQ(peekw(0, 0x20), fp_off(addr));
  EXPECT_EQ(peekw(0, 0x22), fp_seg(addr));
  EXPECT_EQ(r.x.bx, fp_off(addr));
  EXPECT_EQ(s.es, fp_seg(addr));
  vm.run([] {
    REGS q{};
    int86(0x08, &q, &q);  // the vector now reaches the routine
  });
  EXPECT_EQ(g_calls, 1);
}

TEST_F(InterruptsTest, DataSegmentAllocations) {
  void* a = dseg_alloc(5);
  void* b = dseg_alloc(20);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(dseg_offset(a) % 16, 0);
  EXPECT_EQ(dseg_offset(b), dseg_offset(a) + 16);
  EXPECT_EQ(dseg_alloc(0xFFF0), nullptr);
  *static_cast<uint8_t*>(b) = 0x5A;
  EXPECT_EQ(peekb(dseg(), dseg_offset(b)), 0x5A);
}

}  // namespace
