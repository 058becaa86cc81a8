// The beeper: port 37h switches it, counter 1 gives its pitch; every change reaches
// the host as a tone with its start, length and frequency.
#include <gtest/gtest.h>

#include "support/vm.hpp"

namespace {

using pc98::Duration;
using testsupport::at_ms;
using testsupport::Vm;

void set_divisor(uint16_t d) {
  outp(0x73, static_cast<uint8_t>(d));
  outp(0x73, static_cast<uint8_t>(d >> 8));
}

TEST(SoundTest, TonesHaveStartLengthAndPitch) {
  Vm vm;
  vm.key_at(Duration::ms(100), pc98::keys::kSpace);
  vm.key_at(Duration::ms(130), pc98::keys::kSpace);
  vm.key_at(Duration::ms(200), pc98::keys::kSpace);
  vm.key_at(Duration::ms(250), pc98::keys::kSpace);
  vm.run([] {
    set_divisor(7632);  // while off: nothing heard
    halt();
    outp(0x37, 0x06);  // on at 100 ms
    halt();
    set_divisor(401);  // a new pitch at 130 ms
    halt();
    outp(0x37, 0x07);  // off at 200 ms
    halt();
  });
  auto tones = vm.tones();
  ASSERT_EQ(tones.size(), 2u);
  EXPECT_EQ(tones[0].start, at_ms(100));
  EXPECT_EQ(tones[0].length, Duration::ms(30));
  EXPECT_NEAR(tones[0].hz, 261.64, 0.01);
  EXPECT_EQ(tones[1].start, at_ms(130));
  EXPECT_EQ(tones[1].length, Duration::ms(70));
  EXPECT_NEAR(tones[1].hz, 4979.6, 0.1);
  EXPECT_FALSE(vm.host.sounding());
}

TEST(SoundTest, PowerOnPitchAndTheSlowerClock) {
  for (bool eight : {true, false}) {
    Vm vm(testsupport::test_config(eight));
    vm.run([] { outp(0x37, 0x06); });
    ASSERT_TRUE(vm.host.sounding());
    vm.run([] {
      set_divisor(61058);
      outp(0x37, 0x07);
    });
    auto tones = vm.host.tones();
    ASSERT_EQ(tones.size(), 0u);  // all at time 0: nothing heard for any length
    vm.key_at(Duration::ms(10), pc98::keys::kSpace);
    vm.run([] {
      outp(0x37, 0x06);
      halt();
      outp(0x37, 0x07);
    });
    ASSERT_EQ(vm.host.tones().size(), 1u);
    EXPECT_NEAR(vm.host.tones()[0].hz, (eight ? 1996800.0 : 2457600.0) / 61058, 1e-6);
  }
}

TEST(SoundTest, CountZeroIsTheLowestPitchAndAStoppedCounterIsSilent) {
  Vm vm;
  vm.key_at(Duration::ms(5), pc98::keys::kSpace);
  vm.key_at(Duration::ms(8), pc98::keys::kSpace);
  vm.key_at(Duration::ms(9), pc98::keys::kSpace);
  vm.run([] {
    set_divisor(0);
    outp(0x37, 0x06);
    halt();
    outp(0x77, 0x76);  // control word: counter 1 stops until its count is in
    halt();
    set_divisor(1000);
    halt();
  });
  auto tones = vm.tones();
  ASSERT_EQ(tones.size(), 2u);
  EXPECT_NEAR(tones[0].hz, 1996800.0 / 65536, 1e-9);
  EXPECT_EQ(tones[0].length, Duration::ms(5));
  EXPECT_EQ(tones[1].start, at_ms(8));
  EXPECT_NEAR(tones[1].hz, 1996.8, 1e-9);
}

TEST(SoundTest, BitSetResetTouchesOnlyItsBit) {
  Vm vm;
  vm.run([] {
    outp(0x37, 0x03);  // set bit 1
    outp(0x37, 0x06);  // clear bit 3: beeper on
    outp(0x37, 0x85);  // a mode word: ignored
  });
  EXPECT_EQ(vm.machine.system_port().port_c(), 0x02);
  EXPECT_TRUE(vm.machine.system_port().beeper_on());
  EXPECT_EQ(vm.writes(0x37), (std::vector<uint8_t>{0x03, 0x06, 0x85}));
}

TEST(PortTraceTest, RecordsEveryAccessWithItsTimeWhenOn) {
  Vm vm;
  vm.key_at(Duration::ms(3), pc98::keys::kSpace);
  vm.run([] {
    outp(0x68, 0x08);
    halt();
    (void)inp(0x02);
  });
  ASSERT_EQ(vm.trace().size(), 2u);
  EXPECT_EQ(vm.trace()[0], (pc98::PortAccess{at_ms(0), 0x68, 0x08, true}));
  EXPECT_EQ(vm.trace()[1], (pc98::PortAccess{at_ms(3), 0x02, 0xFD, false}));
  EXPECT_EQ(vm.machine.mode_flip_flop(), 0x08);
  vm.machine.set_port_trace(false);
  vm.run([] { outp(0x68, 0x08); });
  EXPECT_EQ(vm.trace().size(), 2u);
  EXPECT_EQ(vm.machine.port68_writes(), 2u);
}

}  // namespace
