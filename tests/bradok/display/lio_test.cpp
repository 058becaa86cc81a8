// The graphics BIOS layer on the virtual machine: the vectors lio_init sets, the
// parameter block as the LIO reads it, the flip-flop write after GSCREEN, and the
// drawing the program relies on (patches, hidden page, replace mode).
#include "bradok/display/lio.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "bradok/experiment/experiment.hpp"
#include "pc98/dosrt.hpp"
#include "support/vm.hpp"

namespace {

constexpr uint16_t kRom = pc98::layout::kLioSegment;

uint32_t vector(int n) {
  return static_cast<uint32_t>(peekw(0, static_cast<uint16_t>(4 * n + 2))) << 16 |
         peekw(0, static_cast<uint16_t>(4 * n));
}

class LioLayerTest : public ::testing::Test {
 protected:
  void SetUp() override { lio_setup(); }
  // Runs fn on the machine and expects it to come back.
  void run(const std::function<void()>& fn) { ASSERT_EQ(vm.run(fn), 0); }

  testsupport::Vm vm;
};

// ---- lio_init and lio_restore.

TEST_F(LioLayerTest, InitCopiesTheRomTableAndPointsC5AtAnIret) {
  pokew(0, 0x0314, 0x1234);  // a previous C5h that lio_restore must bring back
  pokew(0, 0x0316, 0x5678);
  int16_t status = -1;
  run([&] { status = lio_init(); });
  EXPECT_EQ(status, 0);
  for (int k = 0; k < 16; k++) {
    SCOPED_TRACE(k);
    EXPECT_EQ(fp_seg(vector(0xA0 + k)), kRom);
    EXPECT_EQ(fp_off(vector(0xA0 + k)), peekw(kRom, static_cast<uint16_t>(pc98::LioRom::kTable + 4 * k)));
  }
  uint32_t c5 = vector(0xC5);
  EXPECT_EQ(fp_seg(c5), dseg());
  EXPECT_EQ(fp_off(c5), dseg_offset(lio_null_handler));
  EXPECT_EQ(peekb(fp_seg(c5), fp_off(c5)), 0xCF);

  lio_restore();
  EXPECT_EQ(vector(0xC5), 0x56781234u);
}

TEST_F(LioLayerTest, InitCopiesWhateverTheTableHolds) {
  // No test for a ROM: the words standing in the table become the offsets. The entry
  // for GINIT then points at nothing, which returns at once with AH as it was (0).
  for (int k = 0; k < 16; k++) {
    pokew(kRom, static_cast<uint16_t>(pc98::LioRom::kTable + 4 * k), static_cast<uint16_t>(0x7000 + 0x101 * k));
  }
  int16_t status = -1;
  run([&] { status = lio_init(); });
  EXPECT_EQ(status, 0);
  for (int k = 0; k < 16; k++) {
    EXPECT_EQ(vector(0xA0 + k), (uint32_t{kRom} << 16) | static_cast<uint16_t>(0x7000 + 0x101 * k)) << k;
  }
}

TEST_F(LioLayerTest, RestoreBeforeInitLeavesC5Alone) {
  uint32_t before = vector(0xC5);
  lio_restore();
  EXPECT_EQ(vector(0xC5), before);
}

// ---- lio_call: registers as the LIO sees them.

struct SeenRegs {
  uint8_t ah;
  uint16_t bx, ds, es;
};
SeenRegs seen;
void fake_entry() {
  pc98::Cpu& cpu = pc98::Machine::current()->cpu();
  seen = SeenRegs{cpu.r.h.ah, cpu.r.x.bx, cpu.s.ds, cpu.s.es};
  cpu.r.h.ah = 0x42;  // the status handed back
}

TEST_F(LioLayerTest, CallPassesTheBlockAsSegmentAndOffsetBelow16) {
  uint32_t entry = code_address(fake_entry);
  pokew(0, 4 * 0xA5, fp_off(entry));
  pokew(0, 4 * 0xA5 + 2, fp_seg(entry));
  // A block whose offset is not a multiple of 16.
  uint8_t* area = static_cast<uint8_t*>(dseg_alloc(0x140));
  lio_block = area + 0x123;
  uint16_t off = dseg_offset(lio_block);
  seen = SeenRegs{0xFF, 0, 0, 0};
  int16_t status = -1;
  run([&] { status = lio_clear(); });
  EXPECT_EQ(status, 0x42);
  EXPECT_EQ(seen.ah, 0);
  EXPECT_EQ(seen.bx, off % 16);
  EXPECT_EQ(seen.es, dseg() + off / 16);
  EXPECT_EQ(seen.ds, dseg() + off / 16);
}

// ---- lio_screen and port 68h.

struct ScreenCase {
  int16_t mode, screen_switch, page, display;
  bool ok;
};
const ScreenCase kScreenCases[] = {
    {3, 0, 1, 0x00, true},  {3, 0, 0, 0x01, true},  {3, 0, 0, 0x11, true},
    {3, 0, 1, 0x11, true},  {2, 0, 0, 0x01, false}, {3, 0, 2, 0x01, false},
    {3, 0, 0, 0x02, false},
};

TEST_F(LioLayerTest, EveryScreenCallWritesOne08hToPort68) {
  run([] { lio_init(); });
  for (const ScreenCase& c : kScreenCases) {
    SCOPED_TRACE(testing::Message() << "display " << c.display << " page " << c.page << " mode " << c.mode);
    vm.clear_trace();
    int16_t status = -1;
    run([&] { status = lio_screen(c.mode, c.screen_switch, c.page, c.display); });
    if (c.ok) {
      EXPECT_EQ(status, 0);
    } else {
      EXPECT_NE(status, 0);
    }
    EXPECT_GE(status, 0);
    EXPECT_LE(status, 255);
    EXPECT_EQ(vm.writes(0x68), std::vector<uint8_t>{0x08});
  }
}

TEST_F(LioLayerTest, ScreenBeforeInitStillWritesPort68) {
  // The vectors do not reach the LIO yet: GSCREEN returns at once.
  run([] { lio_screen(3, 0, 0, 1); });
  EXPECT_EQ(vm.writes(0x68), std::vector<uint8_t>{0x08});
  EXPECT_EQ(vm.machine.lio().display_code(), 0x00);
}

// ---- The block's fields.

uint8_t* tile;    // a tile pattern in the data segment
uint8_t* buffer;  // an image buffer in the data segment

// Stand-ins in the expected bytes for the far address of the case's buffer or tile.
constexpr int kOffLo = -1, kOffHi = -2, kSegLo = -3, kSegHi = -4;

struct BlockCase {
  const char* name;
  int16_t (*call)();
  uint8_t** far_target;    // the buffer or tile whose address the block holds
  std::vector<int> bytes;  // the block from byte 0
};

const BlockCase kBlockCases[] = {
    {"screen", [] { return lio_screen(0x0103, 0x7F00, 0x0101, 0x2211); }, &buffer, {0x03, 0x00, 0x01, 0x11}},
    {"line",
     [] { return lio_line(0x0102, 0x0304, 0x0506, -2, 0x0107, 0xFF02, 0x0100, 0x1234, 0x0203, tile); }, &tile,
     {0x02, 0x01, 0x04, 0x03, 0x06, 0x05, 0xFE, 0xFF, 0x07, 0x02, 0x00, 0x34, 0x12, 0x03, kOffLo, kOffHi,
      kSegLo, kSegHi}},
    {"box, no tile", [] { return lio_line(317, 197, 321, 201, 7, 2, 0, 0); }, &tile,
     {0x3D, 0x01, 0xC5, 0x00, 0x41, 0x01, 0xC9, 0x00, 0x07, 0x02, 0x00, 0x00, 0x00, 0x00, 0, 0, 0, 0}},
    {"circle",
     [] { return lio_circle(319, 199, 2, 0x0102, 0x0304, 0x0120, 1, 2, 3, -1, 0x01FF, tile); }, &tile,
     {0x3F, 0x01, 0xC7, 0x00, 0x02, 0x00, 0x02, 0x01, 0x04, 0x20, 0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0xFF,
      0xFF, 0xFF, kOffLo, kOffHi, kSegLo, kSegHi}},
    {"circle, no tile", [] { return lio_circle(319, 199, 2, 2, 4, 0x20, 0, 0, 0, 0, 0xFF); }, &tile,
     {0x3F, 0x01, 0xC7, 0x00, 0x02, 0x00, 0x02, 0x00, 0x04, 0x20, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0, 0, 0, 0}},
    {"get", [] { return lio_get(317, 197, 321, 201, buffer, 0x0114); }, &buffer,
     {0x3D, 0x01, 0xC5, 0x00, 0x41, 0x01, 0xC9, 0x00, kOffLo, kOffHi, kSegLo, kSegHi, 0x14, 0x01}},
    {"put", [] { return lio_put(243, 165, buffer, 1541, 0x0100, 0x0200, 0x0307, 0x0405); }, &buffer,
     {0xF3, 0x00, 0xA5, 0x00, kOffLo, kOffHi, kSegLo, kSegHi, 0x05, 0x06, 0x00, 0x00, 0x07, 0x05}},
    {"put, no back colour", [] { return lio_put(317, 197, buffer, 20, 0, 0, 0); }, &buffer,
     {0x3D, 0x01, 0xC5, 0x00, kOffLo, kOffHi, kSegLo, kSegHi, 0x14, 0x00, 0x00, 0x00, 0x00, 0x00}},
};

TEST_F(LioLayerTest, OperationsFillTheirLayoutAndNothingAfterIt) {
  run([] { lio_init(); });
  tile = static_cast<uint8_t*>(dseg_alloc(0x30)) + 0x21;  // an offset that is not 16-aligned
  buffer = static_cast<uint8_t*>(dseg_alloc(1600)) + 0x13;
  for (const BlockCase& c : kBlockCases) {
    SCOPED_TRACE(c.name);
    uint16_t off = dseg_offset(*c.far_target), seg = dseg();
    std::memset(lio_block, 0xEE, 23);
    run([&] { c.call(); });
    for (size_t i = 0; i < 23; i++) {
      int want = 0xEE;  // bytes after the layout stay as they were
      if (i < c.bytes.size()) {
        want = c.bytes[i];
        if (want == kOffLo) want = off & 0xFF;
        if (want == kOffHi) want = off >> 8;
        if (want == kSegLo) want = seg & 0xFF;
        if (want == kSegHi) want = seg >> 8;
      }
      EXPECT_EQ(lio_block[i], want) << "byte " << i;
    }
  }
}

TEST_F(LioLayerTest, OperationsWithoutParametersWriteNothing) {
  run([] { lio_init(); });
  std::memset(lio_block, 0xEE, 23);
  run([] {
    lio_clear();
    lio_init();
  });
  for (int i = 0; i < 23; i++) EXPECT_EQ(lio_block[i], 0xEE) << i;
}

// ---- What the program relies on the LIO to do, through this layer.

// The start-up sequence that makes the fixation patches; dot_patch and blank_patch
// as the program holds them, in the data segment.
class LioPatchTest : public LioLayerTest {
 protected:
  void SetUp() override {
    LioLayerTest::SetUp();
    blank_patch = static_cast<uint8_t*>(dseg_alloc(20));
    dot_patch = static_cast<uint8_t*>(dseg_alloc(20));
    run([&] {
      lio_init();
      lio_screen(3, 0, 1, 0);
      lio_clear();
      lio_line(317, 197, 321, 201, 7, 2, 0, 0);
      lio_get(317, 197, 321, 201, blank_patch, 20);
      lio_circle(319, 199, 2, 2, 4, 0x20, 0, 0, 0, 0, 0xFF);
      lio_get(317, 197, 321, 201, dot_patch, 20);
    });
  }
  int dots_of(int page, int colour) const {
    int n = 0;
    for (int y = 197; y <= 201; y++)
      for (int x = 317; x <= 321; x++) n += vm.dot(page, x, y) == colour;
    return n;
  }
  uint8_t* blank_patch = nullptr;
  uint8_t* dot_patch = nullptr;
};

TEST_F(LioPatchTest, DotThenBlankLeavesTheSquareWhite) {
  run([&] {
    lio_screen(3, 0, 1, 0x11);
    lio_line(0, 0, 639, 399, 7, 2, 0, 0);  // page 1 white, as at the start of a block
    lio_put(317, 197, dot_patch, 20, 0, 0, 0);
  });
  EXPECT_EQ(vm.dot(1, 319, 199), 4);
  EXPECT_GT(dots_of(1, 4), 0);
  EXPECT_EQ(dots_of(1, 4) + dots_of(1, 7), 25);
  run([&] { lio_put(317, 197, blank_patch, 20, 0, 0, 0); });
  EXPECT_EQ(dots_of(1, 7), 25);
  EXPECT_EQ(vm.pixel(319, 199), pc98::palette(7));
}

// A 64 x 64 image in the LIO format, every dot of colour `colour`, in the data segment.
uint8_t* solid_image(int colour) {
  uint8_t* img = static_cast<uint8_t*>(dseg_alloc(1541));
  img[0] = 64;
  img[2] = 64;
  for (int plane = 0; plane < 3; plane++) {
    if (colour & (1 << plane)) std::memset(img + 4 + plane * 512, 0xFF, 512);
  }
  return img;
}

// The digits' images where the experiment puts them; a dot in the middle of each.
constexpr int kLeftMiddleX = kLeftDigitX + 32, kRightMiddleX = kRightDigitX + 32, kMiddleY = kDigitY + 32;

TEST_F(LioPatchTest, ImagesOnPage0StayUnseenUntilDisplayCode01) {
  uint8_t* left = solid_image(4);
  uint8_t* right = solid_image(1);
  run([&] {
    lio_screen(3, 0, 1, 0);
    lio_line(0, 0, 639, 399, 7, 2, 0, 0);
    lio_screen(3, 0, 0, 0);
    lio_line(0, 0, 639, 399, 7, 2, 0, 0);
    lio_screen(3, 0, 0, 0x11);
    lio_put(kLeftDigitX, kDigitY, left, 1541, 0, 0, 0);
    lio_put(kRightDigitX, kDigitY, right, 1541, 0, 0, 0);
  });
  ASSERT_EQ(vm.dot(0, kLeftMiddleX, kMiddleY), 4);  // drawn, on the hidden page
  ASSERT_EQ(vm.dot(0, kRightMiddleX, kMiddleY), 1);
  EXPECT_EQ(vm.pixel(kLeftMiddleX, kMiddleY), pc98::palette(7));
  EXPECT_EQ(vm.pixel(kRightMiddleX, kMiddleY), pc98::palette(7));

  run([&] {
    lio_screen(3, 0, 1, 0x11);  // ready prompt and fixation: still page 1
    lio_put(317, 197, dot_patch, 20, 0, 0, 0);
    lio_put(317, 197, blank_patch, 20, 0, 0, 0);
  });
  EXPECT_EQ(vm.pixel(kLeftMiddleX, kMiddleY), pc98::palette(7));
  EXPECT_EQ(vm.machine.shown_page(), 1);

  run([] { lio_screen(3, 0, 0, 1); });
  EXPECT_EQ(vm.machine.shown_page(), 0);
  EXPECT_EQ(vm.pixel(kLeftMiddleX, kMiddleY), pc98::palette(4));
  EXPECT_EQ(vm.pixel(kRightMiddleX, kMiddleY), pc98::palette(1));
  EXPECT_EQ(vm.pixel(319, 199), pc98::palette(7));  // between the digits
}

TEST_F(LioPatchTest, ImagePutOverAnotherLeavesNoDotOfIt) {
  uint8_t* first = solid_image(6);
  uint8_t* second = static_cast<uint8_t*>(dseg_alloc(1541));
  run([&] {
    lio_screen(3, 0, 0, 0);
    lio_clear();
    lio_circle(400, 100, 20, 20, 5, 0x20, 0, 0, 0, 0, 0xFF);
    lio_get(368, 68, 431, 131, second, 1541);  // a cyan disc on black
    lio_put(kLeftDigitX, kDigitY, first, 1541, 0, 0, 0);
    lio_put(kLeftDigitX, kDigitY, second, 1541, 0, 0, 0);
  });
  int differing = 0;
  for (int y = 0; y < 64; y++)
    for (int x = 0; x < 64; x++) differing += vm.dot(0, kLeftDigitX + x, kDigitY + y) != vm.dot(0, 368 + x, 68 + y);
  EXPECT_EQ(differing, 0);
  EXPECT_EQ(vm.dot(0, kLeftDigitX, kDigitY), 0);
  EXPECT_EQ(vm.dot(0, kLeftMiddleX, kMiddleY), 5);
}

}  // namespace
