// The LIO ROM: its entry table, each function's effect on the two pages, and the
// status of a block it cannot carry out (which then changes nothing).
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "support/vm.hpp"

namespace {

using pc98::Graphics;
using pc98::LioRom;
using testsupport::Vm;

// Calls the LIO functions as a program would: a parameter block is filled in the data segment, the
// interrupt is raised with DS:BX on it, and the status comes back in AH. The helpers of the
// fixture build the block for each function, and the tests then look at the dots, the plane bytes,
// the shown page or raw memory. Drawing goes to the active page, which GSCREEN sets separately
// from the page on show, so many tests draw on a page that is not visible. Tests of refused blocks
// compare the page or memory before and after, since a non-zero status must leave both unchanged.
constexpr uint8_t GINIT = 0xA0, GSCREEN = 0xA1, GCLS = 0xA5, GLINE = 0xA7, GCIRCLE = 0xA8, GGET = 0xAB,
                  GPUT1 = 0xAC;

class LioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The LIO vectors are empty at power on, so without this call the interrupts would return
    // without reaching the ROM.
    testsupport::point_lio_vectors();
    block = static_cast<uint8_t*>(dseg_alloc(32));
    buffer = static_cast<uint8_t*>(dseg_alloc(4096));
  }

  // Words are stored low byte first. Negative values keep their 16-bit pattern: -1 is stored as FF
  // FF.
  void w(int off, int v) {
    block[off] = static_cast<uint8_t>(v);
    block[off + 1] = static_cast<uint8_t>(v >> 8);
  }
  void b(int off, int v) { block[off] = static_cast<uint8_t>(v); }
  // A far pointer is the offset word followed by the segment word. The segment is the data
  // segment, so p must come from dseg_alloc.
  void far(int off, const void* p) {
    w(off, dseg_offset(p));
    w(off + 2, dseg());
  }
  int call(uint8_t n) {
    REGS r{};
    SREGS s{};
    s.ds = s.es = dseg();
    r.x.bx = dseg_offset(block);
    // The -1 stays if the run ends before the interrupt returns, and so cannot be taken for the
    // success status 0.
    int status = -1;
    vm.run([&] {
      int86x(n, &r, &r, &s);
      status = r.h.ah;
    });
    return status;
  }
  int screen(int mode, int sw, int page, int disp) {
    b(0, mode), b(1, sw), b(2, page), b(3, disp);
    return call(GSCREEN);
  }
  int line(int x1, int y1, int x2, int y2, int palette, int code) {
    // Clearing the whole block also clears byte 10, which turns on the line style; a value left by
    // an earlier call would change the line.
    std::memset(block, 0, 32);
    w(0, x1), w(2, y1), w(4, x2), w(6, y2), b(8, palette), b(9, code);
    return call(GLINE);
  }
  // The paint byte decides between outline and disc: 0 draws the outline only, FFh fills it.
  int circle(int cx, int cy, int rx, int ry, int palette, int paint) {
    std::memset(block, 0, 32);
    w(0, cx), w(2, cy), w(4, rx), w(6, ry), b(8, palette), b(9, 0x20), b(18, paint);
    return call(GCIRCLE);
  }
  int get(int x1, int y1, int x2, int y2, const void* buf, int length) {
    w(0, x1), w(2, y1), w(4, x2), w(6, y2), far(8, buf), w(12, length);
    return call(GGET);
  }
  // No width or height is passed, because the image in the buffer carries both in its first four
  // bytes.
  int put(int x, int y, const void* buf, int length, int mode = 0, int colour_switch = 0) {
    w(0, x), w(2, y), far(4, buf), w(8, length), b(10, mode), b(11, colour_switch), b(12, 0), b(13, 0);
    return call(GPUT1);
  }
  // Copies all three planes in one piece, counting on them lying one after another from plane 0.
  // The copy is what later comparisons are made against.
  std::vector<uint8_t> page_bytes(int page) const {
    const uint8_t* p = vm.machine.graphics().plane(page, 0);
    return std::vector<uint8_t>(p, p + Graphics::kPlanes * Graphics::kPlaneBytes);
  }
  // Looks at the whole page and not just the drawn area, so an exact count also rules out stray
  // dots elsewhere.
  int count_colour(int page, int colour) const {
    int n = 0;
    for (int y = 0; y < 400; ++y)
      for (int x = 0; x < 640; ++x) n += vm.dot(page, x, y) == colour;
    return n;
  }

  Vm vm;
  uint8_t* block = nullptr;
  uint8_t* buffer = nullptr;
};

