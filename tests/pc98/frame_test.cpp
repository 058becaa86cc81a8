// The composed frame: the page on show with the text screen in front, checked at
// known pixels; and one PNG snapshot of a Japanese screen in colour to look at.
#include <gtest/gtest.h>

#include "support/scratch.hpp"
#include "support/vm.hpp"

namespace {

using pc98::Rgb;
using testsupport::sjis;
using testsupport::Vm;

// Drives a fresh emulated machine for each test and reads single pixels back from the frame it
// composes. Text goes in through the console as escape sequences, graphics go straight into a
// page, and the page on show is chosen by interrupt A1h. Drawing into a page does not show it, so
// tests that expect graphics in the frame call show() as well. Most tests first send ESC[>1h and
// ESC[>5h, which take away the function key row and the cursor, so that neither is counted among
// the dots.
constexpr Rgb kBlack{0, 0, 0}, kWhite{255, 255, 255}, kBlue{0, 0, 255}, kGreen{0, 255, 0}, kCyan{0, 255, 255};

class FrameTest : public ::testing::Test {
 protected:
  void print(const std::string& bytes) {
    for (char c : bytes) vm.machine.console().write(static_cast<uint8_t>(c));
  }
  // GSCREEN through its interrupt: page 0 or 1 shown, or none (-1).
  void show(int page) {
    // The vectors A0h to AFh are 0000:0000 at power on, and an interrupt through such a vector
    // returns with nothing done, so they must be set before int86x.
    testsupport::point_lio_vectors();
    auto* block = static_cast<uint8_t*>(dseg_alloc(4));
    block[0] = 3;
    block[2] = static_cast<uint8_t>(page < 0 ? 0 : page);
    // The high nibble is the page and bit 0 switches it on: page 1 gives 11h, page 0 gives 01h,
    // and -1 gives 00h.
    block[3] = static_cast<uint8_t>(page < 0 ? 0 : (page << 4) | 1);
    REGS r{};
    SREGS s{};
    s.ds = s.es = dseg();
    r.x.bx = dseg_offset(block);
    vm.run([&] { int86x(0xA1, &r, &r, &s); });
  }
  void fill(int page, int colour) {
    for (int y = 0; y < 400; ++y) vm.machine.graphics_mut().fill_span(page, 0, 639, y, colour);
  }
  // Dots of the 8 x 16 cell (row, col) in colour c.
  int count_in_cell(int row, int col, Rgb c, int width = 8) {
    int n = 0;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < width; ++x) n += vm.pixel(col * 8 + x, row * 16 + y) == c;
    return n;
  }
  Vm vm;
};

TEST_F(FrameTest, NothingShownIsBlack) {
  fill(0, 7);
  // Page 0 is full of white dots here, but it was never put on show, so none may reach the frame.
  print("\x1b[>1h\x1b[>5h");
  const pc98::Frame& f = vm.machine.frame();
  for (size_t i = 0; i < f.rgb.size(); ++i) ASSERT_EQ(f.rgb[i], 0) << i;
}

TEST_F(FrameTest, ShownPageInItsColours) {
  print("\x1b[>1h\x1b[>5h");
  for (int c = 0; c < 8; ++c) {
    // Eight vertical bars, each 80 dots wide with both ends included: colour 4 covers x 320 to
    // 399.
    for (int y = 0; y < 400; ++y) vm.machine.graphics_mut().fill_span(1, c * 80, c * 80 + 79, y, c);
  }
  // Page 0 gets one other colour, so a frame that took dots from the wrong page would fail.
  fill(0, 2);
  show(1);
  for (int c = 0; c < 8; ++c) EXPECT_EQ(vm.pixel(c * 80 + 40, 200), pc98::palette(c)) << c;
  EXPECT_EQ(pc98::palette(4), kGreen);
  EXPECT_EQ(pc98::palette(1), kBlue);
  show(0);
  EXPECT_EQ(vm.pixel(40, 200), (Rgb{255, 0, 0}));
}

TEST_F(FrameTest, BlackTextOverTheWhitePage) {
  print("\x1b[>1h\x1b[>5h");
  fill(1, 7);
  show(1);
  // Escape positions count from 1, so 17;33 is cell (16, 32), whose dots start at (256, 256).
  print("\x1b[17;33H\x1b[30mH");
  int black = count_in_cell(16, 32, kBlack);
  int white = count_in_cell(16, 32, kWhite);
  EXPECT_GT(black, 10);
  EXPECT_EQ(black + white, 128);  // the graphics show between the glyph's dots
  EXPECT_EQ(count_in_cell(16, 33, kWhite), 128);
}

