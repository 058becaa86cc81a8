// The text console and the beeper on the virtual machine: the bytes and registers
// each operation hands to the ports and services, and what the console shows.
#include "bradok/display/console.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc98/dosrt.hpp"
#include "support/vm.hpp"

namespace {

// Exercises the console and beeper calls from two sides. Some tests read the port trace, or point
// an interrupt vector at a recorder that keeps the registers of each call. Others leave the
// services in place and read the resulting tones, cursor, text cells or keys. Code under test runs
// inside the machine through run, while keys and hooks are set up before it. Each test has its own
// machine, but the recorded calls are global, so hook empties them first.
class ConsoleLayerTest : public ::testing::Test {
 protected:
  // ASSERT_EQ needs a void function and leaves only this helper when it fails, so the calling test
  // goes on to its own checks.
  void run(const std::function<void()>& fn) { ASSERT_EQ(vm.run(fn), 0); }
  testsupport::Vm vm;
};

// A service in place of INT n that records the registers it is called with.
std::vector<pc98::Cpu> calls;
void recorder() { calls.push_back(pc98::Machine::current()->cpu()); }
// Vector n lies at 0000:4n, offset word first and segment word second, so DCh occupies 0370h and
// 0372h. The hook replaces the service: output sent through it is recorded but does not reach the
// screen.
void hook(int n) {
  calls.clear();
  uint32_t at = code_address(recorder);
  pokew(0, static_cast<uint16_t>(4 * n), fp_off(at));
  pokew(0, static_cast<uint16_t>(4 * n + 2), fp_seg(at));
}

// ---- set_tone and beeper.

struct ToneCase {
  int16_t step;
  uint8_t low, high;
};
// The divisor halves every 12 steps: step 36 gives 1DD0h (7632) and step 48 gives 0EE8h (3816).
// Below step -1 it would pass 16 bits (about 68500 at -2), so FFFFh is expected. Fractions are cut
// off, which leaves 10 at step 150 and 0 at step 200.
const ToneCase kToneCases[] = {
    {-32768, 0xFF, 0xFF}, {-4, 0xFF, 0xFF}, {-3, 0xFF, 0xFF}, {-2, 0xFF, 0xFF},
    {-1, 0xB0, 0xFC},     {0, 0x82, 0xEE},  {1, 0x1F, 0xE1},  {36, 0xD0, 0x1D},
    {48, 0xE8, 0x0E},     {87, 0x91, 0x01}, {150, 0x0A, 0x00}, {200, 0x00, 0x00},
};

class SetToneTest : public ConsoleLayerTest, public ::testing::WithParamInterface<ToneCase> {};

TEST_P(SetToneTest, WritesTheDivisorLowByteThenHighByteToCounter1) {
  const ToneCase& c = GetParam();
  int16_t status = -1;
  run([&] { status = set_tone(c.step); });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(vm.writes(0x73), (std::vector<uint8_t>{c.low, c.high}));
  EXPECT_TRUE(vm.writes(0x77).empty());  // no control word: counter 1 is set up already
  // Counting the whole trace also rules out traffic on ports not named above.
  EXPECT_EQ(vm.trace().size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Steps, SetToneTest, ::testing::ValuesIn(kToneCases));

TEST_F(ConsoleLayerTest, ToneSoundsAtTheDivisorsPitchWhileTheBeeperIsOn) {
  vm.key_at(pc98::Duration::ms(10), pc98::keys::kSpace);  // something to wait for
  run([] {
    set_tone(36);
    beeper(1);
    // Sleeps until the key at 10 ms, which fixes the tone's length.
    halt();
    beeper(0);
  });
  std::vector<host::Tone> tones = vm.tones();
  ASSERT_EQ(tones.size(), 1u);
  EXPECT_NEAR(tones[0].hz, 1996800.0 / 7632, 1e-9);  // 261.64 Hz, middle C
  EXPECT_EQ(tones[0].length, pc98::Duration::ms(10));
  EXPECT_FALSE(vm.host.sounding());
}

struct BeeperCase {
  int16_t on;
  uint8_t port_value;
  bool sounding;
};
// Any nonzero value means on. 256 has a zero low byte, so it catches a test of that byte alone.
const BeeperCase kBeeperCases[] = {
    {1, 0x06, true}, {0, 0x07, false}, {-1, 0x06, true}, {256, 0x06, true}, {32767, 0x06, true},
};

TEST_F(ConsoleLayerTest, BeeperWrites06hOnAnd07hOffToPort37) {
  for (const BeeperCase& c : kBeeperCases) {
    SCOPED_TRACE(c.on);
    // The machine is shared by all cases, so earlier writes must be dropped before each one.
    vm.clear_trace();
    run([&] { beeper(c.on); });
    EXPECT_EQ(vm.writes(0x37), std::vector<uint8_t>{c.port_value});
    EXPECT_EQ(vm.machine.system_port().beeper_on(), c.sounding);
  }
}

TEST_F(ConsoleLayerTest, BeeperLeavesThePitchAlone) {
  run([] {
    set_tone(0);
    beeper(1);
    beeper(0);
  });
  EXPECT_EQ(vm.writes(0x73).size(), 2u);
  // 61058 is EE82h, the divisor of step 0, still loaded after the beeper went on and off.
  EXPECT_EQ(vm.machine.pit().counter(1).count, 61058u);
}

// ---- The INT DCh services.

TEST_F(ConsoleLayerTest, SetCursorAndClearTextPassTheirRegisters) {
  hook(0xDC);
  run([] {
    set_cursor(46, 18);
    set_cursor(0x0102, 0x0304);  // the low bytes
    clear_text();
  });
  ASSERT_EQ(calls.size(), 3u);
  // Columns are CL, AH, DL, DH. The cursor's column travels in DL and its row in DH, each cut to a
  // byte: 0102h becomes 02h.
  const uint8_t want[3][4] = {{0x10, 0x03, 46, 18}, {0x10, 0x03, 0x02, 0x04}, {0x10, 0x0A, 2, 0}};
  for (int i = 0; i < 2; i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(calls[i].r.h.cl, want[i][0]);
    EXPECT_EQ(calls[i].r.h.ah, want[i][1]);
    EXPECT_EQ(calls[i].r.h.dl, want[i][2]);
    EXPECT_EQ(calls[i].r.h.dh, want[i][3]);
  }
  EXPECT_EQ(calls[2].r.h.cl, 0x10);
  EXPECT_EQ(calls[2].r.h.ah, 0x0A);
  EXPECT_EQ(calls[2].r.h.dl, 2);
}

TEST_F(ConsoleLayerTest, CursorPositionsOfTheProgramReachTheScreen) {
  const int positions[][2] = {{20, 0}, {10, 4}, {2, 12}, {16, 14}, {32, 16}, {46, 18}, {24, 10}};
  for (const auto& p : positions) {
    // No hook here, so the call goes through to the machine's own service and moves the real
    // cursor.
    run([&] { set_cursor(static_cast<int16_t>(p[0]), static_cast<int16_t>(p[1])); });
    EXPECT_EQ(vm.machine.text().cursor_column(), p[0]);
    EXPECT_EQ(vm.machine.text().cursor_row(), p[1]);
  }
}

TEST_F(ConsoleLayerTest, ClearTextEmptiesTheTextScreenOnly) {
  run([] {
    set_cursor(10, 4);
    con_printf("ready");
    set_cursor(0, 20);
    con_printf("x");
    clear_text();
  });
  EXPECT_EQ(vm.row(4), "");
  EXPECT_EQ(vm.row(20), "");
  // The "x" left the cursor at column 1 of row 20. Clearing does not home it, so "y" lands after
  // one blank.
  run([] { con_printf("y"); });  // printing goes on where the cursor was left
  EXPECT_EQ(vm.row(20), " y");
}

// ---- Output and input through DOS.

TEST_F(ConsoleLayerTest, PrintfSendsEachByteThroughFunction06) {
  hook(0x21);
  int16_t n = -1;
  run([&] { n = con_printf("\x1b[32m%s%d\x8f\xac", "ab", 42); });
  const std::string want = "\x1b[32mab42\x8f\xac";
  // The result counts bytes sent, escape sequences included: 5 + 2 + 2 + 2 = 11.
  EXPECT_EQ(n, static_cast<int16_t>(want.size()));
  ASSERT_EQ(calls.size(), want.size());
  for (size_t i = 0; i < want.size(); i++) {
    EXPECT_EQ(calls[i].r.h.ah, 0x06) << i;
    // The cast matters for 8Fh and ACh, which are negative where char is signed and would not
    // equal DL.
    EXPECT_EQ(calls[i].r.h.dl, static_cast<uint8_t>(want[i])) << i;
  }
}

TEST_F(ConsoleLayerTest, PrintfOfALongTextLosesNothing) {
  hook(0x21);
  std::string text(1500, 'x');
  // A repeating alphabet instead of one letter makes a lost, doubled or swapped piece show up in
  // the comparison, not just in the length.
  for (size_t i = 0; i < text.size(); i++) text[i] = static_cast<char>('a' + i % 26);
  int16_t n = -1;
  run([&] { n = con_printf("%s|", text.c_str()); });
  EXPECT_EQ(n, 1501);
  ASSERT_EQ(calls.size(), 1501u);
  std::string got;
  for (const pc98::Cpu& c : calls) got.push_back(static_cast<char>(c.r.h.dl));
  EXPECT_EQ(got, text + "|");
}

TEST_F(ConsoleLayerTest, PrintfShowsTextWithTheConsolesColours) {
  int16_t n = -1;
  run([&] {
    set_cursor(10, 4);
    n = con_printf("\x1b[36m%s\x1b[4;36m%d\x1b[0;36m.", "abc", 7);
  });
  // 5 + 3 + 7 + 1 + 7 + 1 bytes, though only five characters are shown.
  EXPECT_EQ(n, 24);
  EXPECT_EQ(vm.row(4), "          abc7.");
  // Escape colour 36 is cyan, which is 5 in the machine's green-red-blue bit order.
  EXPECT_EQ(pc98::attr::colour_of(vm.cell(4, 10).attr), 5);
  // Column 13 holds the "7" printed under 4;36. The 0;36 that follows must drop the underline but
  // keep the colour.
  EXPECT_TRUE(vm.cell(4, 13).attr & pc98::attr::kUnderline);
  EXPECT_FALSE(vm.cell(4, 14).attr & pc98::attr::kUnderline);
  EXPECT_EQ(pc98::attr::colour_of(vm.cell(4, 14).attr), 5);
}

TEST_F(ConsoleLayerTest, PutcWritesOneByte) {
  hook(0x21);
  run([] { con_putc('_'); });
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].r.h.ah, 0x06);
  EXPECT_EQ(calls[0].r.h.dl, '_');
}