TEST_F(LioTest, EntryTableGivesEveryFunctionItsEntry) {
  for (int k = 0; k < 16; ++k) {
    // Entries are four bytes apart, so function A0h + k has its offset word at kTable + 4 * k.
    EXPECT_EQ(peekw(pc98::layout::kLioSegment, static_cast<uint16_t>(LioRom::kTable + 4 * k)), LioRom::entry_offset(k));
  }
  EXPECT_EQ(call(GCLS), 0);
  ASSERT_EQ(screen(3, 0, 1, 0x11), 0);
  EXPECT_EQ(call(GINIT), 0);  // page 0 active again; what is shown stays
  EXPECT_EQ(vm.machine.lio().active_page(), 0);
  EXPECT_EQ(vm.machine.shown_page(), 1);
  EXPECT_EQ(call(0xA2), LioRom::kUnsupported);
  EXPECT_EQ(call(0xAF), LioRom::kUnsupported);
}

struct ScreenCase {
  int mode, page, disp;
  // Only zero against non-zero is compared; the exact error value is left open.
  int status;  // 0 or non-zero
  int shown;   // afterwards (starting from page 0 shown)
};

TEST_F(LioTest, ScreenSelectsActivePageAndWhatIsShown) {
  // The last byte holds the shown page in its high nibble and 1 in its low nibble for on: 11h
  // shows page 1, 10h shows nothing, while 21h and 03h are refused.
  static const ScreenCase kCases[] = {
      {3, 0, 0x01, 0, 0},   {3, 1, 0x11, 0, 1},  {3, 0, 0x00, 0, -1}, {3, 1, 0x10, 0, -1},
      {0, 0, 0x11, 1, 0},   {4, 0, 0x11, 1, 0},  {3, 2, 0x11, 1, 0},  {3, 0, 0x21, 1, 0},
      {3, 0, 0x03, 1, 0},   {255, 255, 255, 1, 0},
  };
  for (const ScreenCase& c : kCases) {
    // Each case starts again from page 0 shown, so the 0 expected after a refused call means that
    // the display was left as it was.
    ASSERT_EQ(screen(3, 0, 0, 0x01), 0);
    int status = screen(c.mode, 0, c.page, c.disp);
    EXPECT_EQ(status != 0, c.status != 0) << c.mode << " " << c.page << " " << c.disp;
    EXPECT_EQ(vm.machine.shown_page(), c.shown) << c.mode << " " << c.page << " " << c.disp;
    if (c.status == 0) {
      EXPECT_EQ(vm.machine.lio().active_page(), c.page);
    }
  }
}

TEST_F(LioTest, ScreenPresentsOnlyWhenWhatIsShownChanges) {
  // Nothing was on show before this call and nothing is after it, so it adds no presentation; of
  // the four calls only the second and fourth do.
  screen(3, 0, 1, 0x00);
  screen(3, 0, 0, 0x11);  // page 1 comes into view
  screen(3, 0, 1, 0x11);  // only the active page changes
  screen(3, 0, 0, 0x01);  // page 0
  const auto& p = vm.presentations();
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[0].shown_page, 1);
  EXPECT_EQ(p[1].shown_page, 0);
}

TEST_F(LioTest, ClearClearsTheActivePageOnly) {
  // With 00h neither page is shown, yet drawing still works, because it depends on the active page
  // alone.
  screen(3, 0, 0, 0x00);
  line(0, 0, 639, 399, 7, 2);
  screen(3, 0, 1, 0x00);
  line(0, 0, 639, 399, 7, 2);
  EXPECT_EQ(call(GCLS), 0);
  EXPECT_EQ(count_colour(1, 0), 640 * 400);
  EXPECT_EQ(count_colour(0, 7), 640 * 400);
}

TEST_F(LioTest, FilledBoxCoversExactlyItsRectangle) {
  screen(3, 0, 1, 0x00);
  // Both corners belong to the box: 317 to 321 and 197 to 201 are five dots each way, 25 in all.
  EXPECT_EQ(line(317, 197, 321, 201, 7, 2), 0);
  EXPECT_EQ(count_colour(1, 7), 25);
  // The loop goes one dot beyond the box on each side, so an edge that is off by one is reported
  // with its position.
  for (int y = 196; y <= 202; ++y) {
    for (int x = 316; x <= 322; ++x) {
      bool inside = x >= 317 && x <= 321 && y >= 197 && y <= 201;
      EXPECT_EQ(vm.dot(1, x, y), inside ? 7 : 0) << x << "," << y;
    }
  }
  EXPECT_EQ(count_colour(0, 0), 640 * 400);  // the other page untouched
}

