// The console on the text screen: escape sequences, attributes, two-cell Shift-JIS
// characters, wrapping and scrolling, and INT DCh.
#include <gtest/gtest.h>

#include "support/vm.hpp"

namespace {

namespace attr = pc98::attr;
using pc98::TextCell;
using testsupport::sjis;
using testsupport::Vm;

// Bytes go straight into the console, and the tests then examine the screen's cells, its cursor
// and whole rows as text. Positions in escape sequences count from 1, while cells, rows and the
// cursor count from 0. Attribute and cursor carry over from one print to the next, so tests with
// several cases reset them. The last test reaches the console by INT DCh from inside a running
// program.
class ConsoleTest : public ::testing::Test {
 protected:
  void print(const std::string& bytes) {
    // The cast keeps bytes from 80h up positive where char is signed, as Shift-JIS lead bytes and
    // half-width katakana need.
    for (char c : bytes) vm.machine.console().write(static_cast<uint8_t>(c));
  }
  const pc98::TextScreen& screen() const { return vm.machine.text(); }
  Vm vm;
};

struct SgrCase {
  const char* seq;
  uint8_t attr;
};

// Codes 30 to 37 number red 1, green 2 and blue 4, while the screen uses blue 1, red 2 and green
// 4, so 31 becomes colour 2 and 33 becomes colour 6. Codes 40 and up appear as the colour with
// reverse. Codes 8 and 16 drop the visible bit, and a later colour code restores it.
TEST_F(ConsoleTest, SelectGraphicRenditionSetsTheAttribute) {
  static const SgrCase kCases[] = {
      {"\x1b[m", attr::kNormal},
      {"\x1b[0m", attr::kNormal},
      {"\x1b[30m", attr::colour(0) | attr::kVisible},
      {"\x1b[31m", attr::colour(2) | attr::kVisible},
      {"\x1b[32m", attr::colour(4) | attr::kVisible},
      {"\x1b[33m", attr::colour(6) | attr::kVisible},
      {"\x1b[34m", attr::colour(1) | attr::kVisible},
      {"\x1b[35m", attr::colour(3) | attr::kVisible},
      {"\x1b[36m", attr::colour(5) | attr::kVisible},
      {"\x1b[37m", attr::colour(7) | attr::kVisible},
      {"\x1b[4;36m", attr::colour(5) | attr::kVisible | attr::kUnderline},
      {"\x1b[7;18m", attr::colour(1) | attr::kVisible | attr::kReverse},
      {"\x1b[4;36m\x1b[7;18m\x1b[0;36m", attr::colour(5) | attr::kVisible},
      {"\x1b[5m", attr::kNormal | attr::kBlink},
      {"\x1b[7m", attr::kNormal | attr::kReverse},
      {"\x1b[8m", attr::colour(7)},
      {"\x1b[16m", attr::colour(7)},
      {"\x1b[16m\x1b[21m", attr::colour(6) | attr::kVisible},
      {"\x1b[17m", attr::colour(2) | attr::kVisible},
      {"\x1b[19m", attr::colour(3) | attr::kVisible},
      {"\x1b[20m", attr::colour(4) | attr::kVisible},
      {"\x1b[22m", attr::colour(5) | attr::kVisible},
      {"\x1b[23m", attr::colour(7) | attr::kVisible},
      {"\x1b[41m", attr::colour(2) | attr::kVisible | attr::kReverse},
      {"\x1b[44m", attr::colour(1) | attr::kVisible | attr::kReverse},
      {"\x1b[1;2;3;99m", attr::kNormal},  // unknown codes change nothing
  };
  for (const SgrCase& c : kCases) {
    print("\x1b[0m");
    print(c.seq);
    // Adding 1 skips the escape character, which would upset the terminal showing the message.
    EXPECT_EQ(vm.machine.console().attribute(), c.attr) << c.seq + 1;
  }
}

TEST_F(ConsoleTest, CharactersTakeTheCurrentAttribute) {
  print("\x1b[2;5H\x1b[7;18mNFER\x1b[0;36m'");
  EXPECT_EQ(screen().cell(1, 4), (TextCell{'N', attr::colour(1) | attr::kVisible | attr::kReverse}));
  EXPECT_EQ(screen().cell(1, 8), (TextCell{'\'', attr::colour(5) | attr::kVisible}));
  EXPECT_EQ(vm.row(1), "    NFER'");
}

TEST_F(ConsoleTest, InstructionLineAsThePersonSeesIt) {
  print("\x1b[7;11H");
  // Fourteen two-cell characters follow the ten blank columns, so 左 starts at 10 + 28 = 38. The
  // sequences between them take up no cells.
  print(sjis("の２つの数字の値を比較して、\x1b[4;36m左側が大きいときは'\x1b[7;18mNFER\x1b[0;36m'"));
  EXPECT_EQ(vm.row(6), "          の２つの数字の値を比較して、左側が大きいときは'NFER'");
  const TextCell& first = screen().cell(6, 10);
  EXPECT_EQ(first.part, TextCell::kLeftHalf);
  EXPECT_EQ(first.code, 0x82CC);  // の
  EXPECT_EQ(screen().cell(6, 11).part, TextCell::kRightHalf);
  EXPECT_EQ(screen().cell(6, 38).attr, attr::colour(5) | attr::kVisible | attr::kUnderline);  // 左
  EXPECT_EQ(screen().cell(6, 38).code, 0x8DB6);
}

TEST_F(ConsoleTest, ShiftJisTakesTwoCells) {
  print(sjis("A漢B"));
  EXPECT_EQ(screen().cell(0, 0).code, 'A');
  EXPECT_EQ(screen().cell(0, 1).part, TextCell::kLeftHalf);
  EXPECT_EQ(screen().cell(0, 2).part, TextCell::kRightHalf);
  EXPECT_EQ(screen().cell(0, 3).code, 'B');
  EXPECT_EQ(screen().cursor_column(), 4);
  // The text of a row gives a two-cell character once, so the string is shorter than the cursor's
  // column.
  EXPECT_EQ(vm.row(0), "A漢B");
}

// A character is never split over two lines: the last cell stays blank and both halves move to the
// next row.
TEST_F(ConsoleTest, TwoCellCharacterAtTheLastColumnGoesToTheNextLine) {
  print("\x1b[1;80H");
  print(sjis("漢"));
  EXPECT_EQ(screen().cell(0, 79).code, ' ');
  EXPECT_EQ(screen().cell(1, 0).part, TextCell::kLeftHalf);
  EXPECT_EQ(vm.row(1), "漢");
}

// Half a character cannot be shown, so its partner becomes a blank. After y, that blank is at the
// end of the row and does not appear in the row's text.
TEST_F(ConsoleTest, WritingOverHalfACharacterBlanksTheOtherHalf) {
  print(sjis("漢字"));
  print("\x1b[1;2Hx");  // over the right half of 漢
  EXPECT_EQ(vm.row(0), " x字");
  print("\x1b[1;3Hy");  // over the left half of 字
  EXPECT_EQ(vm.row(0), " xy");
}

TEST_F(ConsoleTest, WrapsAtColumnEightyAndScrollsAboveTheFunctionKeyRow) {
  print(std::string(81, 'x'));
  EXPECT_EQ(vm.row(0), std::string(80, 'x'));
  EXPECT_EQ(vm.row(1), "x");
  print("\x1b[2J");
  for (int i = 0; i < 26; ++i) print(std::string(1, static_cast<char>('a' + i)) + "\r\n");
  // 24 text rows: a..c scrolled away, z on row 22, the cursor on row 23.
  EXPECT_EQ(vm.row(0), "d");
  EXPECT_EQ(vm.row(22), "z");
  EXPECT_EQ(vm.row(23), "");
  // Scrolling stops at row 23 while the key row is shown, so row 24 keeps its reversed labels.
  EXPECT_EQ(screen().cell(24, 1).attr & attr::kReverse, attr::kReverse);  // the key row stays
}

TEST_F(ConsoleTest, FunctionKeyRowHiddenGivesTwentyFiveRows) {
  print("\x1b[>1h");
  EXPECT_FALSE(screen().function_keys_shown());
  EXPECT_EQ(screen().cell(24, 1), TextCell{});
  print("\x1b[25;1Hbottom");
  EXPECT_EQ(vm.row(24), "bottom");
  print("\x1b[>1l");
  EXPECT_TRUE(screen().function_keys_shown());
  EXPECT_EQ(screen().cell(24, 1).attr & attr::kReverse, attr::kReverse);
}

// All 25 rows scroll while the function-key row is hidden (the sanitizers' build
// catches an index past the last row here).
TEST_F(ConsoleTest, FunctionKeyRowHiddenScrollsAllTwentyFiveRows) {
  print("\x1b[>1h\x1b[2J");
  for (int i = 0; i < 26; ++i) print(std::string(1, static_cast<char>('a' + i)) + "\r\n");
  // Row 24 is reached after 24 line feeds, and the remaining two scroll a and b away.
  EXPECT_EQ(vm.row(0), "c");
  EXPECT_EQ(vm.row(23), "z");
  EXPECT_EQ(vm.row(24), "");
  EXPECT_EQ(screen().cursor_row(), 24);
}

// The h forms hide the key row and the cursor, and the l forms bring them back. Clearing with 2J
// also moves the cursor to the top left.
TEST_F(ConsoleTest, ModeStringsOfTheProgram) {
  print("abc\x1b[>1h\x1b[2J\x1b[>5h");
  EXPECT_FALSE(screen().function_keys_shown());
  EXPECT_FALSE(screen().cursor_visible());
  EXPECT_EQ(vm.row(0), "");
  EXPECT_EQ(screen().cursor_column(), 0);
  EXPECT_EQ(screen().cursor_row(), 0);
  print("\x1b[>1l\x1b[2J\x1b[>5l");
  EXPECT_TRUE(screen().function_keys_shown());
  EXPECT_TRUE(screen().cursor_visible());
}

TEST_F(ConsoleTest, CursorPlacementAndLineClearing) {
  print("\x1b[3;10Hhello world");
  EXPECT_EQ(vm.row(2), "         hello world");
  // Column 16 is the w, and clearing includes the cursor's own cell in both directions. K removes
  // "world"; 1K at column 12 removes "hel" and leaves "lo" in place.
  print("\x1b[3;16H\x1b[K");
  EXPECT_EQ(vm.row(2), "         hello");
  print("\x1b[3;12H\x1b[1K");
  EXPECT_EQ(vm.row(2), "            lo");
  print("\x1b[H");
  EXPECT_EQ(screen().cursor_row(), 0);
  EXPECT_EQ(screen().cursor_column(), 0);
  print("\x1b[99;99H");  // clamped to the screen
  // The lower limit is row 23, not 24, because the key row is shown.
  EXPECT_EQ(screen().cursor_row(), 23);
  EXPECT_EQ(screen().cursor_column(), 79);
}

TEST_F(ConsoleTest, ControlCharacters) {
  print("abc\rX\n");
  EXPECT_EQ(vm.row(0), "Xbc");
  EXPECT_EQ(screen().cursor_row(), 1);
  EXPECT_EQ(screen().cursor_column(), 1);  // LF keeps the column
  // The second backspace stops at column 0 or is spent reaching nothing further left; the tab then
  // moves from column 1 to column 8.
  print("\b\bq\tr");
  EXPECT_EQ(vm.row(1), "q       r");
}

TEST_F(ConsoleTest, UnknownSequencesShowNothing) {
  static const char* kCases[] = {
      "\x1b\x0f", "\x1b[99z", "\x1b)3", "\x1b(B", "\x1b[?25h", "\x1b[>9h", "\x1b[1;2;3;1;2;3;1;2;3;1;2;3;1;2;3;1;2;3;1;2m",
      "\x1b[99999999999m", "\x1b=", "\x1b[\x01", "\x07\x0e\x7f",
  };
  for (const char* c : kCases) {
    print("\x1b[2J\x1b[0m");
    print(c);
    EXPECT_EQ(vm.row(0), "") << c + 1;
    // Printing after each sequence proves that the parser has finished with it: a sequence still
    // open would swallow the o, and a moved cursor would shift the text.
    print("ok");
    EXPECT_EQ(vm.row(0), "ok") << c + 1;
  }
}

TEST_F(ConsoleTest, LeadByteWithoutTrailIsDropped) {
  // The escape byte cannot be a trail byte, so 88h is discarded alone and the sequence still takes
  // effect, turning B green.
  print("A\x88\x1b[32mB");
  EXPECT_EQ(vm.row(0), "AB");
  EXPECT_EQ(screen().cell(0, 1).attr, attr::colour(4) | attr::kVisible);
}

TEST_F(ConsoleTest, HalfWidthKatakanaTakesOneCell) {
  print("\xb1\xb2");
  EXPECT_EQ(vm.row(0), "ｱｲ");
  EXPECT_EQ(screen().cursor_column(), 2);
}

TEST_F(ConsoleTest, SecretCellsAreNotRead) {
  // The secret b still occupies its cell, so c stays in column 2 and the row reads a blank
  // between.
  print("a\x1b[16mb\x1b[0mc");
  EXPECT_EQ(vm.row(0), "a c");
}

// Raises INT DCh with the function in AH and its arguments in DL and DH. It must be called inside
// vm.run, and CL must be 10h for the console functions used here to act.
int dc(uint8_t ah, uint8_t dl, uint8_t dh = 0, uint8_t cl = 0x10) {
  REGS r{};
  r.h.ah = ah;
  r.h.cl = cl;
  r.h.dl = dl;
  r.h.dh = dh;
  return int86(0xDC, &r, &r);
}

TEST_F(ConsoleTest, ConsoleServiceMovesTheCursorAndClears) {
  vm.run([&] {
    // DL is the column and DH the row, both from 0, so this goes to row 16, column 32.
    dc(0x03, 32, 16);
    print("ready");
    // Had this call moved the cursor to the top left, the exclamation mark would not follow
    // "ready".
    dc(0x03, 0, 0, 0x11);  // another CL: nothing
    print("!");
  });
  EXPECT_EQ(vm.row(16), std::string(32, ' ') + "ready!");
  vm.run([] { dc(0x0A, 2); });
  EXPECT_EQ(vm.row(16), "");
  EXPECT_EQ(screen().cursor_row(), 16);  // the cursor stays
  EXPECT_TRUE(screen().function_keys_shown());
}

}  // namespace
