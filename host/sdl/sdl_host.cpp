#include "host/sdl/sdl_host.hpp"

#include <SDL.h>
#include <SDL_syswm.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "host/fit.hpp"
#include "host/sdl/keymap.hpp"
#include "host/sdl/screen_size.hpp"
#include "host/sdl/timing_check.hpp"
#include "host/sdl/x_focus.hpp"
#include "pc98/machine.hpp"
#include "kit/exit_status.hpp"

namespace host {
namespace {

using pc98::Time;

int64_t mono_ns(const timespec& ts) { return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec; }

// SIGINT and SIGTERM set the flag and wake the wait through the pipe.
volatile sig_atomic_t g_signal = 0;
int g_signal_pipe[2] = {-1, -1};

void on_signal(int sig) {
  g_signal = sig;
  const int saved = errno;
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = write(g_signal_pipe[1], &byte, 1);
  errno = saved;
}

// The local time of day of `t`, as HH:MM:SS.
std::string time_of_day(time_t t) {
  char when[16] = "?";
  tm local{};
  if (localtime_r(&t, &local)) std::strftime(when, sizeof when, "%H:%M:%S", &local);
  return when;
}

}  // namespace

SdlHost::SdlHost() {
  // Sleeps end when asked, not up to 50 us later.
  prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
  if (g_signal_pipe[0] < 0 && pipe2(g_signal_pipe, O_NONBLOCK | O_CLOEXEC) != 0) g_signal_pipe[0] = -1;
  if (g_signal_pipe[0] >= 0) wake_fds_.push_back(g_signal_pipe[0]);
  g_signal = 0;
  struct sigaction sa {};
  sa.sa_handler = on_signal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, &old_int_);
  sigaction(SIGTERM, &sa, &old_term_);
}

SdlHost::~SdlHost() {
  close_display();
  sigaction(SIGINT, &old_int_, nullptr);
  sigaction(SIGTERM, &old_term_, nullptr);
}

void SdlHost::close_display() {
  // The connection closes with the display: no more waiting on it.
  if (x_display_) std::erase(wake_fds_, ConnectionNumber(x_display_));
  focus_back(clock_.now(), true);
  realtime_.end();
  audio_.reset();
  if (texture_) SDL_DestroyTexture(texture_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
  texture_ = nullptr;
  renderer_ = nullptr;
  gl_finish_ = nullptr;
  window_ = nullptr;
  x_display_ = nullptr;
  x_window_ = 0;
  if (video_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  video_ = false;
  SDL_Quit();
}

bool SdlHost::open_display(pc98::Machine& m) {
  if (window_) return true;
  if (!start_video()) return false;
  if (!create_window()) {
    close_display();
    return false;
  }
  attach_to_x11();
  open_key_stamps();
  start_audio();
  focused_ = wait_for_keyboard_focus(3000);
  if (!focused_)
    std::fprintf(stderr, "bradok: the window did not get the keyboard focus; keys typed elsewhere are lost\n");
  SDL_SetWindowKeyboardGrab(window_, SDL_TRUE);
  show(m);
  // Last, so that the threads made while opening (audio, drawing) are not real-time.
  if (want_realtime_) realtime_.begin(stderr);
  const XServerSched x = x_display_ ? x_server_of_connection(ConnectionNumber(x_display_)) : XServerSched{};
  std::fprintf(stderr, "bradok: %s\n", timing_line(own_sched(), realtime_.grant(), want_realtime_, x).c_str());
  return true;
}

bool SdlHost::start_video() {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  // The keyboard held for the whole session: a window that opens meanwhile gets no
  // key, and the window manager's own keys (Alt+Tab, Alt+F4) do not act.
  SDL_SetHint(SDL_HINT_GRAB_KEYBOARD, "1");
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  SDL_SetHint(SDL_HINT_RENDER_VSYNC, "1");
  // Unless SDL_VIDEODRIVER says otherwise, only drivers that show something to a
  // person; Wayland is left out where it cannot connect (it would complain on stderr).
  if (!SDL_GetHint(SDL_HINT_VIDEODRIVER)) {
    std::string drivers;
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
      const std::string name = SDL_GetVideoDriver(i);
      if (name == "offscreen" || name == "dummy" || name == "evdev") continue;
      if (name == "wayland" && !std::getenv("XDG_RUNTIME_DIR")) continue;
      drivers += (drivers.empty() ? "" : ",") + name;
    }
    SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
  }
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "bradok: no display to show the experiment on (%s)\n", SDL_GetError());
    return false;
  }
  video_ = true;
  return true;
}