TEST_F(LioTest, BoxCornersGivenInAnyOrderAndOutline) {
  EXPECT_EQ(line(20, 30, 10, 25, 2, 2), 0);  // filled, corners swapped
  // From 10 to 20 is 11 dots and from 25 to 30 is 6, so 66 dots are filled.
  EXPECT_EQ(count_colour(0, 2), 11 * 6);
  call(GCLS);
  EXPECT_EQ(line(10, 10, 14, 13, 5, 1), 0);  // outline
  // The box is 5 wide and 4 high: two full rows of 5, plus 2 dots on each of the two rows between,
  // make 14.
  EXPECT_EQ(count_colour(0, 5), 2 * 5 + 2 * 2);
  EXPECT_EQ(vm.dot(0, 12, 11), 0);
  EXPECT_EQ(vm.dot(0, 14, 13), 5);
  call(GCLS);
  EXPECT_EQ(line(0, 0, 3, 3, 4, 0), 0);  // a line
  EXPECT_EQ(count_colour(0, 4), 4);
  EXPECT_EQ(vm.dot(0, 2, 2), 4);
}

TEST_F(LioTest, LineStyleDrawsTheDotsOfItsSetBits) {
  std::memset(block, 0, 32);
  // F0F0h is used from its top bit down: dots 0 to 3 are drawn, 4 to 7 are left out, and the same
  // again for 8 to 15. Eight of the 16 dots are set.
  w(0, 0), w(2, 0), w(4, 15), w(6, 0), b(8, 7), b(9, 0), b(10, 1), w(11, 0xF0F0);
  EXPECT_EQ(call(GLINE), 0);
  EXPECT_EQ(count_colour(0, 7), 8);
  EXPECT_EQ(vm.dot(0, 0, 0), 7);
  EXPECT_EQ(vm.dot(0, 4, 0), 0);
}

struct BadLine {
  int x1, y1, x2, y2, palette, code;
};

TEST_F(LioTest, LineRejectsWhatItCannotDrawAndDrawsNothing) {
  // The first cases are one step past the page (640, 400) or below 0; the others have palette 8,
  // code 3 and the two ends of the signed 16-bit range.
  static const BadLine kCases[] = {
      {0, 0, 640, 399, 7, 2}, {0, 0, 639, 400, 7, 2}, {-1, 0, 10, 10, 7, 2}, {0, -5, 10, 10, 7, 0},
      {0, 0, 10, 10, 8, 2},   {0, 0, 10, 10, 7, 3},   {32767, 0, 0, 0, 7, 1}, {0, 0, -32768, 0, 7, 0},
  };
  auto before = page_bytes(0);
  for (const BadLine& c : kCases) {
    EXPECT_NE(line(c.x1, c.y1, c.x2, c.y2, c.palette, c.code), 0) << c.x1 << " " << c.y1 << " " << c.x2;
  }
  EXPECT_EQ(page_bytes(0), before);
}

TEST_F(LioTest, CircleOfRadiusTwoMarksTheCentre) {
  screen(3, 0, 1, 0x00);
  line(317, 197, 321, 201, 7, 2);
  // The disc fits exactly in the 5 x 5 white box, so 25 dots less the 4 corners leave 21 green.
  EXPECT_EQ(circle(319, 199, 2, 2, 4, 0xFF), 0);
  int green = 0, white = 0;
  for (int y = 197; y <= 201; ++y) {
    for (int x = 317; x <= 321; ++x) {
      green += vm.dot(1, x, y) == 4;
      white += vm.dot(1, x, y) == 7;
    }
  }
  EXPECT_EQ(green, 21);
  EXPECT_EQ(white, 4);  // the corners
  EXPECT_EQ(count_colour(1, 4), 21);  // nothing outside the square
  for (auto [x, y] : {std::pair{319, 199}, {317, 199}, {321, 199}, {319, 197}, {319, 201}}) {
    EXPECT_EQ(vm.dot(1, x, y), 4) << x << "," << y;
  }
  EXPECT_EQ(vm.dot(1, 317, 197), 7);
}

