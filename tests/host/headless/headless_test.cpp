// The headless host: scripted keys by delay and by condition, the simulated subject,
// the stop when nothing more can come, the tone log and the snapshots.
#include "host/headless/headless.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "support/scratch.hpp"
#include "support/vm.hpp"

namespace {

using pc98::Duration;
using pc98::Time;
using testsupport::at_ms;
using testsupport::Vm;

// Reads console characters until `n` have come, noting when each came.
std::vector<std::pair<char, Time>> read_chars(int n) {
  std::vector<std::pair<char, Time>> got;
  for (int i = 0; i < n; ++i) {
    // Function 08h of INT 21h waits for a character and returns it in AL without echo. The time is
    // read after the call returns, so it is the moment the key was delivered, not the moment the
    // wait began.
    REGS r{};
    r.h.ah = 0x08;
    int86(0x21, &r, &r);
    got.emplace_back(static_cast<char>(r.h.al), pc98::Machine::current()->now());
  }
  return got;
}

// Sends the string a byte at a time through function 06h of INT 21h, so a two-byte character takes
// two calls. A byte of 0xFF must not be in the string: in DL it asks this function for input
// instead of output.
void print(const char* s) {
  for (; *s; ++s) {
    REGS r{};
    r.h.ah = 0x06;
    r.h.dl = static_cast<uint8_t>(*s);
    int86(0x21, &r, &r);
  }
}

// Each delay is added to the time of the key before it: a at 100, b at 100 + 50 = 150, then type()
// puts its 10 ms before each of its letters, giving 160 and 170.
TEST(HeadlessScript, DelaysCountFromThePreviousKey) {
  Vm vm;
  vm.host.after(Duration::ms(100), *pc98::keys::for_char('a'));
  vm.host.after(Duration::ms(50), *pc98::keys::for_char('b'));
  vm.host.type("cd", Duration::ms(10));
  std::vector<std::pair<char, Time>> got;
  vm.run([&] { got = read_chars(4); });
  EXPECT_EQ(got, (std::vector<std::pair<char, Time>>{
                     {'a', at_ms(100)}, {'b', at_ms(150)}, {'c', at_ms(160)}, {'d', at_ms(170)}}));
  EXPECT_TRUE(vm.host.script_done());
}

// The script's steps wait in line: "Name?" is printed at 40 ms, so Return comes at 40 + 250 = 290
// and x at 290 + 20 = 310. The page condition already holds then and has no delay, so y shares
// that moment.
TEST(HeadlessScript, ConditionsWaitForTheScreen) {
  Vm vm;
  vm.host.when_text("Name?", pc98::keys::kReturn, Duration::ms(250));
  vm.host.after(Duration::ms(20), *pc98::keys::for_char('x'));
  vm.host.when_page_shown(-1, *pc98::keys::for_char('y'));
  // This key is outside the script's order: it arrives at 40 ms although the script's first step
  // is still waiting for its text.
  vm.key_at(Duration::ms(40), pc98::keys::kSpace);
  std::vector<std::pair<char, Time>> got;
  vm.run([&] {
    got = read_chars(1);  // the space at 40 ms; "Name?" not yet shown
    print("Name?");
    auto more = read_chars(3);
    got.insert(got.end(), more.begin(), more.end());
  });
  EXPECT_EQ(got, (std::vector<std::pair<char, Time>>{
                     {' ', at_ms(40)}, {'\r', at_ms(290)}, {'x', at_ms(310)}, {'y', at_ms(310)}}));
}

TEST(HeadlessScript, ConditionReadsTwoCellText) {
  Vm vm;
  vm.host.when_text("用意はいいですか", pc98::keys::kSpace);
  std::vector<std::pair<char, Time>> got;
  vm.run([&] {
    // The program prints Shift-JIS bytes at row 17, column 33, while the condition above was given
    // the plain literal; the match must bridge the two encodings.
    print(testsupport::sjis("\x1b[17;33H\x1b[30m用意はいいですか").c_str());
    got = read_chars(1);
  });
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].first, ' ');
}

