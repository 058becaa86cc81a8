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
#include <string>

#include "host/fit.hpp"
#include "host/sdl/keymap.hpp"
#include "host/sdl/screen_size.hpp"
#include "pc98/machine.hpp"
#include "kit/exit_status.hpp"

namespace host {
namespace {

using pc98::Time;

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
  realtime_.end();
  audio_.reset();
  if (texture_) SDL_DestroyTexture(texture_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
  texture_ = nullptr;
  renderer_ = nullptr;
  gl_finish_ = nullptr;
  window_ = nullptr;
  if (video_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  video_ = false;
  SDL_Quit();
}

bool SdlHost::open_display(pc98::Machine& m) {
  if (window_) return true;
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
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
    close_display();
    return false;
  }
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer_, &info) == 0 && info.name && std::string(info.name).rfind("opengl", 0) == 0)
    gl_finish_ = SDL_GL_GetProcAddress("glFinish");
  choose_picture();
  SDL_ShowCursor(SDL_DISABLE);
  if (observer_) SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
  // Characters arrive as text input, in the user's layout (keymap.hpp).
  SDL_StartTextInput();

  SDL_SysWMinfo wm;
  SDL_VERSION(&wm.version);
  if (SDL_GetWindowWMInfo(window_, &wm) && wm.subsystem == SDL_SYSWM_X11) {
    wake_fds_.push_back(ConnectionNumber(wm.info.x11.display));
    sliced_ = false;
  }

  audio_ = std::make_unique<AudioOut>(clock_);
  if (!audio_->ok()) {
    std::fprintf(stderr, "bradok: no audio device (%s); running without sound\n", audio_->error().c_str());
  } else if (beeper_on_) {
    audio_->change(clock_.now(), beeper_on_, beeper_hz_);
  }
  show(m);
  // Last, so that the threads made while opening (audio, drawing) are not real-time.
  if (want_realtime_) realtime_.begin(stderr);
  return true;
}

void SdlHost::set_realtime(bool on) {
  want_realtime_ = on;
  if (!window_) return;
  if (on && !realtime_.begun()) realtime_.begin(stderr);
  if (!on) realtime_.end();
}

void SdlHost::set_observer(SdlHostObserver* o) {
  observer_ = o;
  if (video_) SDL_EventState(SDL_SYSWMEVENT, o ? SDL_ENABLE : SDL_DISABLE);
}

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
  int w = 0, h = 0;
  if (SDL_GetRendererOutputSize(renderer_, &w, &h) != 0 || w <= 0 || h <= 0) return;
  // The window's pixels are the screen's (the window may be smaller than the screen).
  const std::string line = digit_size_line(fit_frame(w, h, shape_), choice.digits, reported_screen_size(window_));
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
    const FrameRect r = fit_frame(w, h, shape_).rect;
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
  m.key_press(word, read_at);
  key_read_ = true;
  key_read_at_ = read_at;
}

void SdlHost::pump(pc98::Machine& m) {
  if (g_signal != 0) {
    char buf[16];
    while (read(g_signal_pipe[0], buf, sizeof buf) > 0) {
    }
    end_run(m, g_signal == SIGINT ? "interrupted" : "terminated");
  }
  if (!video_) return;
  const Time read_at = clock_.now();
  SDL_PumpEvents();
  SDL_Event e;
  while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
    switch (e.type) {
      case SDL_QUIT:
        end_run(m, "window closed");
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) end_run(m, "window closed");
        if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
          shown_serial_ = ~uint64_t{0};
        break;
      case SDL_KEYDOWN: {
        const SDL_Keysym& k = e.key.keysym;
        if (is_interrupt(k.sym, k.mod)) end_run(m, "Ctrl+C");
        const uint16_t word = key_word(k.scancode);
        if (word != 0) take_key(m, word, read_at);
        if (observer_) observer_->key_read(word, read_at, x_key_ms_);
        x_key_ms_ = -1;
        break;
      }
      case SDL_TEXTINPUT:
        for (const uint16_t word : text_key_words(e.text.text)) take_key(m, word, read_at);
        break;
      case SDL_SYSWMEVENT:  // only while an observer is set
        if (e.syswm.msg->subsystem == SDL_SYSWM_X11 && e.syswm.msg->msg.x11.event.type == KeyPress)
          x_key_ms_ = e.syswm.msg->msg.x11.event.xkey.time;
        break;
      default:
        break;
    }
  }
}

Time SdlHost::wait(pc98::Machine& m, Time now, Time deadline) {
  if (audio_) audio_->reached(now);
  key_read_ = false;
  for (;;) {
    pump(m);
    if (window_ && m.frame_serial() != shown_serial_) show(m);
    // A key read after the deadline waits in the machine's queue for its time.
    if (key_read_ && key_read_at_ <= deadline) {
      return std::max(std::max(key_read_at_, now), std::min(clock_.now(), deadline));
    }
    if (const Time t = clock_.now(); t >= deadline) {
      if (observer_) observer_->deadline_reached(deadline, t);
      return deadline;
    }
    if (audio_) audio_->waiting(deadline);
    sleeper_.sleep_until(deadline, wake_fds_, sliced_ && video_);
    if (audio_) audio_->awake();
  }
}

}  // namespace host
