// The live host: the machine on a real screen, keyboard and beeper, in real time.
// A full-screen SDL2 window (opened at the program's first screen touch) shows the
// 640 x 400 frame on black, at 4:3 or with square dots (fit.hpp), the mouse pointer
// hidden;
// PC keys and typed characters become PC-98 key words (keymap.hpp) stamped with
// the time they happened; the beeper plays through SDL audio. Closing the window, Ctrl+C in it,
// SIGINT or SIGTERM end the run at once with status 2 (stop_reason()).
//
// Key times: each press is timed by the earliest trustworthy bound on it
// (key_stamp.hpp): the moment the host read it, the X server's stamp + 1 ms once the
// server's clock has been checked to be CLOCK_MONOTONIC, and for the response keys
// the kernel's stamp where an input device can be read (evdev_keys.hpp). One line on
// standard error says, when the display opens, which stamps are in use. Under X11
// the host sleeps on the display connection, so a key wakes it as soon as the X
// server sends it; elsewhere it looks for events every SleepPolicy::slice. Between
// ticks it also sleeps, spinning through the last few hundred microseconds before
// each deadline.
//
// On an X server with no window manager (a kiosk PC) the host places its window
// over the whole screen and takes the keyboard focus itself; with one, it leaves
// that to the window manager and takes the focus only if none is given. The first
// frame is shown once SDL counts the window as focused (it drops typed text before
// that), so no key typed at the first sight of the screen is lost.
//
// While the display is open the thread that runs the machine is at real-time
// priority with its memory locked where the system allows it (priority.hpp).
//
// One SdlHost a process (it owns SIGINT and SIGTERM while it lives).
#pragma once
#include <signal.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/digit_size.hpp"
#include "host/fit.hpp"
#include "host/sdl/audio.hpp"
#include "host/sdl/evdev_keys.hpp"
#include "host/sdl/key_stamp.hpp"
#include "host/sdl/priority.hpp"
#include "host/sdl/realtime.hpp"
#include "pc98/host.hpp"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
struct _XDisplay;

namespace host {

// What the host meets on the way, for measurements of its timing (bench/timing).
// Called on the machine's thread; the host acts the same with or without one.
class SdlHostObserver {
 public:
  virtual ~SdlHostObserver() = default;
  // A key press was read at `read_at`: its key word (0 when it has no part in the
  // experiment), the X server's time stamp on the event (the server's clock in ms,
  // wrapping at 2^32) or -1 when the window is not on X, and the time it was given
  // (`stamped_at`, from `source`).
  virtual void key_read(uint16_t word, pc98::Time read_at, int64_t x_server_ms, pc98::Time stamped_at,
                        StampSource source) = 0;
  // A wait for `deadline` ended there; the clock read `real` when it returned.
  virtual void deadline_reached(pc98::Time deadline, pc98::Time real) = 0;
  // A page switch asked for at machine time `asked` was on the screen at `shown`.
  virtual void presented(pc98::Time asked, pc98::Time shown) = 0;
  // The host is about to sleep until `deadline` or the next event, every key read
  // so far handed over.
  virtual void sleeping(pc98::Time /*deadline*/) {}
};

// What the program wants of its picture, asked for when the window opens: the dots'
// shape, and the extent of its digits in dots (0 x 0: no digits to report on).
struct PictureChoice {
  DotShape shape = DotShape::kOriginal;
  DotBox digits;
};

class SdlHost : public pc98::Host {
 public:
  SdlHost();
  ~SdlHost() override;
  SdlHost(const SdlHost&) = delete;
  SdlHost& operator=(const SdlHost&) = delete;

  pc98::Time wait(pc98::Machine& m, pc98::Time now, pc98::Time deadline) override;
  pc98::Time present(pc98::Machine& m, pc98::Time now) override;
  void sound(pc98::Time at, bool on, double hz) override;
  bool open_display(pc98::Machine& m) override;

