// The real bradok program on the live host: without a display (usage text, pattern
// file message, no display), and a whole session under Xvfb driven by xdotool:
// the four answers typed, the practice and a few test trials answered from the
// digits read off the screen, the run stopped with SIGTERM, the results file read.
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bradok/experiment/experiment.hpp"
#include "host/digit_size.hpp"
#include "screen.hpp"
#include "support/argv.hpp"
#include "support/scratch.hpp"
#include "support/xserver.hpp"

namespace e2e {
namespace {

using testsupport::on_path;
using testsupport::spawn;
using testsupport::XServer;
using Clock = std::chrono::steady_clock;

std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// bradok as a child process, in its own directory, its output in files there.
class Program {
 public:
  // `display`: empty to run without any display. `audio_file`: where SDL's disk
  // audio driver writes the sound (32-bit float samples), or empty for silence.
  bool start(const std::vector<std::string>& args, const std::string& display,
             const std::string& audio_file = "") {
    if (!prepare()) return false;
    testsupport::Argv argv(BRADOK_EXE, args);
    pid_ = fork();
    if (pid_ != 0) return pid_ > 0;
    if (chdir(dir_.c_str()) != 0) _exit(126);
    const int out = open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int null = open("/dev/null", O_RDONLY);
    dup2(null, 0);
    dup2(out, 1);
    dup2(err, 2);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("SDL_VIDEODRIVER");
    if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
    if (audio_file.empty()) {
      setenv("SDL_AUDIODRIVER", "dummy", 1);  // the tones go to SDL's silent device
    } else {
      setenv("SDL_AUDIODRIVER", "disk", 1);
      setenv("SDL_DISKAUDIOFILE", audio_file.c_str(), 1);
    }
    execv(BRADOK_EXE, argv.data());
    _exit(127);
  }

  // Makes the program's directory before it starts, so that a test can put files there.
  bool prepare() {
    if (scratch_ == nullptr) {
      scratch_ = std::make_unique<testsupport::ScratchDir>();
      dir_ = scratch_->path().string();
    }
    return scratch_->ok();
  }

  ~Program() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status_, 0);
    }
  }

  bool running() {
    if (exited_) return false;
    if (waitpid(pid_, &status_, WNOHANG) == pid_) exited_ = true;
    return !exited_;
  }

  // The exit status, or -1 when it has not ended within `limit`, -2 when killed by a signal.
  int wait_exit(std::chrono::milliseconds limit) {
    const auto end = Clock::now() + limit;
    while (running() && Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!exited_) return -1;
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : -2;
  }

  pid_t pid() const { return pid_; }
  const std::string& dir() const { return dir_; }
  std::string file(const std::string& name) const { return read_all(dir_ + "/" + name); }
  // Names in the program's directory other than its own output files.
  std::vector<std::string> written() const {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir_.c_str())) {
      while (const dirent* e = readdir(d)) {
        const std::string n = e->d_name;
        if (n != "." && n != ".." && n != "stdout.txt" && n != "stderr.txt") names.push_back(n);
      }
      closedir(d);
    }
    return names;
  }

 private:
  pid_t pid_ = -1;
  bool exited_ = false;
  int status_ = 0;
  std::unique_ptr<testsupport::ScratchDir> scratch_;  // removed after the program has ended
  std::string dir_;
};

// ---- Standard error.

// Lines a run may print on standard error that report no fault: what a session says
// at its start (how keys are timed, the digits' size on this screen), the real-time
// refusal for a user without the right to it, and SDL's disk audio driver (the sound
// tests use it) announcing itself. Each is a pattern for a whole line, as the shell's
// (fnmatch: * any text, \[ a bracket).
const char* const kNotices[] = {
    "bradok: key times: *",
    "bradok: real time: bradok at *; the X server *",
    "bradok: the digits are up to * on this screen *",
    "bradok: the screen's physical size is unknown; the digits are *",
    "bradok: *; the run goes on without. To allow it: *",
    "CRITICAL: You are using the SDL disk i/o audio driver!",
    "CRITICAL:  Writing to file \\[*\\].",
};
const char kRefusal[] = "bradok: *; the run goes on without. To allow it: *";

bool line_matches(const std::string& line, const std::string& pattern) {
  return fnmatch(pattern.c_str(), line.c_str(), 0) == 0;
}