TEST_F(LioTest, CircleOutlineWithoutPaint) {
  EXPECT_EQ(circle(100, 100, 10, 6, 6, 0), 0);
  // The outline must reach the centre plus and minus the radius, x 90 and 110, y 94 and 106, and
  // not one dot further.
  EXPECT_EQ(vm.dot(0, 110, 100), 6);
  EXPECT_EQ(vm.dot(0, 90, 100), 6);
  EXPECT_EQ(vm.dot(0, 100, 106), 6);
  EXPECT_EQ(vm.dot(0, 100, 94), 6);
  EXPECT_EQ(vm.dot(0, 100, 100), 0);
  EXPECT_EQ(vm.dot(0, 111, 100), 0);
  EXPECT_EQ(vm.dot(0, 100, 107), 0);
}

TEST_F(LioTest, CircleRejectsOffPageAndNegativeRadii) {
  auto before = page_bytes(0);
  // 1 - 2 is -1, left of the page; in the next two cases 638 + 2 is 640 and 398 + 2 is 400, each
  // one past the last dot.
  EXPECT_NE(circle(1, 100, 2, 2, 4, 0xFF), 0);
  EXPECT_NE(circle(638, 100, 2, 2, 4, 0xFF), 0);
  EXPECT_NE(circle(100, 398, 2, 2, 4, 0xFF), 0);
  EXPECT_NE(circle(100, 100, -1, 2, 4, 0xFF), 0);
  EXPECT_NE(circle(100, 100, 2, 2, 9, 0xFF), 0);
  // 100 + 32767 no longer fits a signed 16-bit number, so this checks that a huge radius is
  // refused as well.
  EXPECT_NE(circle(100, 100, 32767, 32767, 4, 0xFF), 0);
  EXPECT_EQ(page_bytes(0), before);
}

TEST_F(LioTest, GetWritesTheImageFormat) {
  screen(3, 0, 1, 0x00);
  line(317, 197, 321, 201, 7, 2);
  std::memset(buffer, 0xEE, 64);
  // A 5 x 5 image needs 4 + 3 * 5 = 19 bytes. The buffer is declared one byte longer, and that
  // last byte must keep its EEh.
  EXPECT_EQ(get(317, 197, 321, 201, buffer, 20), 0);
  // Width 5 and height 5 as words, then 15 rows of F8h: five dots from the top bit down and three
  // clear padding bits.
  const uint8_t expected[19] = {5, 0, 5, 0, 0xF8, 0xF8, 0xF8, 0xF8, 0xF8, 0xF8, 0xF8,
                                0xF8, 0xF8, 0xF8, 0xF8, 0xF8, 0xF8, 0xF8, 0xF8};
  EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 19), std::vector<uint8_t>(expected, expected + 19));
  EXPECT_EQ(buffer[19], 0xEE);
}

TEST_F(LioTest, GetPlanesAreBlueRedGreen) {
  line(8, 0, 15, 0, 1, 2);  // blue
  line(8, 1, 15, 1, 2, 2);  // red
  line(8, 2, 15, 2, 4, 2);  // green
  EXPECT_EQ(get(8, 0, 15, 2, buffer, 100), 0);
  // Each plane has 3 rows of one byte. Blue is on row 0, red on row 1 and green on row 2, so the
  // FFh bytes lie at 4, 8 and 12.
  const uint8_t expected[13] = {8, 0, 3, 0, 0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0xFF};
  EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 13), std::vector<uint8_t>(expected, expected + 13));
}

struct BadGet {
  int x1, y1, x2, y2, length;
};

TEST_F(LioTest, GetRejectsAndWritesNothing) {
  // 18 is one byte short of the 19 needed. Swapped corners are an error here, though GLINE accepts
  // them. The full page needs 96004 bytes, more than a 16-bit length can state.
  static const BadGet kCases[] = {
      {317, 197, 321, 201, 18}, {0, 0, 640, 10, 4000}, {0, 0, 10, 400, 4000}, {-1, 0, 5, 5, 4000},
      {10, 0, 5, 5, 4000},      {0, 10, 5, 5, 4000},   {0, 0, 639, 399, 65535},
  };
  std::memset(buffer, 0xEE, 4096);
  for (const BadGet& c : kCases) {
    EXPECT_NE(get(c.x1, c.y1, c.x2, c.y2, buffer, c.length), 0) << c.x1 << " " << c.x2 << " " << c.length;
  }
  for (int i = 0; i < 4096; ++i) ASSERT_EQ(buffer[i], 0xEE) << i;
}