TEST(HeadlessStop, WaitingForInputWithNothingToComeStopsWithIdle) {
  Vm vm;
  vm.host.after(Duration::ms(5), *pc98::keys::for_char('a'));
  std::vector<std::pair<char, Time>> got;
  int status = vm.run([&] { got = read_chars(2); });
  EXPECT_EQ(status, kit::kExitIdle);
  // The clock stays at the last key: with no event left to wait for, the run ends at once instead
  // of sitting out an idle limit.
  EXPECT_EQ(vm.now(), at_ms(5));
}

TEST(HeadlessStop, ConditionThatNeverHoldsStopsWithIdle) {
  Vm vm;
  vm.host.when_text("never shown", pc98::keys::kReturn);
  EXPECT_EQ(vm.run([] { read_chars(1); }), kit::kExitIdle);
  // The program is blocked in its read and prints nothing, so the condition cannot come true and
  // its key stays in the script.
  EXPECT_FALSE(vm.host.script_done());
}

// Timer handler that does nothing but send the end-of-interrupt command to the interrupt
// controller. Without it the controller would hold back the following ticks.
void tick() { outp(0x00, 0x20); }

TEST(HeadlessStop, PollingARunningTimerForEverStopsAfterTheIdleLimit) {
  Vm vm;
  vm.host.set_idle_limit(Duration::ms(2000));
  int status = vm.run([] {
    // The handler goes in before the interrupt is unmasked and the counter started, so the first
    // tick already finds it. 0x4E00 is 19968 counts, 10 ms a tick.
    uint32_t h = code_address(tick);
    testsupport::set_vector(0x08, h);
    testsupport::unmask_irq0();
    testsupport::load_counter0(0x36, 0x4E00);
    // The loop has no exit of its own. A next tick is due at each halt, so the stop for want of
    // events does not apply and the idle limit has to end the run.
    for (;;) halt();
  });
  EXPECT_EQ(status, kit::kExitIdle);
  EXPECT_EQ(vm.now(), at_ms(2000));
}

TEST(HeadlessStop, TimeLimit) {
  Vm vm;
  vm.host.set_time_limit(at_ms(500));
  vm.key_at(Duration::ms(400), pc98::keys::kSpace);
  vm.key_at(Duration::ms(600), pc98::keys::kSpace);
  EXPECT_EQ(vm.run([] { read_chars(2); }), kit::kExitTimeLimit);
  // The second key, at 600 ms, lies past the limit of 500. The run stops without moving the clock
  // up to the limit, so it still shows the first key's 400.
  EXPECT_EQ(vm.now(), at_ms(400));
}

TEST(HeadlessSubject, SeesTheScreenAndPressesLater) {
  Vm vm;
  int calls = 0;
  uint64_t seen = 0;
  vm.host.set_subject([&](pc98::Machine& m, Time now, host::HeadlessHost& h) {
    ++calls;
    // Calls that find the picture unchanged do nothing; otherwise the subject would press k again
    // at each call while "Ready" stands on the screen.
    if (m.frame_serial() == seen) return;
    seen = m.frame_serial();
    // "Ready" is printed when the space arrives at 30 ms, so the press falls at 30 + 420 = 450.
    if (m.text().shows("Ready")) h.press(*pc98::keys::for_char('k'), now + Duration::ms(420));
  });
  std::vector<std::pair<char, Time>> got;
  vm.key_at(Duration::ms(30), pc98::keys::kSpace);
  vm.run([&] {
    got = read_chars(1);
    print("Ready");
    auto more = read_chars(1);
    got.insert(got.end(), more.begin(), more.end());
  });
  EXPECT_EQ(got, (std::vector<std::pair<char, Time>>{{' ', at_ms(30)}, {'k', at_ms(450)}}));
  EXPECT_GE(calls, 2);
}

// A global, because the handler is a plain function whose address goes into the interrupt vector
// and so can capture nothing. Tests that count with it set it to zero before their run.
int g_ticks = 0;
void count_tick() {
  ++g_ticks;
  outp(0x00, 0x20);
}

