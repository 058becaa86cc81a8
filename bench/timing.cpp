// Live-host timing: how well the response times and pauses of bradok's clock
// module, on the machine shown by the SDL host, follow real time.
//
// An injector thread presses Muhenkan through the X server (XTest) at random
// monotonic times after each wait_key_timed starts, and keeps the time it sent
// each press. The error of a measurement is the reported ticks minus the true
// elapsed milliseconds from the start tick to the press; the timing model gives
// ticks = 1 + the number of the 1 ms period the press falls in, so its constant
// offset is 1.5 ms and a perfect host shows errors spread evenly over +-0.5 ms
// around it (SD 0.29 ms). delay_ticks(200) is timed from its start tick to its
// return against its nominal 1990 ms.
// Both run idle, then with every core busy.
//
// Usage: timing [measurements per run, default 1000] [delays per run, default 10] [idle]
// (idle: the idle run only)
// Uses $DISPLAY, or starts a private Xvfb when it is not set.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bradok/clock/clock.hpp"
#include "support/xserver.hpp"
#include "host/sdl/sdl_host.hpp"
#include "pc98/machine.hpp"

namespace {

using pc98::Duration;
using pc98::Time;

// Presses a key through the X server at a given CLOCK_MONOTONIC time.
class Injector {
 public:
  explicit Injector(const char* display) : dpy_(XOpenDisplay(display)) {
    if (!dpy_) return;
    int a, b, c, d;
    if (!XTestQueryExtension(dpy_, &a, &b, &c, &d)) return;
    key_ = XKeysymToKeycode(dpy_, XK_Muhenkan);
    if (key_ == 0) return;
    thread_ = std::thread([this] { loop(); });
  }
  ~Injector() {
    {
      std::lock_guard<std::mutex> l(mu_);
      quit_ = true;
    }
    cv_.notify_all();
    if (thread_.joinable()) thread_.join();
    if (dpy_) XCloseDisplay(dpy_);
  }
  bool ok() const { return thread_.joinable(); }

  void press_at(const timespec& t) {
    std::lock_guard<std::mutex> l(mu_);
    target_ = t;
    sent_.reset();
    cv_.notify_all();
  }
  // The CLOCK_MONOTONIC time the last press was sent (waits for it).
  timespec sent() {
    std::unique_lock<std::mutex> l(mu_);
    cv_.wait(l, [&] { return sent_.has_value(); });
    return *sent_;
  }

 private:
  void loop() {
    std::unique_lock<std::mutex> l(mu_);
    for (;;) {
      cv_.wait(l, [&] { return quit_ || target_.has_value(); });
      if (quit_) return;
      const timespec t = *target_;
      target_.reset();
      l.unlock();
      clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr);
      timespec s;
      clock_gettime(CLOCK_MONOTONIC, &s);
      XTestFakeKeyEvent(dpy_, key_, True, 0);
      XFlush(dpy_);
      l.lock();
      sent_ = s;
      cv_.notify_all();
      l.unlock();
      // The release, while the measurement that took the press ends.
      const timespec hold{0, 2000000};
      nanosleep(&hold, nullptr);
      XTestFakeKeyEvent(dpy_, key_, False, 0);
      XFlush(dpy_);
      l.lock();
    }
  }

  Display* dpy_;
  KeyCode key_ = 0;
  std::thread thread_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::optional<timespec> target_;
  std::optional<timespec> sent_;
  bool quit_ = false;
};