TEST_F(LioTest, GetNeverWritesPastTheEndOfMemory) {
  const uint8_t* mem = vm.machine.memory().data();
  std::vector<uint8_t> head(mem, mem + 32), tail(mem + 0xFFFE0, mem + 0x100000);
  line(0, 0, 7, 7, 7, 2);
  // F000:FFF0 is linear FFFF0h, so only 16 of the 28 bytes fit below 1 MB. The first and last 32
  // bytes of memory are compared, to catch a write that wraps round to address 0 too.
  w(0, 0), w(2, 0), w(4, 7), w(6, 7), w(8, 0xFFF0), w(10, 0xF000), w(12, 100);  // 28 bytes at F000:FFF0
  EXPECT_NE(call(GGET), 0);
  EXPECT_EQ(std::vector<uint8_t>(mem, mem + 32), head);
  EXPECT_EQ(std::vector<uint8_t>(mem + 0xFFFE0, mem + 0x100000), tail);
}

TEST_F(LioTest, PutReplacesEveryDotOfItsArea) {
  // Image A: a filled 16 x 4 white box; image B: one red dot at its top left.
  line(0, 0, 15, 3, 7, 2);
  get(0, 0, 15, 3, buffer, 200);
  call(GCLS);
  line(0, 0, 0, 0, 2, 0);
  get(0, 0, 15, 3, buffer + 256, 200);
  call(GCLS);
  EXPECT_EQ(put(243, 165, buffer, 200), 0);
  EXPECT_EQ(count_colour(0, 7), 64);
  // The second image is black except for one dot. Its black dots must overwrite the 64 white ones,
  // which shows that mode 0 does not treat colour 0 as transparent.
  EXPECT_EQ(put(243, 165, buffer + 256, 200), 0);
  EXPECT_EQ(count_colour(0, 7), 0);
  EXPECT_EQ(count_colour(0, 2), 1);
  EXPECT_EQ(vm.dot(0, 243, 165), 2);
}

TEST_F(LioTest, GetThenPutAtAnyAlignmentGivesTheSameDots) {
  std::mt19937 rng(7);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 40; ++x) vm.machine.graphics_mut().set_dot(0, x, y, static_cast<int>(rng() % 8));
  ASSERT_EQ(get(3, 2, 29, 13, buffer, 2000), 0);  // 27 x 12 from an odd x
  int top = 100;
  for (int x : {100, 101, 103, 107, 612}) {
    // The copies are 12 rows high and placed 20 rows apart, so none touches another or the source
    // at rows 2 to 13.
    top += 20;
    ASSERT_EQ(put(x, top, buffer, 2000), 0) << x;
    for (int y = 0; y < 12; ++y)
      for (int dx = 0; dx < 27; ++dx) ASSERT_EQ(vm.dot(0, x + dx, top + y), vm.dot(0, 3 + dx, 2 + y)) << x;
    EXPECT_EQ(vm.dot(0, x - 1, top), 0);
    if (x + 27 < 640) {
      EXPECT_EQ(vm.dot(0, x + 27, top), 0);
    }
    // The second image goes to the upper half of the buffer, clear of the first, which takes only
    // 4 + 3 * 12 * 4 = 148 bytes.
    ASSERT_EQ(get(x, top, x + 26, top + 11, buffer + 2048, 2000), 0);
    EXPECT_EQ(std::memcmp(buffer, buffer + 2048, 4 + 3 * 12 * 4), 0) << x;
  }
}

TEST_F(LioTest, GetReadsEveryDotAtEveryAlignmentAndAtTheRightEdge) {
  std::mt19937 rng(5);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 640; ++x) vm.machine.graphics_mut().set_dot(0, x, y, static_cast<int>(rng() % 8));
  for (int width : {9, 57, 63, 64}) {
    // Starts 0 to 7 cover each position within a byte; 640 - width ends on the last dot of the row
    // and 639 - width one dot before it.
    std::vector<int> xs = {0, 1, 2, 3, 4, 5, 6, 7, 640 - width, 639 - width};
    for (int x : xs) {
      const int h = 4, row_bytes = (width + 7) / 8;
      ASSERT_EQ(get(x, 0, x + width - 1, h - 1, buffer, 2000), 0);
      for (int plane = 0; plane < 3; ++plane)
        for (int r = 0; r < h; ++r)
          for (int c = 0; c < row_bytes * 8; ++c) {
            // Rows are stored plane after plane and dots from bit 7 down. At width 9 a row takes 2
            // bytes, so dot 8 is bit 7 of the second byte.
            const int bit = buffer[4 + (plane * h + r) * row_bytes + c / 8] >> (7 - c % 8) & 1;
            const int want = c < width ? vm.dot(0, x + c, r) >> plane & 1 : 0;  // padding clear
            ASSERT_EQ(bit, want) << "width " << width << " x " << x << " plane " << plane << " dot " << c << "," << r;
          }
    }
  }
}