// Standard error holds one line matching each of `wanted` (patterns as above for a
// whole line), and every other line is a notice: any other line is a fault.
::testing::AssertionResult stderr_holds(const std::string& err, const std::vector<std::string>& wanted) {
  std::vector<int> found(wanted.size(), 0);
  std::string unexpected;
  std::istringstream in(err);
  for (std::string line; std::getline(in, line);) {
    bool known = false;
    for (size_t i = 0; i < wanted.size(); ++i)
      if (line_matches(line, wanted[i])) {
        ++found[i];
        known = true;
      }
    for (const char* notice : kNotices) known = known || line_matches(line, notice);
    if (!known) unexpected += "\n  unexpected: " + line;
  }
  std::string missing;
  for (size_t i = 0; i < wanted.size(); ++i)
    if (found[i] != 1) missing += "\n  " + std::to_string(found[i]) + " lines, not one, match: " + wanted[i];
  if (unexpected.empty() && missing.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "standard error:" << missing << unexpected << "\n--- it was:\n" << err;
}

TEST(StandardError, TheWantedLineOnceAndNoticesOnly) {
  const std::string stop = "bradok: run stopped (terminated); the one test trial answered so far is in Abe1.exp";
  const std::string refusal =
      "bradok: real-time priority refused (Operation not permitted, and no RealtimeKit); the run goes on without. "
      "To allow it: the lines ...";
  const std::vector<std::string> want{"bradok: run stopped (*); the one test trial answered so far is in Abe1.exp"};
  struct Case {
    std::string err;
    bool passes;
  };
  const Case cases[] = {
      {stop + "\n", true},
      {refusal + "\n" + stop + "\n", true},
      {"CRITICAL: You are using the SDL disk i/o audio driver!\nCRITICAL:  Writing to file [s.raw].\n" + stop + "\n",
       true},
      {"bradok: key times: X server stamps (no input device readable for kernel stamps)\n"
       "bradok: real time: bradok at SCHED_OTHER, memory not locked; the X server Xvfb (pid 90) reads input in its "
       "main thread at SCHED_OTHER; to mend: sudo chrt -a -f -p 9 90\n"
       "bradok: the digits are up to 25.4 mm wide and 25.4 mm tall on this screen (2.55 x 2.55 degrees at 57 cm), "
       "from its reported size of 338 x 270 mm\n" +
           stop + "\n",
       true},
      {stop, true},  // the last line without its line end
      {"bradok: the window did not get the keyboard focus; keys typed elsewhere are lost\n" + stop + "\n", false},
      {"", false},
      {stop + "\n" + stop + "\n", false},
      {"bradok: no audio device (x); running without sound\n" + stop + "\n", false},
      {stop + "\nbradok: cannot write Abe1.exp (No space left on device)\n", false},
      {"CRITICAL: something else\n" + stop + "\n", false},
      {"bradok: run stopped (terminated); the one test trial answered so far is in Abe2.exp\n", false},
  };
  for (const Case& c : cases) EXPECT_EQ(static_cast<bool>(stderr_holds(c.err, want)), c.passes) << c.err;
  EXPECT_TRUE(stderr_holds(refusal + "\n", {}));
  EXPECT_FALSE(stderr_holds("bradok: no display to show the experiment on (x)\n", {}));
}

// ---- Without a display.

TEST(BradokWithoutDisplay, UsageTextNeedsNoDisplay) {
  Program p;
  ASSERT_TRUE(p.start({"symnum.ptn"}, ""));
  EXPECT_EQ(p.wait_exit(std::chrono::seconds(20)), 0);
  EXPECT_EQ(p.file("stdout.txt"),
            "\nusage BRADOK [-pPtnFile] [-e{s|l}]\n"
            "  PtnFile: Stimu. PaternFile name, SYMNUM.PTN(default)\n"
            "  s: select smaller, l: select larger(default)\n");
  EXPECT_EQ(p.file("stderr.txt"), "");
}

TEST(BradokWithoutDisplay, PatternFileMessageNeedsNoDisplay) {
  Program p;
  ASSERT_TRUE(p.start({"-pnothere"}, ""));
  EXPECT_EQ(p.wait_exit(std::chrono::seconds(20)), 1);
  EXPECT_EQ(p.file("stdout.txt"), "\nstimu.patern file nothere.ptn open error.\n");
  EXPECT_EQ(p.file("stderr.txt"), "");
}

// Pattern files it cannot use, each met before any display is needed.
TEST(BradokWithoutDisplay, UnusablePatternFilesGiveTheMessage) {
  struct Case {
    const char* name;
    std::function<bool(const std::string& path)> make;
  };
  const Case cases[] = {
      {"dir.ptn", [](const std::string& path) { return mkdir(path.c_str(), 0755) == 0; }},
      // Opens like any file; reading it from its start fails.
      {"mem.ptn", [](const std::string& path) { return symlink("/proc/self/mem", path.c_str()) == 0; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Program p;
    ASSERT_TRUE(p.prepare());
    ASSERT_TRUE(c.make(p.dir() + "/" + c.name));
    ASSERT_TRUE(p.start({std::string("-p") + c.name}, ""));
    EXPECT_EQ(p.wait_exit(std::chrono::seconds(20)), 1);
    EXPECT_EQ(p.file("stdout.txt"), std::string("\nstimu.patern file ") + c.name + " open error.\n");
    EXPECT_EQ(p.file("stderr.txt"), "");
  }
}

// Any bytes make a pattern file (wrong images, no error), so random ones take the run
// on to the screen, which is not there.
TEST(BradokWithoutDisplay, RandomBytesAsPatternFileGoOnToTheScreen) {
  Program p;
  ASSERT_TRUE(p.prepare());
  std::string bytes(20000, '\0');
  uint32_t x = 7;
  for (char& ch : bytes) ch = static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
  std::ofstream(p.dir() + "/noise.ptn", std::ios::binary) << bytes;
  ASSERT_TRUE(p.start({"-pnoise"}, ""));
  EXPECT_EQ(p.wait_exit(std::chrono::seconds(20)), 1);
  EXPECT_EQ(p.file("stdout.txt"), "");
  EXPECT_NE(p.file("stderr.txt").find("no display"), std::string::npos) << p.file("stderr.txt");
}

TEST(BradokWithoutDisplay, NoDisplayIsOneLineAndStatusOne) {
  Program p;
  ASSERT_TRUE(p.start({}, ""));
  EXPECT_EQ(p.wait_exit(std::chrono::seconds(20)), 1);
  EXPECT_TRUE(stderr_holds(p.file("stderr.txt"), {"bradok: *display*"}));
  EXPECT_EQ(p.file("stdout.txt"), "");
}

// ---- Sound.

constexpr int kRate = 48000;  // the live host asks for 48 kHz, which the disk driver keeps

// A stretch of the square wave between silences, in samples of the stream.
struct Tone {
  int64_t start, length;
  double hz;
};

// The tones in a file of float samples, each followed by silence (one still
// sounding at the end of the file is left out).
std::vector<Tone> tones_in(const std::string& bytes) {
  std::vector<float> s(bytes.size() / sizeof(float));
  std::memcpy(s.data(), bytes.data(), s.size() * sizeof(float));
  std::vector<Tone> tones;
  for (size_t i = 0; i < s.size();) {
    if (s[i] == 0) {
      ++i;
      continue;
    }
    size_t j = i;
    size_t changes = 0, first = 0, last = 0;
    for (; j < s.size() && s[j] != 0; ++j)
      if (j > i && s[j] != s[j - 1]) {
        if (changes++ == 0) first = j;
        last = j;
      }
    if (j == s.size()) break;
    // Half periods between the first and last sign change give the pitch.
    const double hz = changes > 1 ? (changes - 1) * 0.5 * kRate / static_cast<double>(last - first) : 0;
    tones.push_back(Tone{static_cast<int64_t>(i), static_cast<int64_t>(j - i), hz});
    i = j;
  }
  return tones;
}

// Samples of n coarse ticks of 10 ms.
constexpr int64_t ticks(int n) { return n * kRate / 100; }

// The beeper's pitch for a tone step: 1996800 Hz over counter 1's divisor.
double tone_hz(int step) {
  const double x = 61058.2 * std::pow(0.943874, step);
  const double divisor = x >= 65536 ? 65535 : std::floor(x);
  return 1996800.0 / divisor;
}

// The first tone step of a correct answer in `ms` milliseconds: the program's own rule,
// whose values its unit test pins; here the live host must sound what it chose.
int first_step(int ms) { return tone_step(static_cast<int16_t>(ms)); }

// ---- A session under Xvfb.

// The screen is 5:4, so the 4:3 picture (1280 x 960, 2.4 pixels a dot down) has black
// bars above and below.
constexpr int kScreenW = 1280, kScreenH = 1024;
constexpr host::FrameRect kPicture = host::fit_frame(kScreenW, kScreenH, host::DotShape::kOriginal).rect;
static_assert(kPicture == host::FrameRect{0, 32, 1280, 960});
constexpr int kBlack = 0, kGreen = 4, kCyan = 5, kBlue = 1, kWhite = 7;
constexpr int kPixels = Frame::kW * Frame::kH;

// Digit boxes (inclusive) and the fixation square.
constexpr int kLeftX = kLeftDigitX, kRightX = kRightDigitX, kDigitSize = pattern_format::kSide;

bool row_has(const Frame& f, int row, int colour, int first = 0, int last = 79) {
  for (int c = first; c <= last; ++c)
    if (f.count_in_cell(c, row, colour) > 0) return true;
  return false;
}

bool rows_black(const Frame& f, int first, int last) {
  return f.count_in_box(0, first * 16, Frame::kW - 1, last * 16 + 15, kBlack) == Frame::kW * (last - first + 1) * 16;
}

// The instruction screen is up and waiting for the name.
bool waits_for_name(const Frame& f) { return f.count_in_cell(55, 12, kGreen) > 0; }

// The ready prompt: black text at (32, 16) on the white page, nothing else.
bool shows_ready(const Frame& f) {
  const int prompt = f.count_in_box(256, 256, 383, 271, kBlack);
  return f.at(0, 0) == kWhite && prompt > 20 && f.count(kBlack) == prompt && f.count(kWhite) + prompt == kPixels;
}

// The digits are on the page.
bool shows_digits(const Frame& f) {
  return f.count_in_box(kLeftX, kDigitY, kLeftX + kDigitSize - 1, kDigitY + kDigitSize - 1, kWhite) <
         kDigitSize * kDigitSize;
}

class LiveSession : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!on_path("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
    ASSERT_TRUE(on_path("xdotool")) << "xdotool is not installed (scripts/deps.sh installs it)";
    std::string why;
    ASSERT_TRUE(xserver_.start(kScreenW, kScreenH, &why, window_manager_)) << why;
    ASSERT_TRUE(screen_.open(xserver_.display()));
    // The window must not come up while the window manager is still starting: SDL
    // waits for its window to be mapped, and a window manager that took the map
    // request but was not yet managing windows would leave it waiting.
    if (xserver_.has_window_manager()) {
      ASSERT_TRUE(screen_.window_manager_ready(10000)) << "openbox did not start";
    }
    images_ = read_patterns(std::string(KIT_SOURCE_DIR) + "/data/symnum.ptn");
    ASSERT_EQ(images_.size(), 10u);
  }

  // A failed test keeps its last screenshot, for a look at what the screen showed
  // instead, in the build's screenshots folder ($KIT_E2E_SHOTS when set); a test that
  // passes leaves none.
  void TearDown() override {
    const std::string path = screenshot_path();
    std::remove(path.c_str());
    if (!HasFailure()) return;
    describe_program();
    if (last_shot_.w == 0) return;
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    if (save_ppm(last_shot_, path)) std::fprintf(stderr, "last screenshot: %s\n", path.c_str());
    std::fprintf(stderr, "its frame, read at (%d, %d) %d x %d on the %d x %d screen, by text cell:\n%s", picture_.x,
                 picture_.y, picture_.w, picture_.h, last_shot_.w, last_shot_.h,
                 describe(frame_from(last_shot_, picture_)).c_str());
  }

  // What the program was doing when the test failed, for the log: whether it runs,
  // and each thread's state and where in the kernel it waits.
  void describe_program() {
    if (program_.pid() <= 0) return;  // never started
    if (!program_.running()) {
      std::fprintf(stderr, "bradok had ended\n");
      return;
    }
    const std::string task = "/proc/" + std::to_string(program_.pid()) + "/task";
    std::error_code ec;
    for (const auto& t : std::filesystem::directory_iterator(task, ec)) {
      const std::string dir = t.path().string();
      std::string comm = read_all(dir + "/comm");
      if (!comm.empty() && comm.back() == '\n') comm.pop_back();
      const std::string stat = read_all(dir + "/stat");
      const size_t close = stat.rfind(')');
      const char state = close != std::string::npos && close + 2 < stat.size() ? stat[close + 2] : '?';
      std::fprintf(stderr, "bradok thread %s (%s): state %c, waiting in %s\n", t.path().filename().c_str(),
                   comm.c_str(), state, read_all(dir + "/wchan").c_str());
    }
  }
  static std::string screenshot_path() {
    const testing::TestInfo* t = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(t->test_suite_name()) + "." + t->name() + ".ppm";
    std::replace(name.begin(), name.end(), '/', '-');
    const char* dir = std::getenv("KIT_E2E_SHOTS");
    return (dir != nullptr && *dir != '\0' ? std::string(dir) : std::string(KIT_E2E_SHOTS)) + "/" + name;
  }

  // Screenshots until `pred` holds for the frame (nullopt after `limit` or when the
  // program has ended). The time of the grab before the one that matched goes to
  // *before, the end of the matching grab to *after.
  std::optional<Frame> wait_frame(const std::function<bool(const Frame&)>& pred, std::chrono::milliseconds limit,
                                  Clock::time_point* before = nullptr, Clock::time_point* after = nullptr) {
    const auto end = Clock::now() + limit;
    Clock::time_point previous = Clock::now();
    while (Clock::now() < end && program_.running()) {
      const Clock::time_point started = Clock::now();
      last_shot_ = screen_.grab();
      Frame f = frame_from(last_shot_, picture_);
      if (pred(f)) {
        if (before) *before = previous;
        if (after) *after = Clock::now();
        return f;
      }
      previous = started;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return std::nullopt;
  }

  // Polls `pred` until it holds (false after `limit` or when the program has ended).
  bool wait_until(const std::function<bool()>& pred, std::chrono::milliseconds limit) {
    for (const auto end = Clock::now() + limit; Clock::now() < end && program_.running();) {
      if (pred()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  // The instruction screen is up, waiting for the name, and keys go to the window.
  void wait_for_name() {
    std::optional<Frame> f = wait_frame(waits_for_name, kWait);
    ASSERT_TRUE(f) << "no instruction screen; running " << program_.running()
                   << ", stderr: " << program_.file("stderr.txt");
    first_screen_ = *f;
    ASSERT_TRUE(wait_until([&] { return screen_.has_focus("bradok"); }, kWait)) << "the window has no focus";
  }

  // Types the four answers, each once its question shows, and waits for the practice
  // notice. The name is checked in its field once typed whole.
  void answer_questions(const std::string& name, const std::string& age, const std::string& sex,
                        const std::string& run) {
    const int underscore = first_screen_.count_in_cell(55, 12, kGreen);
    const int last = 46 + static_cast<int>(name.size()) - 1;
    xdotool({"type", "--delay", "40", name});
    // The name shows once its last character is in the field.
    std::optional<Frame> f = wait_frame(
        [&](const Frame& fr) { return name.empty() || fr.count_in_cell(last, 12, kGreen) != underscore; }, kWait);
    ASSERT_TRUE(f) << "the name is not shown";
    name_field_ = *f;
    xdotool({"key", "Return"});
    ASSERT_TRUE(wait_frame([](const Frame& fr) { return row_has(fr, 14, kGreen); }, kWait));
    if (!age.empty()) xdotool({"type", "--delay", "40", age});
    xdotool({"key", "Return"});
    ASSERT_TRUE(wait_frame([](const Frame& fr) { return row_has(fr, 16, kGreen); }, kWait));
    if (!sex.empty()) xdotool({"type", sex});
    xdotool({"key", "Return"});
    ASSERT_TRUE(wait_frame([](const Frame& fr) { return row_has(fr, 18, kGreen); }, kWait));
    if (!run.empty()) xdotool({"type", run});
    xdotool({"key", "Return"});
    practice_notice_ =
        wait_frame([](const Frame& fr) { return row_has(fr, 10, kGreen) && !row_has(fr, 0, kWhite); }, kWait);
    ASSERT_TRUE(practice_notice_) << "no practice notice";
  }

  // One trial: the ready prompt answered with the space bar, the fixation dot, the
  // digits read off the screen; then `key` (an xdotool key name) for the digits as
  // answer(left, right) chooses it, at a subject's pace. The digits, or {-1, -1}.
  std::pair<int, int> trial(const std::function<std::string(int, int)>& answer) {
    auto ready = [](const Frame& fr) {
      const int prompt = fr.count_in_box(256, 256, 383, 271, kBlack);
      return fr.at(0, 0) == kWhite && prompt > 20 && fr.count(kBlack) == prompt && fr.count(kWhite) + prompt == kPixels;
    };
    std::optional<Frame> f = wait_frame(ready, kWait);
    EXPECT_TRUE(f) << "no ready prompt";
    if (!f) return {-1, -1};
    expect_black_bars();
    xdotool({"key", "space"});
    auto fixation = [](const Frame& fr) {
      const int green = fr.count_in_box(317, 197, 321, 201, kGreen);
      return fr.at(319, 199) == kGreen && fr.count(kGreen) == green && fr.count(kWhite) + green == kPixels;
    };
    EXPECT_TRUE(wait_frame(fixation, kWait)) << "no fixation dot";
    auto digits = [](const Frame& fr) {
      return fr.count_in_box(kLeftX, kDigitY, kLeftX + kDigitSize - 1, kDigitY + kDigitSize - 1, kWhite) <
             kDigitSize * kDigitSize;
    };
    Clock::time_point seen;
    f = wait_frame(digits, kWait, nullptr, &seen);
    EXPECT_TRUE(f) << "no digits";
    if (!f) return {-1, -1};
    const int a = read_digit(*f, kLeftX, kDigitY);
    const int b = read_digit(*f, kRightX, kDigitY);
    EXPECT_GE(a, 1);
    EXPECT_GE(b, 1);
    EXPECT_NE(a, b);
    const int inside = kDigitSize * kDigitSize * 2;
    const int white_inside =
        f->count_in_box(kLeftX, kDigitY, kLeftX + kDigitSize - 1, kDigitY + kDigitSize - 1, kWhite) +
        f->count_in_box(kRightX, kDigitY, kRightX + kDigitSize - 1, kDigitY + kDigitSize - 1, kWhite);
    EXPECT_EQ(f->count(kWhite) - white_inside, kPixels - inside) << "only the digits on the page";
    // A subject's pace: the key goes 300 ms after the digits were seen (no check
    // depends on it; the live host's timing is measured by bench/timing).
    std::this_thread::sleep_until(seen + std::chrono::milliseconds(300));
    xdotool({"key", answer(a, b)});
    return {a, b};
  }

  // The results file's lines without their CR LF; *whole is false when a byte follows
  // the last CR LF.
  std::vector<std::string> results_lines(const std::string& name, bool* whole) const {
    const std::string results = program_.file(name);
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t p; (p = results.find("\r\n", start)) != std::string::npos; start = p + 2)
      lines.push_back(results.substr(start, p - start));
    *whole = start == results.size();
    return lines;
  }

  // The line on the digits' size, with its line end; empty when there is none.
  std::string size_line() const {
    const std::string err = program_.file("stderr.txt");
    for (const char* start : {"bradok: the digits are ", "bradok: the screen's physical size is unknown"}) {
      const size_t p = err.find(start);
      if (p != std::string::npos) return err.substr(p, err.find('\n', p) + 1 - p);
    }
    return "";
  }

  void xdotool(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    // The strings typed are UTF-8: xdotool reads them by its locale's character set.
    const pid_t pid = spawn(argv, {"DISPLAY=" + xserver_.display(), "LC_ALL=C.UTF-8"});
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "xdotool " << args.back();
  }

  // The digit whose image fills the box at (x0, y0), or -1.
  int read_digit(const Frame& f, int x0, int y0) const {
    for (int k = 1; k <= 9; ++k) {
      const Image& im = images_[k];
      bool same = im.w > 0;
      for (int y = 0; same && y < im.h; ++y)
        for (int x = 0; same && x < im.w; ++x) same = f.at(x0 + x, y0 + y) == im.c[y * im.w + x];
      if (same) return k;
    }
    return -1;
  }

  // The bars above and below the frame stay black.
  void expect_black_bars() const {
    int lit = 0;
    for (int y = 0; y < picture_.y; ++y)
      for (int x = 0; x < kScreenW; ++x) lit += last_shot_.at(x, y) != 0 || last_shot_.at(x, kScreenH - 1 - y) != 0;
    EXPECT_EQ(lit, 0);
  }

  // Every wait for a screen state: generous, so that a loaded machine passes too.
  static constexpr std::chrono::milliseconds kWait{60000};

  bool window_manager_ = true;  // openbox on the display, where installed
  XServer xserver_;
  Screen screen_;
  Program program_;
  host::FrameRect picture_ = kPicture;  // where the frame is on the screen
  Shot last_shot_;
  std::vector<Image> images_;
  Frame first_screen_, name_field_;
  std::optional<Frame> practice_notice_;
};

struct Answer {
  bool test;  // a test trial (recorded), not practice
  int left, right;
  bool nfer;     // the key pressed was an NFER key
  bool correct;  // it was the key the task asks for
};

// The name, typed with xdotool, shows whole in its field: nine distinct characters,
// the underscore among them looking like the empty field's.
constexpr char kName[] = "O'B-r.x_y";

TEST_F(LiveSession, PracticeAndTestTrialsThenStoppedByTerminate) {
  ASSERT_TRUE(program_.start({}, xserver_.display(), "sound.raw"));

  // Instruction screen, waiting for the name.
  ASSERT_NO_FATAL_FAILURE(wait_for_name());
  const Frame& f = first_screen_;
  EXPECT_TRUE(row_has(f, 0, kWhite, 20, 79));
  EXPECT_FALSE(row_has(f, 0, kWhite, 0, 19));
  for (int row : {4, 6, 8, 10}) EXPECT_TRUE(row_has(f, row, kCyan)) << "row " << row;
  EXPECT_TRUE(row_has(f, 6, kBlue)) << "NFER in reverse blue";
  EXPECT_TRUE(row_has(f, 8, kBlue)) << "XFER in reverse blue";
  EXPECT_TRUE(row_has(f, 12, kGreen, 2, 45)) << "the name question";
  EXPECT_FALSE(row_has(f, 12, kGreen, 56, 79));
  EXPECT_TRUE(rows_black(f, 13, 24)) << "nothing below the first question yet";

  // The four answers; each question shows once the answer before has been entered.
  ASSERT_NO_FATAL_FAILURE(answer_questions(kName, "21", "1", "3"));
  {
    auto cell_of = [](const Frame& fr, int column) {
      std::vector<int> dots;
      for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 8; ++x) dots.push_back(fr.at(column * 8 + x, 12 * 16 + y) == kGreen);
      return dots;
    };
    auto cell = [&](int column) { return cell_of(name_field_, column); };
    // An empty place of the field before typing, away from the cursor.
    const std::vector<int> empty = cell_of(first_screen_, 50);
    for (int i = 0; i < 9; ++i) {
      SCOPED_TRACE(std::string("character ") + kName[i]);
      EXPECT_EQ(cell(46 + i) == empty, kName[i] == '_');
      for (int j = 0; j < i; ++j) EXPECT_NE(cell(46 + i), cell(46 + j)) << kName[j];
    }
  }
  // The practice notice alone, at (24, 10).
  EXPECT_TRUE(rows_black(*practice_notice_, 0, 9));
  EXPECT_TRUE(rows_black(*practice_notice_, 11, 24));
  EXPECT_FALSE(row_has(*practice_notice_, 10, kGreen, 0, 23));

  const int kPractice[6][2] = {{4, 7}, {7, 8}, {3, 1}, {9, 6}, {1, 8}, {5, 2}};
  const int kTrials = 6 + 4;
  std::vector<Answer> answers;
  for (int i = 0; i < kTrials; ++i) {
    SCOPED_TRACE("trial " + std::to_string(i));
    const int t = i - 6;  // test trial number
    bool nfer = false, nfer_right = false;
    // The task is the default, the larger digit: NFER when the left one is larger.
    const auto [a, b] = trial([&](int left, int right) {
      nfer_right = left > right;
      nfer = t == 1 ? !nfer_right : t == 2 ? true : nfer_right;  // a deliberate error; Left Alt is NFER too
      return t == 2 ? std::string("Alt_L") : std::string(nfer ? "Muhenkan" : "Henkan_Mode");
    });
    ASSERT_GE(a, 1);
    if (i < 6) {
      EXPECT_EQ(a, kPractice[i][0]);
      EXPECT_EQ(b, kPractice[i][1]);
    }
    answers.push_back(Answer{t >= 0, a, b, nfer, nfer == nfer_right});
  }
  std::vector<Answer> recorded;
  for (const Answer& ans : answers)
    if (ans.test) recorded.push_back(ans);

  // The next ready prompt shows once the last trial's tones are over.
  ASSERT_TRUE(wait_frame(
      [](const Frame& fr) { return fr.at(0, 0) == kWhite && fr.count_in_box(256, 256, 383, 271, kBlack) > 20; },
      kWait));
  // Feedback: two tones for an answer scored correct, one for an error (a test
  // trial's score is in its line).
  bool whole = false;
  std::vector<std::string> lines = results_lines("O'B3.exp", &whole);
  ASSERT_EQ(lines.size(), 1 + recorded.size());
  size_t want_tones = 0;
  for (size_t i = 0, k = 0; i < answers.size(); ++i) {
    if (answers[i].test) answers[i].correct = lines[1 + k++][2] == '1';
    want_tones += answers[i].correct ? 2 : 1;
  }
  // The last tone reaches the sound file a few buffers later.
  std::vector<Tone> tones;
  EXPECT_TRUE(wait_until([&] { return (tones = tones_in(program_.file("sound.raw"))).size() >= want_tones; }, kWait));
  ASSERT_EQ(kill(program_.pid(), SIGTERM), 0);
  EXPECT_EQ(program_.wait_exit(kWait), 2);
  EXPECT_TRUE(stderr_holds(program_.file("stderr.txt"),
                           {"bradok: run stopped (terminated); all 4 test trials answered so far are in O'B3.exp"}));

  // The results file: O'B (the first three characters of the name) and the run number 3.
  lines = results_lines("O'B3.exp", &whole);
  EXPECT_TRUE(whole) << "every line ends with CR LF";
  ASSERT_EQ(lines.size(), 1 + recorded.size());
  const std::string& header = lines[0];
  const std::string tail = std::string(",") + kName + ",21,1";
  ASSERT_EQ(header.size(), 2 + 1 + 24 + tail.size()) << header;
  EXPECT_EQ(header.substr(0, 3), "\x91\xe5,");
  EXPECT_EQ(header.substr(27), tail);
  const std::string date = header.substr(3, 24);
  const time_t now = time(nullptr);
  char year[8];
  strftime(year, sizeof year, "%Y", localtime(&now));
  EXPECT_EQ(date.substr(20), year) << date;
  EXPECT_EQ(date[3], ' ');
  EXPECT_EQ(date[13], ':');
  EXPECT_EQ(date[16], ':');
  std::vector<int> ms_of;
  for (size_t k = 0; k < recorded.size(); ++k) {
    SCOPED_TRACE("test trial " + std::to_string(k));
    const Answer& ans = recorded[k];
    const std::string& line = lines[1 + k];
    ASSERT_EQ(line.size(), 8u) << line;
    EXPECT_EQ(line[0], '0' + ans.left);
    EXPECT_EQ(line[1], '0' + ans.right);
    const int ms = std::stoi(line.substr(3, 4));
    ms_of.push_back(ms);
    // The flag from the key and the recorded time (the time itself is the live
    // host's to get right: bench/timing measures it).
    const bool right_key = ans.nfer == (ans.left > ans.right);
    EXPECT_EQ(line[2], right_key && ms >= 100 && ms <= 3000 ? '1' : '0') << line;
    EXPECT_EQ(line[7], ans.nfer ? 'L' : 'R');
  }

  // The tones of every trial, in order, each exactly as long in samples as the
  // feedback makes it: correct 10 ticks at the first step, 10 silent, 30 ticks five
  // steps lower; an error 40 ticks at step 1. delay_ticks(n) lasts n - 1 ticks of 10 ms.
  ASSERT_EQ(tones.size(), want_tones);
  size_t next = 0, test_no = 0;
  for (const Answer& ans : answers) {
    SCOPED_TRACE("tones of the trial " + std::to_string(ans.left) + std::to_string(ans.right));
    const int ms = ans.test ? ms_of[test_no++] : 0;
    if (!ans.correct) {
      const Tone& only = tones[next++];
      EXPECT_EQ(only.length, ticks(39));
      EXPECT_NEAR(only.hz, tone_hz(1), tone_hz(1) * 0.01);
      continue;
    }
    const Tone& first = tones[next++];
    const Tone& second = tones[next++];
    EXPECT_EQ(first.length, ticks(9));
    EXPECT_EQ(second.start - (first.start + first.length), ticks(9));
    EXPECT_EQ(second.length, ticks(29));
    EXPECT_NEAR(second.hz / first.hz, std::pow(2.0, -5.0 / 12), 0.01);
    if (ans.test) {
      EXPECT_NEAR(first.hz, tone_hz(first_step(ms)), tone_hz(first_step(ms)) * 0.01) << ms << " ms";
    }
  }
}

// Every way of ending a run from outside ends it at once with status 2 and one line
// on standard error. Here the run is stopped before the results file exists.
enum class StopBy { kInterrupt, kWindowClose, kCtrlC };

// A run stopped from outside in the way the parameter names; `signal` is the one
// sent for kInterrupt.
// The digits' size on this screen, from the size the X server reports (Xvfb: its
// -dpi, 100 unless told), in one line when the window opens.
TEST_F(LiveSession, SaysTheDigitsSizeOnThisScreen) {
  ASSERT_TRUE(program_.start({}, xserver_.display()));
  ASSERT_NO_FATAL_FAILURE(wait_for_name());
  // The ink of data/symnum.ptn's digits 1-9, worked out once from the file: 4 is the widest (38
  // dots), 3, 6, 8 and 9 the tallest (48).
  const host::DotBox digits{38, 48};
  int w_mm = 0, h_mm = 0;
  screen_.size_mm(&w_mm, &h_mm);
  ASSERT_GT(w_mm, 0);
  const std::string want =
      host::digit_size_line(host::fit_frame(kScreenW, kScreenH, host::DotShape::kOriginal), digits,
                            host::ScreenSize{kScreenW, kScreenH, static_cast<double>(w_mm), static_cast<double>(h_mm)});
  EXPECT_EQ(size_line(), want + "\n");
  EXPECT_NE(want.find(" mm tall on this screen ("), std::string::npos) << want;
  kill(program_.pid(), SIGTERM);
  EXPECT_EQ(program_.wait_exit(kWait), 2);
}

// Characters the PC-98 keyboard has no key for (here a katakana and an accented
// letter, as xdotool types them through a keysym) are refused with the field's beep
// each, and nothing of them reaches the name.
TEST_F(LiveSession, TypedJapaneseIsRefusedWithABeep) {
  ASSERT_TRUE(program_.start({}, xserver_.display(), "sound.raw"));
  ASSERT_NO_FATAL_FAILURE(wait_for_name());
  const int underscore = first_screen_.count_in_cell(55, 12, kGreen);
  xdotool({"type", "--delay", "150", "\u30bd\u00e9a"});  // apart, so the beeps do not run together
  std::optional<Frame> f =
      wait_frame([&](const Frame& fr) { return fr.count_in_cell(46, 12, kGreen) != underscore; }, kWait);
  ASSERT_TRUE(f) << "the a is not shown";
  std::vector<Tone> tones;
  EXPECT_TRUE(wait_until([&] { return (tones = tones_in(program_.file("sound.raw"))).size() >= 2; }, kWait))
      << tones.size() << " beeps";
  EXPECT_EQ(tones.size(), 2u);
  for (const Tone& t : tones) EXPECT_NEAR(t.length, ticks(3), ticks(1)) << "the field's beep: " << t.length;
  EXPECT_EQ(f->count_in_cell(48, 12, kGreen), underscore) << "only the a is in the field";
  kill(program_.pid(), SIGTERM);
  EXPECT_EQ(program_.wait_exit(kWait), 2);
}

// -a1: square dots, the frame scaled by 2 with bars of 112 rows above and below.
TEST_F(LiveSession, SquareDotsWithA1) {
  picture_ = host::FrameRect{0, 112, 1280, 800};
  ASSERT_TRUE(program_.start({"-a1"}, xserver_.display()));
  ASSERT_NO_FATAL_FAILURE(wait_for_name());
  expect_black_bars();
  EXPECT_NE(size_line().find(" mm tall on this screen ("), std::string::npos) << size_line();
  kill(program_.pid(), SIGTERM);
  EXPECT_EQ(program_.wait_exit(kWait), 2);
}

class StoppedRun : public LiveSession, public ::testing::WithParamInterface<StopBy> {
 protected:
  void stop_the_run(int signal) {
    switch (GetParam()) {
      case StopBy::kInterrupt:
        ASSERT_EQ(kill(program_.pid(), signal), 0);
        break;
      case StopBy::kWindowClose:
        ASSERT_TRUE(screen_.close_window("bradok"));
        break;
      case StopBy::kCtrlC:
        xdotool({"key", "ctrl+c"});
        break;
    }
  }
};

class LiveStop : public StoppedRun {};

TEST_P(LiveStop, EndsTheRunWithStatusTwo) {
  ASSERT_TRUE(program_.start({}, xserver_.display()));
  ASSERT_NO_FATAL_FAILURE(wait_for_name());
  ASSERT_NO_FATAL_FAILURE(stop_the_run(SIGINT));
  EXPECT_EQ(program_.wait_exit(kWait), 2);
  EXPECT_TRUE(stderr_holds(program_.file("stderr.txt"),
                           {"bradok: run stopped (*) before the results file was made; nothing was recorded"}));
  EXPECT_TRUE(program_.written().empty());
}

// A stop right after the answer of the first test trial, while its tones sound: the
// trial is in the file.
class LiveStopAfterAnswer : public StoppedRun {};

TEST_P(LiveStopAfterAnswer, TheAnsweredTrialIsInTheFile) {
  ASSERT_TRUE(program_.start({}, xserver_.display(), "sound.raw"));
  ASSERT_NO_FATAL_FAILURE(wait_for_name());
  ASSERT_NO_FATAL_FAILURE(answer_questions("Abe", "", "", "1"));
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE("practice trial " + std::to_string(i));
    ASSERT_GE(trial([](int a, int b) { return std::string(a > b ? "Muhenkan" : "Henkan_Mode"); }).first, 1);
  }
  // Seven answers, seven tone onsets: the eighth tone is the test trial's first.
  const auto [a, b] = trial([](int left, int right) { return std::string(left > right ? "Muhenkan" : "Henkan_Mode"); });
  ASSERT_GE(a, 1);
  ASSERT_TRUE(wait_until(
      [&] {
        const std::string bytes = program_.file("sound.raw");
        std::vector<Tone> t = tones_in(bytes);
        // The practice's 12 tones over and the next begun (sound after the last silence).
        return t.size() >= 12 && bytes.size() / sizeof(float) > static_cast<size_t>(t[11].start + t[11].length) &&
               bytes.find_last_not_of('\0') / sizeof(float) > static_cast<size_t>(t[11].start + t[11].length);
      },
      kWait))
      << "no tone after the answer";
  ASSERT_NO_FATAL_FAILURE(stop_the_run(SIGTERM));
  EXPECT_EQ(program_.wait_exit(kWait), 2);
  EXPECT_TRUE(stderr_holds(program_.file("stderr.txt"),
                           {"bradok: run stopped (*); the one test trial answered so far is in Abe1.exp"}));
  bool whole = false;
  const std::vector<std::string> lines = results_lines("Abe1.exp", &whole);
  EXPECT_TRUE(whole);
  ASSERT_EQ(lines.size(), 2u) << "the header and the answered trial";
  EXPECT_EQ(lines[1].substr(0, 2), std::to_string(a) + std::to_string(b));
  EXPECT_EQ(lines[1][7], a > b ? 'L' : 'R');
}

std::string stop_name(const ::testing::TestParamInfo<StopBy>& p) {
  switch (p.param) {
    case StopBy::kInterrupt: return "Signal";
    case StopBy::kWindowClose: return "WindowClose";
    case StopBy::kCtrlC: return "CtrlC";
  }
  return "";
}

INSTANTIATE_TEST_SUITE_P(Ways, LiveStop, ::testing::Values(StopBy::kInterrupt, StopBy::kWindowClose, StopBy::kCtrlC),
                         stop_name);
INSTANTIATE_TEST_SUITE_P(Ways, LiveStopAfterAnswer,
                         ::testing::Values(StopBy::kInterrupt, StopBy::kWindowClose, StopBy::kCtrlC), stop_name);

// A whole run on one core and on two, the X server, the window manager and xdotool
// on the same cores: the program, at real-time priority where it is granted (to
// root), must leave them the CPU. Every trial is answered rightly, kAnswerDelayMs
// after the digits were seen, so the run is the 6 practice and 72 test trials. And
// the same on a bare X server, as a kiosk PC runs one: no window manager, and the
// focus held by another window when bradok starts.
//
// A run takes about two minutes, nearly all of it the program's own pauses: per
// trial 290 ms after the ready key, 590 ms of fixation and 470 ms of feedback tones,
// and the practice notice and the closing words. The test adds the answer delay,
// xdotool's start (some 20 ms a key) and the time to see each screen.
//
// An answer counts from 100 ms: this delay and xdotool's start keep every recorded
// time some 30 ms above that, on one core and on two.
constexpr int kAnswerDelayMs = 120;
struct WholeRunSetup {
  std::vector<int> cores;
  bool window_manager;
};
void PrintTo(const WholeRunSetup& w, std::ostream* os) {
  *os << w.cores.size() << " cores, " << (w.window_manager ? "window manager" : "bare X server");
}

class LiveWholeRun : public LiveSession, public ::testing::WithParamInterface<WholeRunSetup> {
 protected:
  void SetUp() override {
    ASSERT_EQ(sched_getaffinity(0, sizeof saved_, &saved_), 0);
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int cpu : GetParam().cores) CPU_SET(cpu, &set);
    if (!CPU_ISSET(GetParam().cores.back(), &saved_)) GTEST_SKIP() << "not enough cores";
    // Everything started from here on (Xvfb, openbox, xdotool, bradok) inherits it.
    ASSERT_EQ(sched_setaffinity(0, sizeof set, &set), 0);
    window_manager_ = GetParam().window_manager;
    LiveSession::SetUp();
    if (!window_manager_) {
      ASSERT_TRUE(screen_.hold_focus());
    }
  }
  void TearDown() override {
    sched_setaffinity(0, sizeof saved_, &saved_);
    LiveSession::TearDown();
  }

  cpu_set_t saved_{};
};

// The policy of the program's main thread (the one that runs the machine) and the
// memory it has locked, in kB.
int main_thread_policy(pid_t pid) { return sched_getscheduler(pid) & ~SCHED_RESET_ON_FORK; }
long locked_kb(pid_t pid) {
  std::istringstream in(read_all("/proc/" + std::to_string(pid) + "/status"));
  for (std::string line; std::getline(in, line);)
    if (line.rfind("VmLck:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

TEST_P(LiveWholeRun, CompletesOnTheseCores) {
  using std::chrono::milliseconds;
  ASSERT_TRUE(program_.start({}, xserver_.display()));
  ASSERT_TRUE(wait_frame(waits_for_name, milliseconds(60000)))
      << "no instruction screen; running " << program_.running() << ", stderr: " << program_.file("stderr.txt");
  // The first screen comes up once the window has the keys: the name typed at once
  // is not lost.
  EXPECT_TRUE(screen_.has_focus("bradok")) << "instruction screen shown without the focus";
  EXPECT_NE(program_.file("stderr.txt").find("bradok: key times: X server stamps"), std::string::npos)
      << "Xvfb's stamps are CLOCK_MONOTONIC ms: " << program_.file("stderr.txt");
  const bool root = geteuid() == 0;
  if (root) {
    EXPECT_EQ(main_thread_policy(program_.pid()), SCHED_FIFO) << "real-time priority is granted to root";
    EXPECT_GT(locked_kb(program_.pid()), 0) << "memory locked";
  }
  xdotool({"type", "--delay", "40", "Jiro"});
  xdotool({"key", "Return"});
  ASSERT_TRUE(wait_frame([](const Frame& fr) { return row_has(fr, 14, kGreen); }, milliseconds(10000)));
  xdotool({"type", "--delay", "40", "30"});
  xdotool({"key", "Return"});
  ASSERT_TRUE(wait_frame([](const Frame& fr) { return row_has(fr, 16, kGreen); }, milliseconds(10000)));
  xdotool({"key", "2", "Return"});
  ASSERT_TRUE(wait_frame([](const Frame& fr) { return row_has(fr, 18, kGreen); }, milliseconds(10000)));
  xdotool({"key", "1", "Return"});

  // Trials until the run ends (a trial judged wrong comes again).
  int trials = 0;
  for (; trials < 100; ++trials) {
    SCOPED_TRACE("trial " + std::to_string(trials));
    if (!wait_frame(shows_ready, milliseconds(20000))) break;  // the run has ended (or no prompt: see below)
    xdotool({"key", "space"});
    Clock::time_point before, seen;
    std::optional<Frame> f = wait_frame(shows_digits, milliseconds(20000), &before, &seen);
    ASSERT_TRUE(f) << "no digits";
    const int a = read_digit(*f, kLeftX, kDigitY);
    const int b = read_digit(*f, kRightX, kDigitY);
    ASSERT_GE(a, 1);
    ASSERT_GE(b, 1);
    std::this_thread::sleep_until(seen + milliseconds(kAnswerDelayMs));
    xdotool({"key", a > b ? "Muhenkan" : "Henkan_Mode"});  // the larger digit
  }
  EXPECT_GE(trials, 6 + 72);
  // The thanks screen, then the end.
  EXPECT_EQ(program_.wait_exit(std::chrono::seconds(30)), 0) << program_.file("stderr.txt");
  // Root is granted real-time priority and locked memory; another user is told, in one line.
  EXPECT_TRUE(stderr_holds(program_.file("stderr.txt"), root ? std::vector<std::string>{}
                                                             : std::vector<std::string>{kRefusal}));
  if (root) {
    EXPECT_EQ(program_.file("stderr.txt").find("the run goes on without"), std::string::npos);
  }
  const std::string results = program_.file("Jir1.exp");
  std::istringstream in(results);
  std::string line;
  std::getline(in, line);  // the header
  int correct = 0;
  while (std::getline(in, line)) correct += line.size() == 9 && line[2] == '1';
  EXPECT_EQ(correct, 72) << results;
}

// ---- The start-up line on real time names the X server by its process.

class LiveRealtimeLine : public LiveSession {};

TEST_F(LiveRealtimeLine, NamesTheXServerThatShowsTheWindow) {
  ASSERT_TRUE(program_.start({}, xserver_.display()));
  ASSERT_NO_FATAL_FAILURE(wait_for_name());
  ASSERT_EQ(kill(program_.pid(), SIGTERM), 0);
  EXPECT_EQ(program_.wait_exit(kWait), 2);
  const std::string pid = std::to_string(xserver_.pid());
  // Xvfb has no input thread of its own; whoever runs the test decides the priorities.
  EXPECT_TRUE(stderr_holds(program_.file("stderr.txt"),
                           {"bradok: real time: bradok at *; the X server Xvfb (pid " + pid +
                                ") reads input in its main thread at *",
                            "bradok: run stopped (*) before the results file was made; nothing was recorded"}));
}

// ---- A new resolution during a session: the picture is fitted anew and the
// digits' size said again.

class LiveResolution : public LiveSession {};

TEST_F(LiveResolution, TheSizeLineAgainWithTheNewPicture) {
  ASSERT_TRUE(program_.start({}, xserver_.display()));
  ASSERT_NO_FATAL_FAILURE(wait_for_name());
  const std::string first = size_line();
  ASSERT_FALSE(first.empty());
  ASSERT_TRUE(screen_.set_resolution(1024, 768));
  const host::FrameRect now = host::fit_frame(1024, 768, host::DotShape::kOriginal).rect;
  const std::string again = "bradok: the digits are up to * mm wide and * mm tall on this screen (*), from its "
                            "reported size of * (the picture re-fitted at *:*:*, now " +
                            std::to_string(now.w) + " x " + std::to_string(now.h) + " pixels)";
  auto said_again = [&] {
    std::istringstream in(program_.file("stderr.txt"));
    for (std::string line; std::getline(in, line);)
      if (line_matches(line, again)) return true;
    return false;
  };
  EXPECT_TRUE(wait_until(said_again, kWait)) << program_.file("stderr.txt");
  ASSERT_EQ(kill(program_.pid(), SIGTERM), 0);
  EXPECT_EQ(program_.wait_exit(kWait), 2);
  std::string first_pattern = first.substr(0, first.size() - 1);
  for (char c : {'(', ')', '[', ']', '*', '?'}) {
    for (size_t p = first_pattern.find(c); p != std::string::npos; p = first_pattern.find(c, p + 2))
      first_pattern.insert(p, "\\");
  }
  // Once at the start, once after the change, nothing more.
  EXPECT_TRUE(stderr_holds(program_.file("stderr.txt"),
                           {first_pattern, again,
                            "bradok: run stopped (*) before the results file was made; nothing was recorded"}));
}

// ---- Another window opens during a session.

class LiveIntruder : public LiveSession {};

// A window that opens while the name is typed takes no key: the name reaches the
// header whole, the focus comes back, and standard error says how long it was away.
TEST_F(LiveIntruder, AWindowOpenedMidRunTakesNoKey) {
  ASSERT_TRUE(program_.start({}, xserver_.display()));
  ASSERT_NO_FATAL_FAILURE(wait_for_name());
  xdotool({"type", "--delay", "40", "Tay"});
  ASSERT_TRUE(screen_.open_window("intruder"));
  xdotool({"type", "--delay", "40", "lorson"});
  xdotool({"key", "Return"});
  ASSERT_TRUE(wait_frame([](const Frame& fr) { return row_has(fr, 14, kGreen); }, kWait)) << "no age question";
  for (int i = 0; i < 3; ++i) xdotool({"key", "Return"});
  ASSERT_TRUE(wait_until([&] { return program_.file("Tay.exp").find('\n') != std::string::npos; }, kWait))
      << "no header line";
  EXPECT_TRUE(screen_.has_focus("bradok"));
  ASSERT_EQ(kill(program_.pid(), SIGTERM), 0);
  EXPECT_EQ(program_.wait_exit(kWait), 2);
  const std::string header = program_.file("Tay.exp");
  EXPECT_NE(header.find(",Taylorson,"), std::string::npos) << header;
  // Each loss is said with its length (the window manager's focusing the new window
  // and the window's own request may be two); nothing else is out of the ordinary.
  std::istringstream in(program_.file("stderr.txt"));
  std::string err;
  int losses = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("bradok: the window lost the keyboard focus", 0) != 0) {
      err += line + "\n";
      continue;
    }
    ++losses;
    EXPECT_TRUE(line_matches(line, "bradok: the window lost the keyboard focus at *:*:* for * ms; bradok kept "
                                   "the keyboard"))
        << line;
  }
  EXPECT_GE(losses, 1);
  EXPECT_TRUE(stderr_holds(err, {"bradok: run stopped (*) before the first test trial was answered; Tay.exp holds "
                                 "only its header (practice trials are not recorded)"}));
}

// The keyboard is held: the window manager's Alt+F4 does not close the window, and
// the session goes on.
TEST_F(LiveIntruder, AltF4ReachesNoWindowManager) {
  if (!xserver_.has_window_manager()) GTEST_SKIP() << "openbox is not installed";
  ASSERT_TRUE(program_.start({}, xserver_.display()));
  ASSERT_NO_FATAL_FAILURE(wait_for_name());
  xdotool({"key", "alt+F4"});
  xdotool({"type", "--delay", "40", "Abe"});
  xdotool({"key", "Return"});
  EXPECT_TRUE(wait_frame([](const Frame& fr) { return row_has(fr, 14, kGreen); }, kWait)) << "no age question";
  ASSERT_TRUE(program_.running()) << program_.file("stderr.txt");
  ASSERT_EQ(kill(program_.pid(), SIGTERM), 0);
  EXPECT_EQ(program_.wait_exit(kWait), 2);
  EXPECT_TRUE(stderr_holds(program_.file("stderr.txt"),
                           {"bradok: run stopped (terminated) before the results file was made; nothing was recorded"}));
}

// ---- The English screens name the keys of the keyboard the X server has.

struct KeyNamesCase {
  const char* layout;     // set with setxkbmap before the start; nullptr: Xvfb's own (us)
  std::vector<std::string> args;
  int left_cells, right_cells;  // the reversed key names' widths on rows 6 and 8
  int left_column;              // where the left one begins
};

const char* const kKeyNamesCaseNames[] = {"EnglishUs", "EnglishJp", "EnglishUsOptionN", "EnglishJpOptionA",
                                          "JapaneseUs"};

class LiveKeyNames : public LiveSession, public ::testing::WithParamInterface<KeyNamesCase> {};

TEST_P(LiveKeyNames, InReverseBlueWhereTheLayoutCallsForThem) {
  const KeyNamesCase& c = GetParam();
  if (c.layout != nullptr) {
    ASSERT_TRUE(on_path("setxkbmap")) << "setxkbmap is not installed (scripts/deps.sh installs it)";
    const pid_t p = spawn({"setxkbmap", "-display", xserver_.display(), c.layout}, {});
    int status = -1;
    ASSERT_EQ(waitpid(p, &status, 0), p);
    ASSERT_EQ(status, 0);
  }
  ASSERT_TRUE(program_.start(c.args, xserver_.display()));
  ASSERT_NO_FATAL_FAILURE(wait_for_name());
  auto blue_cells = [&](int row, int* first) {
    int n = 0;
    for (int col = 0; col < 80; ++col) {
      if (first_screen_.count_in_cell(col, row, kBlue) == 0) continue;
      if (n++ == 0) *first = col;
    }
    return n;
  };
  int left = -1, right = -1;
  EXPECT_EQ(blue_cells(6, &left), c.left_cells);
  EXPECT_EQ(left, c.left_column);
  EXPECT_EQ(blue_cells(8, &right), c.right_cells);
  EXPECT_TRUE(row_has(first_screen_, 12, kGreen, 46, 55)) << "the name's field where it always is";
  ASSERT_EQ(kill(program_.pid(), SIGTERM), 0);
  EXPECT_EQ(program_.wait_exit(kWait), 2);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, LiveKeyNames,
    ::testing::Values(KeyNamesCase{nullptr, {"-len"}, 8, 9, 65},         // Left Alt, Right Alt
                      KeyNamesCase{"jp", {"-len"}, 4, 4, 70},            // NFER, XFER
                      KeyNamesCase{nullptr, {"-len", "-kn"}, 4, 4, 70},  // the option rules
                      KeyNamesCase{"jp", {"-ka", "-len"}, 8, 9, 65},
                      KeyNamesCase{nullptr, {}, 4, 4, 57}),  // Japanese: NFER and XFER always
    [](const ::testing::TestParamInfo<KeyNamesCase>& p) { return std::string(kKeyNamesCaseNames[p.index]); });

INSTANTIATE_TEST_SUITE_P(Cpusets, LiveWholeRun,
                         ::testing::Values(WholeRunSetup{{0}, true}, WholeRunSetup{{0, 1}, true},
                                           WholeRunSetup{{0, 1}, false}),
                         [](const ::testing::TestParamInfo<WholeRunSetup>& p) {
                           return std::string(p.param.cores.size() == 1 ? "OneCore" : "TwoCores") +
                                  (p.param.window_manager ? "" : "NoWindowManager");
                         });

}  // namespace
}  // namespace e2e