TEST_F(ConsoleLayerTest, KeyWaitingAndReadCharFollowTheKeyBuffer) {
  vm.key_at(pc98::Duration::ms(5), *pc98::keys::for_char('a'));
  vm.key_at(pc98::Duration::ms(6), pc98::keys::kNfer);  // no character: skipped
  vm.key_at(pc98::Duration::ms(7), *pc98::keys::for_char('b'));
  std::vector<int> got;
  run([&] {
    // Nothing has been pressed at time 0, so this returns 0 without waiting. The reads after it
    // block until 5 ms and 7 ms.
    got.push_back(con_key_waiting());
    got.push_back(con_read_char());
    got.push_back(con_read_char());
    got.push_back(con_key_waiting());
  });
  EXPECT_EQ(got, (std::vector<int>{0, 'a', 'b', 0}));
  // The second read slept through the NFER at 6 ms and ended exactly when "b" arrived.
  EXPECT_EQ(vm.now(), testsupport::at_ms(7));
}

TEST_F(ConsoleLayerTest, KeyWaitingSaysOneWhileACharacterWaits) {
  vm.key_at(pc98::Duration::ms(1), *pc98::keys::for_char('r'));
  std::vector<int> got;
  run([&] {
    halt();  // until the key is in the buffer
    got.push_back(con_key_waiting());
    got.push_back(con_key_waiting());  // asking takes nothing out
    got.push_back(con_read_char());
    got.push_back(con_key_waiting());
  });
  EXPECT_EQ(got, (std::vector<int>{1, 1, 'r', 0}));
}

}  // namespace