  // The machine's timeline (CLOCK_MONOTONIC since the host was made).
  const MonotonicClock& clock() const { return clock_; }
  // Why the run was stopped from outside ("window closed", "Ctrl+C", "interrupted",
  // "terminated"); empty while it was not.
  const char* stop_reason() const { return stop_reason_; }
  SleepPolicy& sleep_policy() { return sleeper_.policy; }
  // Real-time priority while the display is open (on unless switched off); a
  // switch while it is open takes effect at once. REQUIRES: on the machine's thread.
  void set_realtime(bool on);
  const RealtimeGrant& realtime() const { return realtime_.grant(); }
  // REQUIRES: `o` outlives the host, or is replaced by nullptr first.
  void set_observer(SdlHostObserver* o);
  // Asked once, when the window opens; with digits, the host then prints their size
  // on this screen in one line on standard error (digit_size.hpp), and again, with the
  // time, whenever the picture is fitted anew (a new resolution). Unset: 4:3, no line.
  void set_picture(std::function<PictureChoice()> ask) { ask_picture_ = std::move(ask); }
  // How keys are timed from the next press on (the earliest stamp unless changed,
  // for measurements).
  void set_key_rule(KeyRule r) { stamper_.set_rule(r); }
  // Which stamps are in use, as the line at the display's opening says it.
  std::string key_stamp_summary() const;

 private:
  // The phases of open_display.
  bool start_video();
  bool create_window();
  void attach_to_x11();
  // True once SDL counts the window as having the keyboard (at most wait_ms).
  bool wait_for_keyboard_focus(int wait_ms);
  void open_key_stamps();
  void start_audio();

  // Reads every waiting event and hands each key press to the machine stamped with
  // its time; ends the run on a request to stop.
  void pump(pc98::Machine& m);
  // Hands a key read at `read_at` to the machine, timed by its stamps.
  void take_key(pc98::Machine& m, uint16_t word, pc98::Time read_at);
  void show(pc98::Machine& m);
  // Takes the program's choice of picture and reports the digits' size.
  void choose_picture();
  // The digits' size line for the picture fitted as `fit`; `again`: after a change,
  // with its time.
  void report_digit_size(const FrameFit& fit, bool again);
  [[noreturn]] void end_run(pc98::Machine& m, const char* why);
  // Another window took the keyboard focus at `at`: it is taken back at once, and
  // again every 100 ms while it stays away; its return is said on standard error.
  void focus_lost(pc98::Time at);
  void retake_focus(pc98::Time at);
  // The focus is back at `at`, or the session ends without it (`at_end`).
  void focus_back(pc98::Time at, bool at_end);
  void close_display();

  MonotonicClock clock_;
  DeadlineSleeper sleeper_{clock_};
  bool want_realtime_ = true;
  RealtimeSession realtime_;
  SdlHostObserver* observer_ = nullptr;
  std::optional<uint32_t> x_key_ms_;  // the server's stamp on the key press being read
  KeyStamper stamper_;
  EvdevKeys evdev_;
  std::string x_display_name_;  // empty when not on X
  _XDisplay* x_display_ = nullptr;  // SDL's connection to the X server
  unsigned long x_window_ = 0;      // the window's X id
  bool window_manager_ = false;
  bool focused_ = false;
  std::optional<pc98::Time> focus_away_;  // since when another window has the focus
  time_t focus_away_clock_ = 0;           // the same, as the time of day
  pc98::Time focus_asked_;                // the last request to have it back
  bool keys_held_while_away_ = true;    // the keyboard stayed the window's meanwhile
  std::vector<int> wake_fds_;  // the signal pipe, the X connection
  bool sliced_ = true;
  bool key_read_ = false;   // in this wait, keys were handed over, stamped key_read_at_
  pc98::Time key_read_at_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  std::function<PictureChoice()> ask_picture_;
  DotShape shape_ = DotShape::kOriginal;
  DotBox digits_;                       // their extent; 0 x 0: no line to print
  std::optional<FrameFit> reported_fit_;  // the fit the last size line was for
  bool size_due_ = false;               // the picture was fitted anew: the line again
  FrameFit due_fit_;
  void* gl_finish_ = nullptr;  // glFinish when the renderer draws with OpenGL
  bool video_ = false;
  uint64_t shown_serial_ = ~uint64_t{0};
  std::unique_ptr<AudioOut> audio_;
  const char* stop_reason_ = "";
  bool beeper_on_ = false;
  double beeper_hz_ = 0;
  struct sigaction old_int_ {};
  struct sigaction old_term_ {};
};

}  // namespace host