bool SdlHost::create_window() {
  // Created at the display's own size, so that it covers the screen even where no
  // window manager makes it full screen.
  SDL_DisplayMode mode{};
  int w = kFrameWidth, h = kFrameHeight;
  if (SDL_GetDesktopDisplayMode(0, &mode) == 0 && mode.w > 0 && mode.h > 0) {
    w = mode.w;
    h = mode.h;
  }
  window_ = SDL_CreateWindow("bradok", SDL_WINDOWPOS_CENTERED_DISPLAY(0), SDL_WINDOWPOS_CENTERED_DISPLAY(0), w,
                             h, SDL_WINDOW_FULLSCREEN_DESKTOP);
  if (window_) {
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  }
  if (renderer_)
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING, kFrameWidth,
                                 kFrameHeight);
  if (!texture_) {
    std::fprintf(stderr, "bradok: cannot open a window on the display (%s)\n", SDL_GetError());
    return false;
  }
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer_, &info) == 0 && info.name && std::string(info.name).rfind("opengl", 0) == 0)
    gl_finish_ = SDL_GL_GetProcAddress("glFinish");
  choose_picture();
  SDL_ShowCursor(SDL_DISABLE);
  // Characters arrive as text input, in the user's layout (keymap.hpp).
  SDL_StartTextInput();
  return true;
}

void SdlHost::attach_to_x11() {
  SDL_SysWMinfo wm;
  SDL_VERSION(&wm.version);
  if (!SDL_GetWindowWMInfo(window_, &wm) || wm.subsystem != SDL_SYSWM_X11) return;
  Display* dpy = wm.info.x11.display;
  x_display_ = dpy;
  x_window_ = wm.info.x11.window;
  wake_fds_.push_back(ConnectionNumber(dpy));
  sliced_ = false;
  x_display_name_ = DisplayString(dpy);
  window_manager_ = window_manager_running(dpy);
  // The first display's part of the screen, where the window was made.
  SDL_Rect r{};
  ScreenArea area{0, 0, DisplayWidth(dpy, DefaultScreen(dpy)), DisplayHeight(dpy, DefaultScreen(dpy))};
  if (SDL_GetDisplayBounds(0, &r) == 0 && r.w > 0 && r.h > 0) area = {r.x, r.y, r.w, r.h};
  take_screen_and_focus(dpy, wm.info.x11.window, area, window_manager_, 3000);
  // A window manager that did not make the window full screen is asked once more:
  // a frame around it would move the picture.
  if (window_manager_ && !covers_screen(dpy, wm.info.x11.window, area, 1000)) {
    SDL_SetWindowFullscreen(window_, 0);
    SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
    if (!covers_screen(dpy, wm.info.x11.window, area, 1000))
      std::fprintf(stderr, "bradok: the window manager did not make the window full screen\n");
  }
  // The server's own events carry its stamps on the keys.
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
  const std::vector<XClockProbe> probes = probe_x_clock(x_display_name_, 20);
  stamper_.trust_x(!probes.empty() && x_clock_is_monotonic(probes));
}

bool SdlHost::wait_for_keyboard_focus(int wait_ms) {
  // SDL passes typed text on only once it counts the window as focused, which may
  // be a while after the X server gave it the focus: until then a typed name would
  // be lost. The events that come meanwhile stay queued for the first wait.
  constexpr int kStep = 5;
  for (int waited = 0;; waited += kStep) {
    SDL_PumpEvents();
    if (SDL_GetKeyboardFocus() == window_) return true;
    if (waited >= wait_ms) return false;
    SDL_Delay(kStep);
  }
}

void SdlHost::open_key_stamps() {
  evdev_.open_devices();
  std::fprintf(stderr, "bradok: %s\n", key_stamp_summary().c_str());
}

std::string SdlHost::key_stamp_summary() const {
  std::string x = x_display_name_.empty()           ? "not on X"
                  : stamper_.x_trusted()            ? "X server stamps"
                                                    : "the X server's clock is not this machine's";
  if (evdev_.any()) {
    std::string devices;
    for (const std::string& n : evdev_.names()) devices += (devices.empty() ? "" : " ") + n;
    return "key times: kernel stamps for the response keys (" + devices + "), " +
           (stamper_.x_trusted() ? "X server stamps" : "read time (" + x + ")") + " for the others";
  }
  if (stamper_.x_trusted()) return "key times: X server stamps (no input device readable for kernel stamps)";
  return "key times: when read (" + x + "; no input device readable for kernel stamps)";
}