TEST_F(LioTest, PutModesCombineWithThePage) {
  line(0, 0, 7, 0, 5, 2);  // cyan = B + G
  get(0, 0, 7, 0, buffer, 100);
  struct Case {
    int mode, before, after;
  };
  // The image is colour 5 (101): mode 0 copies it, 1 inverts it to 2, 2 ORs it with 2 to 7, 3 ANDs
  // it with 7 to 5, and 4 XORs it with 7 to 2.
  static const Case kCases[] = {{0, 2, 5}, {1, 2, 2}, {2, 2, 7}, {3, 7, 5}, {4, 7, 2}};
  for (const Case& c : kCases) {
    line(100, 0, 107, 0, c.before, 2);
    EXPECT_EQ(put(100, 0, buffer, 100, c.mode), 0);
    EXPECT_EQ(vm.dot(0, 103, 0), c.after) << c.mode;
  }
}

// Every put mode at every alignment, for widths inside one byte, across two and across
// many: each dot of the image's area is the mode's combination of the page's dot and
// the image's, bit by bit of the colour, and no dot beside the area changes.
TEST_F(LioTest, PutModesAtEveryAlignmentChangeTheirAreaDotByDot) {
  std::mt19937 rng(11);
  for (int mode = 0; mode <= 4; ++mode) {
    for (int width : {1, 5, 8, 9, 16, 27, 57, 63, 64}) {
      for (int x = 200; x < 208; ++x) {
        const int h = 3, y = 50;
        std::vector<uint8_t> image(4 + 3 * h * ((width + 7) / 8));
        image[0] = static_cast<uint8_t>(width), image[2] = h;
        // The padding bits are random too, so a put that drew them would change dots to the right
        // of the image.
        for (size_t i = 4; i < image.size(); ++i) image[i] = static_cast<uint8_t>(rng());
        // The window runs from x - 8 to x + 71 and one row above and below, so even the 64-dot
        // image has 8 checked dots on either side.
        int before[h + 2][80];
        for (int r = 0; r < h + 2; ++r)
          for (int c = 0; c < 80; ++c) {
            before[r][c] = static_cast<int>(rng() % 8);
            vm.machine.graphics_mut().set_dot(0, x - 8 + c, y - 1 + r, before[r][c]);
          }
        std::memcpy(buffer, image.data(), image.size());  // where the machine can reach it
        ASSERT_EQ(put(x, y, buffer, static_cast<int>(image.size()), mode), 0);
        const int row_bytes = (width + 7) / 8;
        for (int r = 0; r < h + 2; ++r) {
          for (int c = 0; c < 80; ++c) {
            const int dx = c - 8, dy = r - 1;
            int want = before[r][c];
            if (dx >= 0 && dx < width && dy >= 0 && dy < h) {
              int v = 0;  // the image's colour: B, R, G planes give bits 0, 1, 2
              for (int plane = 0; plane < 3; ++plane) {
                const uint8_t byte = image[4 + (plane * h + dy) * row_bytes + dx / 8];
                v |= (byte >> (7 - dx % 8) & 1) << plane;
              }
              const int d = before[r][c];
              want = mode == 0 ? v : mode == 1 ? (~v & 7) : mode == 2 ? (d | v) : mode == 3 ? (d & v) : (d ^ v);
            }
            ASSERT_EQ(vm.dot(0, x - 8 + c, y - 1 + r), want)
                << "mode " << mode << " width " << width << " x " << x << " dot " << dx << "," << dy;
          }
        }
      }
    }
  }
}

TEST_F(LioTest, PutOfAnEmptyImageDrawsNothing) {
  std::memset(buffer, 0, 1541);
  auto before = page_bytes(0);
  // All zero bytes give a width and height of 0. Such an image is accepted with status 0 and draws
  // nothing.
  EXPECT_EQ(put(327, 165, buffer, 1541), 0);
  EXPECT_EQ(page_bytes(0), before);
}