// A subject that reads the picture only is not called at the waits between changes of
// the picture; the timer's handler still runs at every tick, and a run that changes
// nothing stops at the same moment as with a subject called at every wait.
TEST(HeadlessSubject, ReadingThePictureOnlyIsNotCalledBetweenChanges) {
  for (bool picture_only : {false, true}) {
    SCOPED_TRACE(picture_only);
    Vm vm;
    vm.host.set_idle_limit(Duration::ms(500));
    std::vector<Time> calls;
    vm.host.set_subject([&](pc98::Machine&, Time now, host::HeadlessHost&) { calls.push_back(now); },
                        picture_only);
    g_ticks = 0;
    const int status = vm.run([] {
      testsupport::set_vector(0x08, code_address(count_tick));
      testsupport::unmask_irq0();
      testsupport::load_counter0(0x36, 19968);  // mode 3: every 10 ms
      while (g_ticks < 20) halt();
      print("Ready");
      for (;;) halt();
    });
    EXPECT_EQ(status, kit::kExitIdle);
    EXPECT_EQ(vm.now(), at_ms(700));  // the last change at 200 ms, then 500 ms of none
    EXPECT_EQ(g_ticks, 70);
    // The change itself must reach the subject in both modes, since leaving out calls may not lose
    // a picture.
    EXPECT_TRUE(std::find(calls.begin(), calls.end(), at_ms(200)) != calls.end());
    if (picture_only) {
      EXPECT_LE(calls.size(), 5u);
    } else {
      // A subject called at the waits sees at least one call for each of the 70 ticks.
      EXPECT_GE(calls.size(), 70u);
    }
  }
}