void SdlHost::start_audio() {
  audio_ = std::make_unique<AudioOut>(clock_);
  if (!audio_->ok()) {
    std::fprintf(stderr, "bradok: no audio device (%s); running without sound\n", audio_->error().c_str());
  } else if (beeper_on_) {
    audio_->change(clock_.now(), beeper_on_, beeper_hz_);
  }
}

void SdlHost::set_realtime(bool on) {
  want_realtime_ = on;
  if (!window_) return;
  if (on && !realtime_.begun()) realtime_.begin(stderr);
  if (!on) realtime_.end();
}

void SdlHost::set_observer(SdlHostObserver* o) { observer_ = o; }

void SdlHost::sound(Time at, bool on, double hz) {
  beeper_on_ = on;
  beeper_hz_ = hz;
  if (audio_) audio_->change(at, on, hz);
}

void SdlHost::choose_picture() {
  if (!ask_picture_) return;
  const PictureChoice choice = ask_picture_();
  shape_ = choice.shape;
  if (choice.digits.w <= 0 || choice.digits.h <= 0) return;
  digits_ = choice.digits;
  int w = 0, h = 0;
  if (SDL_GetRendererOutputSize(renderer_, &w, &h) != 0 || w <= 0 || h <= 0) return;
  report_digit_size(fit_frame(w, h, shape_), false);
}

void SdlHost::report_digit_size(const FrameFit& fit, bool again) {
  reported_fit_ = fit;
  size_due_ = false;
  // The window's pixels are the screen's (the window may be smaller than the screen).
  std::string line = digit_size_line(fit, digits_, reported_screen_size(window_));
  if (again) {
    line += " (the picture re-fitted at " + time_of_day(std::time(nullptr)) + ", now " + std::to_string(fit.rect.w) + " x " +
            std::to_string(fit.rect.h) + " pixels)";
  }
  std::fprintf(stderr, "%s\n", line.c_str());
}

void SdlHost::show(pc98::Machine& m) {
  const pc98::Frame& f = m.frame();
  shown_serial_ = m.frame_serial();
  SDL_UpdateTexture(texture_, nullptr, f.rgb.data(), pc98::Frame::kWidth * 3);
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(renderer_, &w, &h);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  if (w > 0 && h > 0) {
    const FrameFit fit = fit_frame(w, h, shape_);
    // A new resolution: the digits' size is said again, after the frame is shown.
    if (reported_fit_ && !(fit == *reported_fit_)) {
      size_due_ = true;
      due_fit_ = fit;
    }
    const FrameRect r = fit.rect;
    const SDL_Rect dst{r.x, r.y, r.w, r.h};
    SDL_RenderCopy(renderer_, texture_, nullptr, &dst);
  }
  SDL_RenderPresent(renderer_);
  // With OpenGL the swap is only queued; glFinish waits until it has been done
  // (with vsync: until the frame is on its way to the screen).
  if (gl_finish_) reinterpret_cast<void (*)()>(gl_finish_)();
}

Time SdlHost::present(pc98::Machine& m, Time now) {
  if (!window_) return now;
  show(m);
  const Time shown = std::max(now, clock_.now());
  if (observer_) observer_->presented(now, shown);
  return shown;
}

void SdlHost::end_run(pc98::Machine& m, const char* why) {
  stop_reason_ = why;
  m.stop(kit::kExitStopped);
}

void SdlHost::take_key(pc98::Machine& m, uint16_t word, Time read_at) {
  const int64_t read_ns = mono_ns(clock_.to_timespec(read_at));
  const KeyStamp k = time_press(stamper_, evdev_, word, read_ns, x_key_ms_);
  const Time at = clock_.at(
      timespec{static_cast<time_t>(k.at_ns / 1000000000), static_cast<long>(k.at_ns % 1000000000)});
  m.key_press(word, at);
  key_read_at_ = key_read_ ? std::min(key_read_at_, at) : at;
  key_read_ = true;
  if (observer_) observer_->key_read(word, read_at, x_key_ms_ ? int64_t{*x_key_ms_} : -1, at, k.source);
}