struct BadPut {
  int x, y, length, mode, colour_switch;
};

TEST_F(LioTest, PutRejectsAndDrawsNothing) {
  line(0, 0, 63, 63, 7, 2);
  get(0, 0, 63, 63, buffer, 1541);  // 1540 bytes
  call(GCLS);
  // The 64 x 64 image needs 1540 bytes, so 1539 is one short; x 577 and y 337 would each end one
  // dot off the page, and 3 bytes do not even hold the header.
  static const BadPut kCases[] = {
      {243, 165, 1539, 0, 0}, {577, 0, 1541, 0, 0}, {0, 337, 1541, 0, 0}, {-1, 0, 1541, 0, 0},
      {0, 0, 1541, 5, 0},     {0, 0, 1541, 0, 1},   {0, 0, 3, 0, 0},
  };
  auto before = page_bytes(0);
  for (const BadPut& c : kCases) EXPECT_NE(put(c.x, c.y, buffer, c.length, c.mode, c.colour_switch), 0) << c.x;
  EXPECT_EQ(page_bytes(0), before);
  // 576 + 63 is 639 and 336 + 63 is 399, the last column and row, and the length is exactly the
  // 1540 bytes needed.
  EXPECT_EQ(put(576, 336, buffer, 1540), 0);  // the last place it fits
}

TEST_F(LioTest, DrawingTheShownPageMovesTheFrameSerialAndTheHiddenPageDoesNot) {
  screen(3, 0, 0, 0x11);  // page 1 shown, page 0 active
  uint64_t s = vm.machine.frame_serial();
  line(0, 0, 10, 10, 7, 2);
  EXPECT_EQ(vm.machine.frame_serial(), s);
  screen(3, 0, 1, 0x11);
  line(0, 0, 10, 10, 7, 2);
  EXPECT_NE(vm.machine.frame_serial(), s);
}

// Random blocks: whatever they hold, GGET writes only inside its buffer and
// nothing else writes memory at all.
TEST_F(LioTest, RandomBlocksWriteOnlyInsideTheirBuffer) {
  std::mt19937 rng(12345);
  const uint8_t* mem = vm.machine.memory().data();
  std::vector<uint8_t> before(mem, mem + pc98::Memory::kSize);
  uint32_t block_lin = pc98::Memory::linear(dseg(), dseg_offset(block));
  uint32_t buf_lin = pc98::Memory::linear(dseg(), dseg_offset(buffer));
  // The check below allows one single range from the block to the end of the buffer, which only
  // holds if the block lies first.
  ASSERT_LT(block_lin, buf_lin);
  for (int i = 0; i < 2000; ++i) {
    uint8_t fn = static_cast<uint8_t>(0xA0 + rng() % 16);
    for (int k = 0; k < 32; ++k) block[k] = static_cast<uint8_t>(rng());
    // Values run from -30 to 669, so some lie off the page on either side and many lie on it.
    auto coord = [&] { return static_cast<int>(rng() % 700) - 30; };
    if (rng() % 2) w(0, coord()), w(2, coord()), w(4, coord()), w(6, coord());  // plausible now and then
    if (fn == GGET) far(8, buffer), w(12, static_cast<int>(rng() % 4096));
    if (fn == GPUT1) far(4, buffer), w(8, static_cast<int>(rng() % 4096));
    if (fn == GSCREEN && rng() % 2) b(0, 3);
    // The length is read back from the block before the call. For the other functions it is 0, so
    // the allowed range ends where the buffer begins.
    uint32_t length = fn == GGET ? static_cast<uint32_t>(block[12] | block[13] << 8) : 0;
    call(fn);
    // Allowed: the block and, for GGET, its buffer (they lie one after the other).
    uint32_t lo = block_lin, hi = buf_lin + length;
    ASSERT_EQ(std::memcmp(mem, before.data(), lo), 0) << "function " << int(fn) << " round " << i;
    ASSERT_EQ(std::memcmp(mem + hi, before.data() + hi, pc98::Memory::kSize - hi), 0)
        << "function " << int(fn) << " round " << i;
    // Changes inside the allowed range are taken over, so the next round is compared with memory
    // as it is now and not as it was at the start.
    std::memcpy(before.data() + lo, mem + lo, hi - lo);
  }
}

}  // namespace