// Keeps every core busy while it lives.
class Load {
 public:
  explicit Load(unsigned threads) {
    for (unsigned i = 0; i < threads; ++i)
      threads_.emplace_back([this] {
        volatile uint64_t x = 0;
        while (!stop_.load(std::memory_order_relaxed)) x = x + 1;
      });
  }
  ~Load() {
    stop_ = true;
    for (std::thread& t : threads_) t.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::vector<std::thread> threads_;
};

struct Stats {
  double mean = 0, sd = 0, p99 = 0, max = 0, min = 0;
};

Stats stats_of(std::vector<double> v) {
  Stats s;
  if (v.empty()) return s;
  for (double x : v) s.mean += x;
  s.mean /= static_cast<double>(v.size());
  for (double x : v) s.sd += (x - s.mean) * (x - s.mean);
  s.sd = v.size() > 1 ? std::sqrt(s.sd / static_cast<double>(v.size() - 1)) : 0;
  std::sort(v.begin(), v.end());
  s.p99 = v[std::min(v.size() - 1, static_cast<size_t>(std::ceil(0.99 * static_cast<double>(v.size()))) - 1)];
  s.max = v.back();
  s.min = v.front();
  return s;
}

constexpr double kModelOffsetMs = 1.5;

void run_series(const char* name, host::SdlHost& host, pc98::Machine& m, Injector& inj, int measurements,
                int delays, std::mt19937_64& rng) {
  std::uniform_int_distribution<int64_t> offset_ns(5000000, 105000000);
  std::vector<double> errors;
  int missed = 0;
  for (int i = 0; i < measurements; ++i) {
    // One coarse tick first: the machine's time has stood still while this loop ran
    // (it moves only while the machine waits), and the pause brings it up to real time.
    delay_ticks(2);
    const Time start = m.now();  // the start tick's time: no machine time passes before it
    inj.press_at(host.clock().to_timespec(start + Duration::ns(offset_ns(rng))));
    key_response r{};
    wait_key_timed(&r);
    const Time sent = host.clock().at(inj.sent());
    if (r.key != 0x5100) ++missed;
    errors.push_back(r.ticks - (sent - start).to_ms() - kModelOffsetMs);
  }
  std::vector<double> delay_errors;
  for (int i = 0; i < delays; ++i) {
    delay_ticks(2);
    const Time t0 = m.now();  // the start tick
    delay_ticks(200);
    const Time t1 = host.clock().now();
    delay_errors.push_back((t1 - t0).to_ms() - 1990.0);
  }
  const Stats e = stats_of(errors);
  const Stats d = stats_of(delay_errors);
  std::printf("%s:\n", name);
  std::printf("  response ticks - true ms - %.1f (%d measurements%s):\n", kModelOffsetMs, measurements,
              missed ? ", SOME KEYS WRONG" : "");
  std::printf("    mean %+.3f ms  SD %.3f ms  99th percentile %+.3f ms  max %+.3f ms  min %+.3f ms\n", e.mean,
              e.sd, e.p99, e.max, e.min);
  std::printf("  delay_ticks(200) - 1990 ms (%d pauses):\n", delays);
  std::printf("    mean %+.3f ms  max %+.3f ms  min %+.3f ms\n", d.mean, d.max, d.min);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const int measurements = argc > 1 ? std::atoi(argv[1]) : 1000;
  const int delays = argc > 2 ? std::atoi(argv[2]) : 10;
  const bool idle_only = argc > 3 && std::string(argv[3]) == "idle";
  testsupport::XServer xvfb;
  if (!std::getenv("DISPLAY")) {
    std::string why;
    if (!xvfb.start(640, 400, &why)) {
      std::fprintf(stderr, "timing: no DISPLAY and %s\n", why.c_str());
      return 1;
    }
    setenv("DISPLAY", xvfb.display().c_str(), 1);
  }
  Injector injector(std::getenv("DISPLAY"));
  if (!injector.ok()) {
    std::fprintf(stderr, "timing: cannot press keys through the X server (XTest) on %s\n", std::getenv("DISPLAY"));
    return 1;
  }
  host::SdlHost host;
  if (const char* spin = std::getenv("TIMING_SPIN_US")) host.sleep_policy().spin = Duration::us(std::atoi(spin));
  if (const char* whole = std::getenv("TIMING_SPIN_WHOLE_US"))
    host.sleep_policy().spin_whole = Duration::us(std::atoi(whole));
  pc98::Machine machine(host);
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  std::mt19937_64 rng(12345);
  const int status = machine.run([&] {
    machine.touch_display();
    delay_ticks(50);  // let the window settle
    run_series("idle", host, machine, injector, measurements, delays, rng);
    if (!idle_only) {
      Load load(cores);
      char name[64];
      std::snprintf(name, sizeof name, "every core busy (%u spinning threads)", cores);
      run_series(name, host, machine, injector, measurements, delays, rng);
    }
    return 0;
  });
  return status;
}
