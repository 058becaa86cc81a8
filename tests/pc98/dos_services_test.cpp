// DOS console input and output, and the date and time on the machine's timeline.
#include <gtest/gtest.h>

#include "support/vm.hpp"

namespace {

using pc98::Duration;
using testsupport::at_ms;
using testsupport::Vm;

// Issues INT 21h with one REGS as both input and output and keeps only AL. The flags are lost this
// way, so a test that needs them calls int86 itself.
uint8_t dos(uint8_t ah, uint8_t dl = 0) {
  REGS r{};
  r.h.ah = ah;
  r.h.dl = dl;
  int86(0x21, &r, &r);
  return r.h.al;
}

class DosTest : public ::testing::Test {
 protected:
  Vm vm;
  // Must stay below vm: members are built in order, and this reference is taken from vm's machine.
  pc98::Keyboard& kb = vm.machine.keyboard();
};

TEST_F(DosTest, InputStatusSkipsKeysWithoutCharacter) {
  kb.push(pc98::keys::kNfer);
  kb.push(pc98::keys::kXfer);
  kb.push(0x1D61);
  kb.push(pc98::keys::kNfer);
  vm.run([&] {
    // Asking for the status itself discards leading keys whose low byte is 0. Of the four keys
    // pushed, 0x1D61 ('a') and the NFER behind it remain.
    EXPECT_EQ(dos(0x0B), 0xFF);
    EXPECT_EQ(kb.count(), 2);  // the leading NFER and XFER are gone
    EXPECT_EQ(dos(0x08), 'a');
    EXPECT_EQ(dos(0x0B), 0x00);
    EXPECT_EQ(kb.count(), 0);
  });
}

TEST_F(DosTest, ReadWaitsForACharacterAndSkipsOthers) {
  vm.key_at(Duration::ms(10), pc98::keys::kNfer);
  vm.key_at(Duration::ms(20), pc98::keys::kReturn);
  uint8_t c = 0;
  vm.run([&] { c = dos(0x08); });
  EXPECT_EQ(c, 0x0D);
  // The NFER at 10 ms does not end the read; the clock stands at the RETURN's time.
  EXPECT_EQ(vm.now(), at_ms(20));
  EXPECT_EQ(kb.count(), 0);
}

int g_ticks = 0;
// The write of 0x20 to port 0 ends the interrupt. Without it IRQ0 stays in service and the later
// ticks are held back.
void counting_handler() {
  ++g_ticks;
  outp(0x00, 0x20);
}

TEST_F(DosTest, ReadRunsTimerInterruptsWhileItWaits) {
  g_ticks = 0;
  vm.key_at(Duration::ms(35), pc98::keys::kSpace);
  vm.run([] {
    uint32_t handler = code_address(counting_handler);
    testsupport::set_vector(0x08, handler);
    testsupport::unmask_irq0();
    // This count gives a 10 ms period, so ticks fall at 10, 20 and 30 ms before the key at 35 ms:
    // three in all.
    testsupport::load_counter0(0x36, 0x4E00);
    disable();  // as a caller might be: the service waits with interrupts on
    EXPECT_EQ(dos(0x08), ' ');
    // The service puts the caller's interrupt flag back as it found it, though ticks ran during
    // the wait.
    EXPECT_FALSE(pc98::Machine::current()->interrupts_enabled());
    enable();
  });
  EXPECT_EQ(g_ticks, 3);
}

TEST_F(DosTest, DirectConsoleInput) {
  kb.push(pc98::keys::kXfer);
  kb.push(0x1E73);
  vm.run([&] {
    EXPECT_EQ(dos(0x06, 0xFF), 's');
    REGS r{};
    r.h.ah = 0x06;
    r.h.dl = 0xFF;
    int86(0x21, &r, &r);
    EXPECT_EQ(r.h.al, 0);
    // Bit 0x40 is the zero flag: set together with AL = 0, it says that no key was there.
    EXPECT_TRUE(r.x.flags & 0x40);
  });
}

TEST_F(DosTest, OutputGoesToTheConsole) {
  vm.run([] {
    // With function 06h, DL = FFh asks for input and these other values are written out. The
    // escape sequence counts from 1, so 2;3 puts the C at row(1) behind two blanks.
    for (char c : std::string("AB\x1b[2;3HC")) dos(0x06, static_cast<uint8_t>(c));
  });
  EXPECT_EQ(vm.row(0), "AB");
  EXPECT_EQ(vm.row(1), "  C");
}

struct ClockCase {
  int64_t ms;
  int year, month, day, weekday, hour, minute, second, hundredths;
};

TEST_F(DosTest, DateAndTimeFollowTheTimeline) {
  // From Sunday 1990-04-01 09:00:00.00.
  static const ClockCase kCases[] = {
      {0, 1990, 4, 1, 0, 9, 0, 0, 0},
      {1239, 1990, 4, 1, 0, 9, 0, 1, 23},
      {(15 * 3600 - 1) * 1000LL + 990, 1990, 4, 1, 0, 23, 59, 59, 99},
      {15 * 3600 * 1000LL, 1990, 4, 2, 1, 0, 0, 0, 0},
      {(30 * 86400 + 15 * 3600) * 1000LL, 1990, 5, 2, 3, 0, 0, 0, 0},
  };
  // Each case gets a fresh machine, whose timeline starts at 0. The key at c.ms ends the halt, so
  // both services are read at exactly that time. Hundredths are cut, not rounded: 1239 ms gives 1
  // s and 23.
  for (const ClockCase& c : kCases) {
    Vm v;
    v.key_at(Duration::ms(c.ms), pc98::keys::kSpace);
    REGS d{}, t{};
    v.run([&] {
      if (c.ms > 0) halt();
      d.h.ah = 0x2A;
      int86(0x21, &d, &d);
      t.h.ah = 0x2C;
      int86(0x21, &t, &t);
    });
    EXPECT_EQ(d.x.cx, c.year) << c.ms;
    EXPECT_EQ(d.h.dh, c.month) << c.ms;
    EXPECT_EQ(d.h.dl, c.day) << c.ms;
    EXPECT_EQ(d.h.al, c.weekday) << c.ms;
    EXPECT_EQ(t.h.ch, c.hour) << c.ms;
    EXPECT_EQ(t.h.cl, c.minute) << c.ms;
    EXPECT_EQ(t.h.dh, c.second) << c.ms;
    EXPECT_EQ(t.h.dl, c.hundredths) << c.ms;
  }
}

TEST(DosClock, LeapDayAndYearEnd) {
  pc98::DosServices dos(pc98::CivilTime{1992, 2, 28, 23, 59, 59, 50});
  pc98::CivilTime c = dos.clock_at(pc98::Time() + Duration::ms(500));
  EXPECT_EQ(c.month, 2);
  EXPECT_EQ(c.day, 29);
  EXPECT_EQ(c.hour, 0);
  EXPECT_EQ(c.weekday, 6);  // a Saturday
  // One hundredth more carries through every field, from the second up to the year.
  pc98::DosServices eve(pc98::CivilTime{1999, 12, 31, 23, 59, 59, 99});
  c = eve.clock_at(pc98::Time() + Duration::ms(10));
  EXPECT_EQ(c.year, 2000);
  EXPECT_EQ(c.month, 1);
  EXPECT_EQ(c.day, 1);
}

}  // namespace