// A press from outside the subject while the subject is quiet comes at the next wait
// all the same.
TEST(HeadlessSubject, APressFromOutsideEndsTheQuiet) {
  for (bool picture_only : {false, true}) {
    SCOPED_TRACE(picture_only);
    Vm vm;
    vm.host.set_subject([](pc98::Machine&, Time, host::HeadlessHost&) {}, picture_only);
    g_ticks = 0;
    std::vector<std::pair<char, Time>> got;
    host::HeadlessHost* h = &vm.host;
    const int status = vm.run([&] {
      testsupport::set_vector(0x08, code_address(count_tick));
      testsupport::unmask_irq0();
      testsupport::load_counter0(0x36, 19968);  // mode 3: every 10 ms
      while (g_ticks < 20) halt();
      // The program itself makes this press, at 200 ms and with the picture unchanged, so a
      // subject that reads pictures has no call of its own due before 250.
      h->press(*pc98::keys::for_char('q'), at_ms(250));
      got = read_chars(1);
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(got, (std::vector<std::pair<char, Time>>{{'q', at_ms(250)}}));
  }
}

TEST(HeadlessSubject, PressInThePastIsTakenNow) {
  Vm vm;
  vm.key_at(Duration::ms(30), pc98::keys::kSpace);
  bool pressed = false;
  vm.host.set_subject([&](pc98::Machine&, Time now, host::HeadlessHost& h) {
    // The flag keeps the press to a single one, and the time test holds it back until the space
    // has come, so the requested 1 ms is already past.
    if (now >= at_ms(30) && !pressed) {
      pressed = true;
      h.press(*pc98::keys::for_char('p'), at_ms(1));
    }
  });
  std::vector<std::pair<char, Time>> got;
  vm.run([&] { got = read_chars(2); });
  // The clock does not run backwards: the key asked for at 1 ms is stamped with the time of the
  // request, 30 ms.
  EXPECT_EQ(got[1], (std::pair<char, Time>{'p', at_ms(30)}));
}

TEST(HeadlessLog, TonesAndPresentations) {
  Vm vm;
  vm.key_at(Duration::ms(10), pc98::keys::kSpace);
  vm.key_at(Duration::ms(50), pc98::keys::kSpace);
  vm.run([] {
    // Writing 0x06 to port 0x37 starts the tone and 0x07 stops it. The reads between the writes
    // let time pass: on from 0 to 10 ms, silent to 50, then on and left on.
    outp(0x37, 0x06);
    read_chars(1);
    outp(0x37, 0x07);
    read_chars(1);
    outp(0x37, 0x06);
  });
  // tones() holds finished tones, so the one begun at 50 ms is missing here. tones_until(80) adds
  // it, cut off at the time given: 80 - 50 = 30 ms.
  ASSERT_EQ(vm.host.tones().size(), 1u);
  EXPECT_EQ(vm.host.tones()[0].start, at_ms(0));
  EXPECT_EQ(vm.host.tones()[0].length, Duration::ms(10));
  EXPECT_TRUE(vm.host.sounding());
  auto all = vm.host.tones_until(at_ms(80));
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[1].start, at_ms(50));
  EXPECT_EQ(all[1].length, Duration::ms(30));
}

TEST(HeadlessLog, PresentationsKeepTheirFrames) {
  Vm vm;
  vm.host.keep_frames(true);
  vm.run([] {
    testsupport::point_lio_vectors();
    // The parameter block is taken from the program's data segment because the LIO calls receive
    // it as a segment and an offset, in DS and BX.
    auto* block = static_cast<uint8_t*>(dseg_alloc(18));
    REGS r{};
    SREGS s{};
    s.ds = s.es = dseg();
    r.x.bx = dseg_offset(block);
    block[0] = 3, block[2] = 1, block[3] = 0x11;  // page 1 shown and active
    int86x(0xA1, &r, &r, &s);
    block[0] = 0, block[4] = 100, block[6] = 100, block[8] = 4, block[9] = 2;  // green box to (100, 100)
    // Coordinates are 16-bit, low byte first, so the high bytes must be zero. Bytes 2 and 3 still
    // hold 1 and 0x11 from the page call, which would read as a coordinate of 4353.
    block[1] = block[2] = block[3] = block[5] = block[7] = 0;
    int86x(0xA7, &r, &r, &s);
    block[0] = 3, block[1] = 0, block[2] = 0, block[3] = 0x01;  // page 0
    int86x(0xA1, &r, &r, &s);
  });
  const auto& p = vm.presentations();
  // One entry for each of the two page switches; drawing the box on the shown page adds none.
  ASSERT_EQ(p.size(), 2u);
  ASSERT_TRUE(p[0].frame && p[1].frame);
  EXPECT_EQ(p[0].frame->pixel(50, 50), (pc98::Rgb{0, 0, 0}));  // presented before the box was drawn
  EXPECT_EQ(p[1].shown_page, 0);
  // The box was drawn on page 1, so once page 0 is shown the same spot is black.
  EXPECT_EQ(vm.pixel(50, 50), (pc98::Rgb{0, 0, 0}));
}

// Refuses the display and counts the requests, so a test can tell both that the run stopped and
// that it asked once.
class NoDisplayHost : public host::HeadlessHost {
 public:
  bool open_display(pc98::Machine&) override {
    ++asked;
    return false;
  }
  int asked = 0;
};

TEST(HeadlessDisplay, ARefusedDisplayStopsTheRunAtTheFirstConsoleOutput) {
  // The host is declared before the machine that is built on it, so it is destroyed after it.
  NoDisplayHost h;
  pc98::Machine m(h, testsupport::test_config());
  bool after = false;
  int status = m.run([&] {
    REGS r{};
    r.h.ah = 0x0B;
    int86(0x21, &r, &r);  // input status: no display needed
    print("x");
    after = true;
    return 0;
  });
  EXPECT_EQ(status, kit::kExitNoDisplay);
  EXPECT_EQ(h.asked, 1);
  // The refused output does not return to the program: the run is left from inside print(), and
  // neither the flag nor the return of 0 is reached.
  EXPECT_FALSE(after);
  EXPECT_TRUE(m.interrupts_enabled());
}

TEST(HeadlessSnapshot, TextAndPng) {
  Vm vm;
  vm.run([] { print(testsupport::sjis("\x1b[>1h\x1b[2J\x1b[3;5H課題：小さい").c_str()); });
  std::string text = host::HeadlessHost::text_snapshot(vm.machine);
  // Row 3, column 5 gives two empty lines and four spaces. With the text's own line end and 22
  // more there are 25 lines, and blanks at the end of a line are dropped.
  std::string expected = "\n\n    課題：小さい\n" + std::string(22, '\n');
  EXPECT_EQ(text, expected);

  testsupport::ScratchDir scratch;
  ASSERT_TRUE(scratch.ok());
  const std::string path = (scratch.path() / "headless_snapshot_test.png").string();
  ASSERT_TRUE(host::HeadlessHost::snapshot_png(vm.machine, path));
  std::ifstream f(path, std::ios::binary);
  // Zeroed first, so a file too short to hold the eight-byte PNG signature fails the comparison
  // instead of matching leftover bytes.
  char sig[8] = {};
  f.read(sig, 8);
  EXPECT_EQ(std::string(sig, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  EXPECT_FALSE(host::HeadlessHost::write_png(vm.machine.frame(), "/nonexistent-dir/x.png"));
}

// The picture as a screen shows it: a blue page with a white block of 40 x 56 dots,
// the size of a digit, put on common screens. The blue is the picture's place, the
// white the digit's, measured in pixels.
struct ScreenCase {
  int w, h;
  host::DotShape shape;
  host::FrameRect picture;
  int digit_w, digit_h;  // pixels, within one where dots are not all alike
};

// A digit's size is its dots times the picture's scale: on 1920 x 1080, 40 x 1440 / 640 = 90 and
// 56 x 1080 / 400 = 151.2, written as 151. With whole factors, as at 3840 x 2160, it is exact: 40
// x 4 = 160 and 56 x 5 = 280.
const ScreenCase kScreens[] = {
    {1920, 1080, host::DotShape::kOriginal, {240, 0, 1440, 1080}, 90, 151},
    {1280, 1024, host::DotShape::kOriginal, {0, 32, 1280, 960}, 80, 134},
    {2560, 1440, host::DotShape::kOriginal, {320, 0, 1920, 1440}, 120, 202},
    {3840, 2160, host::DotShape::kOriginal, {640, 80, 2560, 2000}, 160, 280},
    {800, 600, host::DotShape::kOriginal, {0, 0, 800, 600}, 50, 84},
    {1920, 1080, host::DotShape::kSquare, {96, 0, 1728, 1080}, 108, 151},
    {1280, 1024, host::DotShape::kSquare, {0, 112, 1280, 800}, 80, 112},
};

// Smallest box around the points added, both ends included, so a width is x1 - x0 + 1. It starts
// inside out so that the first point sets all four sides; left empty, it gives a negative width
// that matches no expected size.
struct Extent {
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
  void add(int x, int y) {
    x0 = std::min(x0, x);
    y0 = std::min(y0, y);
    x1 = std::max(x1, x);
    y1 = std::max(y1, y);
  }
};

TEST(HeadlessScreen, ShowsThePictureAsTheScreenWould) {
  pc98::Frame frame;
  for (int y = 0; y < pc98::Frame::kHeight; ++y)
    for (int x = 0; x < pc98::Frame::kWidth; ++x) {
      // The upper bounds are exclusive: 300 to 339 is 40 dots and 172 to 227 is 56, centred in the
      // frame.
      const bool digit = x >= 300 && x < 340 && y >= 172 && y < 228;
      uint8_t* p = &frame.rgb[(static_cast<size_t>(y) * pc98::Frame::kWidth + x) * 3];
      p[0] = p[1] = digit ? 255 : 0;
      p[2] = 255;
    }
  for (const ScreenCase& c : kScreens) {
    const std::vector<uint8_t> rgb = host::HeadlessHost::on_screen(frame, c.w, c.h, c.shape);
    ASSERT_EQ(rgb.size(), static_cast<size_t>(c.w) * c.h * 3);
    Extent blue, white;
    size_t other = 0;
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) {
        const uint8_t* p = &rgb[(static_cast<size_t>(y) * c.w + x) * 3];
        // The blue byte is 255 in the page and in the white block alike, so this box covers the
        // whole picture and leaves out the black bars around it.
        if (p[2] == 255) blue.add(x, y);
        if (p[0] == 255 && p[1] == 255 && p[2] == 255) {
          white.add(x, y);
        } else if (!(p[0] == 0 && p[1] == 0 && (p[2] == 0 || p[2] == 255))) {
          ++other;  // a colour of neither: a smoothed edge
        }
      }
    const std::string what = std::to_string(c.w) + "x" + std::to_string(c.h);
    EXPECT_EQ(other, 0u) << what;
    EXPECT_EQ(blue.x0, c.picture.x) << what;
    EXPECT_EQ(blue.y0, c.picture.y) << what;
    EXPECT_EQ(blue.x1 - blue.x0 + 1, c.picture.w) << what;
    EXPECT_EQ(blue.y1 - blue.y0 + 1, c.picture.h) << what;
    // Rounding can give the block a pixel more or less where dots differ in width, so its size has
    // a tolerance; the picture's place above has none.
    EXPECT_NEAR(white.x1 - white.x0 + 1, c.digit_w, 1) << what;
    EXPECT_NEAR(white.y1 - white.y0 + 1, c.digit_h, 1) << what;
  }
}

}  // namespace