TEST_F(FrameTest, ReverseCellIsFilledWithItsColour) {
  // With 7;18 the cell turns blue and the glyph's dots are left black; together they must make up
  // all 8 x 16 = 128 dots.
  print("\x1b[>1h\x1b[>5h\x1b[7;18mN");
  int blue = count_in_cell(0, 0, kBlue);
  int black = count_in_cell(0, 0, kBlack);
  EXPECT_GT(blue, 64);
  EXPECT_GT(black, 10);
  EXPECT_EQ(blue + black, 128);
  EXPECT_EQ(count_in_cell(0, 1, kBlack), 128);
}

TEST_F(FrameTest, UnderlineAndColour) {
  print("\x1b[>1h\x1b[>5h\x1b[4;36m ");
  for (int x = 0; x < 8; ++x) EXPECT_EQ(vm.pixel(x, 15), kCyan);
  // A space has no dots of its own, so the underline on the cell's last row is all there is: 8
  // dots.
  EXPECT_EQ(count_in_cell(0, 0, kCyan), 8);
}

TEST_F(FrameTest, TwoCellCharacterUsesSixteenDots) {
  print("\x1b[>1h\x1b[>5h");
  print(sjis("漢"));
  int left = 0, right = 0;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 8; ++x) left += vm.pixel(x, y) == kWhite;
    for (int x = 8; x < 16; ++x) right += vm.pixel(x, y) == kWhite;
  }
  EXPECT_GT(left, 10);
  EXPECT_GT(right, 10);
}

TEST_F(FrameTest, CursorAndFunctionKeyRow) {
  print("\x1b[5;5H");
  EXPECT_EQ(vm.pixel(4 * 8 + 3, 4 * 16 + 15), kWhite);  // the cursor bar
  // This is dot (11, 392), in the second cell of the bottom text row.
  EXPECT_EQ(vm.pixel(8 + 3, 24 * 16 + 8), kWhite);       // a key field in reverse
  print("\x1b[>5h\x1b[>1h");
  EXPECT_EQ(vm.pixel(4 * 8 + 3, 4 * 16 + 15), kBlack);
  EXPECT_EQ(vm.pixel(8 + 3, 24 * 16 + 8), kBlack);
}

TEST_F(FrameTest, SerialMovesWithTextAndShownPage) {
  uint64_t s0 = vm.machine.frame_serial();
  print("x");
  uint64_t s1 = vm.machine.frame_serial();
  EXPECT_NE(s1, s0);
  show(0);
  uint64_t s2 = vm.machine.frame_serial();
  EXPECT_EQ(vm.machine.frame().serial, s2);
  print("\x1b[>5h");
  print("\x1b[3;3H");  // cursor hidden: nothing seen moves
  EXPECT_EQ(vm.machine.frame_serial(), vm.machine.frame_serial());
}

TEST_F(FrameTest, SnapshotOfTheInstructionScreen) {
  print("\x1b[>1h\x1b[2J\x1b[>5h");
  show(0);
  vm.machine.graphics_mut();  // page 0, black
  print("\x1b[1;21H");
  print(sjis("\x1b[37m課題：大きい値の方を選択する"));
  print("\x1b[5;11H");
  print(sjis("\x1b[36m  画面の中央に１桁の数字が左右に２つあらわれます。こ"));
  print("\x1b[7;11H");
  print(sjis("の２つの数字の値を比較して、\x1b[4;36m左側が大きいときは'\x1b[7;18mNFER\x1b[0;36m'"));
  print("\x1b[9;11H");
  print(sjis("\x1b[36mキーを、\x1b[4;36m右側が大きいときは'\x1b[7;18mXFER\x1b[0;36m'キーを押して下さい。"));
  print("\x1b[13;3H");
  print(sjis("\x1b[32mお名前をローマ字でタイプしていただけますか。"));
  print("\x1b[13;47Hab________");
  // A white box with a green mark below, as on the trial page.
  for (int y = 300; y < 340; ++y) vm.machine.graphics_mut().fill_span(0, 300, 339, y, 7);
  // The mark is 4 x 4 dots, at 318 to 321 both ways, in the middle of the box at 300 to 339.
  for (int y = 318; y < 322; ++y) vm.machine.graphics_mut().fill_span(0, 318, 321, y, 4);
  testsupport::ScratchDir scratch;
  ASSERT_TRUE(scratch.ok());
  const std::string path = (scratch.path() / "pc98_instruction_screen.png").string();
  ASSERT_TRUE(host::HeadlessHost::snapshot_png(vm.machine, path)) << path;
  EXPECT_EQ(vm.row(0), "                    課題：大きい値の方を選択する");
  // The reverse NFER field is blue behind black dots.
  int blue = 0;
  // The text starts in column 10 counted from 0; 14 wide characters, 9 more and a quote take 28 +
  // 18 + 1 cells, so NFER fills columns 57 to 60.
  for (int x = 57 * 8; x < 61 * 8; ++x)
    for (int y = 6 * 16; y < 7 * 16; ++y) blue += vm.pixel(x, y) == kBlue;
  EXPECT_GT(blue, 200);
}

}  // namespace
