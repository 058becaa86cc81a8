// The live host's wait, on a private X server (no window manager), keys pressed
// through XTest as a keyboard would press them.
#include "host/sdl/sdl_host.hpp"

#include <gtest/gtest.h>
// After GoogleTest, whose names the X headers' macros (None, Bool) would spoil.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "pc98/keys.hpp"
#include "pc98/machine.hpp"
#include "support/xserver.hpp"

namespace host {
namespace {

using pc98::Duration;
using pc98::Time;

// Once, when the host is about to sleep: a key is pressed and released, and the
// host's own connection reads both events off the socket, as a round trip made
// while drawing a frame does, so that they wait in Xlib's queue and nothing more
// comes on the connection.
class PressBeforeSleep : public SdlHostObserver {
 public:
  PressBeforeSleep(Display* injector, Display* host) : injector_(injector), host_(host) {}
  void sleeping(Time) override {
    if (pressed_) return;
    pressed_ = true;
    const KeyCode key = XKeysymToKeycode(injector_, XK_Return);
    XTestFakeKeyEvent(injector_, key, True, 0);
    XTestFakeKeyEvent(injector_, key, False, 0);
    XSync(injector_, False);
    // The server delivers the faked events in its own time: round trips until the
    // release has come too.
    for (int i = 0; i < 2000 && !release_queued(); ++i) {
      XSync(host_, False);
      if (!release_queued()) usleep(1000);
    }
    queued_ = release_queued();
  }
  // A key release waits in Xlib's queue (the predicate sees each queued event and
  // takes none).
  bool release_queued() {
    bool seen = false;
    XEvent e;
    XCheckIfEvent(
        host_, &e,
        [](Display*, XEvent* q, XPointer arg) {
          if (q->type == KeyRelease) *reinterpret_cast<bool*>(arg) = true;
          return False;
        },
        reinterpret_cast<XPointer>(&seen));
    return seen;
  }
  void key_read(uint16_t word, Time, int64_t, Time, StampSource) override { words.push_back(word); }
  void deadline_reached(Time, Time) override {}
  void presented(Time, Time) override {}

  bool queued() const { return queued_; }
  std::vector<uint16_t> words;

 private:
  Display* injector_;
  Display* host_;
  bool pressed_ = false;
  bool queued_ = false;
};

TEST(SdlHostWait, EndsForAKeyAlreadyReadOffTheConnection) {
  if (!testsupport::on_path("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
  testsupport::XServer xserver;
  std::string why;
  ASSERT_TRUE(xserver.start(640, 400, &why, false)) << why;
  setenv("DISPLAY", xserver.display().c_str(), 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  Display* injector = XOpenDisplay(xserver.display().c_str());
  ASSERT_NE(injector, nullptr);
  int event = 0, error = 0, major = 0, minor = 0;
  ASSERT_TRUE(XTestQueryExtension(injector, &event, &error, &major, &minor)) << "no XTest";
  {
    SdlHost host;
    host.set_realtime(false);
    pc98::Machine machine(host);
    ASSERT_TRUE(host.open_display(machine));
    SDL_Window* window = SDL_GetKeyboardFocus();
    ASSERT_NE(window, nullptr) << "the window has not got the keyboard";
    SDL_SysWMinfo wm;
    SDL_VERSION(&wm.version);
    ASSERT_TRUE(SDL_GetWindowWMInfo(window, &wm));
    ASSERT_EQ(wm.subsystem, SDL_SYSWM_X11);
    PressBeforeSleep press(injector, wm.info.x11.display);
    host.set_observer(&press);

    // Nothing else comes: a sleep on the connection would last to the deadline.
    const Time now = host.clock().now();
    const Time deadline = now + Duration::ms(3000);
    const Time woke = host.wait(machine, now, deadline);
    host.set_observer(nullptr);
    ASSERT_TRUE(press.queued()) << "the key never reached the host's connection";
    EXPECT_EQ(press.words, std::vector<uint16_t>{pc98::keys::kReturn});
    EXPECT_LT(woke, deadline) << "slept with the key in Xlib's queue";
    EXPECT_NE(machine.next_key(), Time::never()) << "the key is the machine's to take";
  }
  XCloseDisplay(injector);
}

}  // namespace
}  // namespace host