void SdlHost::pump(pc98::Machine& m) {
  if (g_signal != 0) {
    char buf[16];
    while (read(g_signal_pipe[0], buf, sizeof buf) > 0) {
    }
    end_run(m, g_signal == SIGINT ? "interrupted" : "terminated");
  }
  if (!video_) return;
  x_key_ms_.reset();  // a stamp belongs to the press read with it
  SDL_PumpEvents();
  // Every event is in hand once the pump returns: the upper bound on their times.
  const Time read_at = clock_.now();
  // After the pump: the kernel stamped every press that the X server has sent.
  if (evdev_.any()) evdev_.drain(mono_ns(clock_.to_timespec(clock_.now())));
  SDL_Event e;
  while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
    switch (e.type) {
      case SDL_QUIT:
        end_run(m, "window closed");
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) end_run(m, "window closed");
        if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
          shown_serial_ = ~uint64_t{0};
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) focus_lost(read_at);
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) focus_back(read_at, false);
        break;
      case SDL_KEYDOWN: {
        const SDL_Keysym& k = e.key.keysym;
        if (is_interrupt(k.sym, k.mod)) end_run(m, "Ctrl+C");
        const uint16_t word = key_word(k.scancode);
        if (word != 0) {
          take_key(m, word, read_at);
        } else if (observer_) {
          observer_->key_read(0, read_at, x_key_ms_ ? int64_t{*x_key_ms_} : -1, read_at, StampSource::kRead);
        }
        break;
      }
      case SDL_TEXTINPUT:  // after the key press that typed it, whose stamp it keeps
        for (const uint16_t word : text_key_words(e.text.text)) take_key(m, word, read_at);
        break;
      case SDL_SYSWMEVENT:
        if (e.syswm.msg->subsystem == SDL_SYSWM_X11 && e.syswm.msg->msg.x11.event.type == KeyPress)
          x_key_ms_ = static_cast<uint32_t>(e.syswm.msg->msg.x11.event.xkey.time);
        break;
      default:
        break;
    }
  }
}

void SdlHost::focus_lost(Time at) {
  if (focus_away_.has_value()) return;
  focus_away_ = at;
  focus_away_clock_ = std::time(nullptr);
  keys_held_while_away_ = true;
  retake_focus(at);
}

void SdlHost::retake_focus(Time at) {
  focus_asked_ = at;
  SDL_RaiseWindow(window_);
  SDL_SetWindowInputFocus(window_);
  SDL_SetWindowKeyboardGrab(window_, SDL_TRUE);
  // SDL may let the keyboard go with the focus: it is held again at once on SDL's
  // connection, and the server's answer says whether it is the window's.
  if (x_display_ && x_window_) {
    keys_held_while_away_ = keys_held_while_away_ && XGrabKeyboard(x_display_, x_window_, True, GrabModeAsync,
                                                                   GrabModeAsync, CurrentTime) == GrabSuccess;
    XFlush(x_display_);
  } else {
    keys_held_while_away_ = false;
  }
}

void SdlHost::focus_back(Time at, bool at_end) {
  if (!focus_away_.has_value()) return;
  const double ms = (at - *focus_away_).count_ns() / 1e6;
  // While the keyboard is held, keys typed meanwhile come to the window all the same.
  std::fprintf(stderr, "bradok: the window lost the keyboard focus at %s for %.0f ms%s; %s\n",
               time_of_day(focus_away_clock_).c_str(), ms,
               at_end ? ", until the end of the session" : "",
               keys_held_while_away_ ? "bradok kept the keyboard"
                                     : "keys typed meanwhile may have gone to the other window");
  focus_away_.reset();
}

Time SdlHost::wait(pc98::Machine& m, Time now, Time deadline) {
  if (audio_) audio_->reached(now);
  key_read_ = false;
  for (;;) {
    pump(m);
    // Asked again while another window keeps the focus, as long as it does.
    if (focus_away_.has_value() && clock_.now() - focus_asked_ >= pc98::Duration::ms(100)) retake_focus(clock_.now());
    if (window_ && m.frame_serial() != shown_serial_) show(m);
    if (size_due_) report_digit_size(due_fit_, true);
    // A key read after the deadline waits in the machine's queue for its time.
    if (key_read_ && key_read_at_ <= deadline) {
      return std::max(std::max(key_read_at_, now), std::min(clock_.now(), deadline));
    }
    if (const Time t = clock_.now(); t >= deadline) {
      if (observer_) observer_->deadline_reached(deadline, t);
      return deadline;
    }
    if (observer_) observer_->sleeping(deadline);
    // Xlib reads events off the connection whenever it waits there for a reply, as
    // drawing a frame does: those wait in its own queue, where a sleep on the
    // connection would not see them before the next event came.
    if (x_display_ && XEventsQueued(x_display_, QueuedAlready) > 0) continue;
    if (audio_) audio_->waiting(deadline);
    sleeper_.sleep_until(deadline, wake_fds_, sliced_ && video_);
    if (audio_) audio_->awake();
  }
}

}  // namespace host
