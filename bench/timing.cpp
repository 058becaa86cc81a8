// Live-host timing: how well the response times and pauses of bradok's clock
// module, on the machine shown by the SDL host, follow real time, and where the
// delay arises.
//
// An injector thread presses Muhenkan through the X server (XTest) at random
// monotonic times after each wait_key_timed starts, and keeps the time it sent
// each press. The error of a measurement is the reported ticks minus the true
// elapsed milliseconds from the start tick to the press; the timing model gives
// ticks = 1 + the number of the 1 ms period the press falls in, so its constant
// offset is 1.5 ms and a perfect host shows errors spread evenly over +-0.5 ms
// around it (SD 0.29 ms). Each measurement starts, as a trial does, with a page
// switch that the host presents. delay_ticks(200) is timed from its start tick to
// its return against its nominal 1990 ms.
//
// Each measurement is split into its stages: the press sent -> the X server's time
// stamp on the event (the server's clock, related to CLOCK_MONOTONIC by probing it
// at the start) -> the host read it -> the tick the handler counted it in (the
// kit's own quantization, in (0, 1] ms). The error is their sum less 0.5 ms. On the
// onset side: the page switch asked -> on the screen, the start tick against the
// frame's return, and how late the host's waits came back after their deadlines.
//
// Measurements take turns between the two rules of key timing: by the earliest
// stamp (the host's own rule) and by the read time (the moment the host reads the
// key), so that both meet the same load and each row shows the two side by side
// with their ratio. The kit's own share is the key's stamp -> the counted tick less the end of
// the 1 ms period the stamp falls in: 0 when the key is counted in the tick of its
// stamp, 1 ms for each tick later. Aims: that share's p99 <= 0.1 ms in every
// condition, and the error's SD and p99 in the condition's column.
//
// Six conditions, in rounds (each round runs every condition once, so that a change
// in the machine's other load falls on all of them): idle and with every core busy,
// each at normal and at real-time priority, and then at real-time priority with the
// X server's threads at real-time priority as well (below the machine's thread), as
// a lab PC is advised to run it: those rows show what the X server's share of the
// delay becomes when it is not kept waiting for a CPU. They need the private Xvfb,
// whose process is known.
//
// Usage: timing [measurements per series, default 400] [rounds, default 3]
//               [pauses per series, default 3] [idle]   (idle: no busy conditions)
// Uses $DISPLAY, or starts a private Xvfb when it is not set.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bradok/clock/clock.hpp"
#include "bradok/display/lio.hpp"
#include "host/sdl/sdl_host.hpp"
#include "pc98/machine.hpp"
#include "support/xserver.hpp"

namespace {

using pc98::Duration;
using pc98::Time;

int64_t monotonic_ns() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Presses a key through the X server at a given CLOCK_MONOTONIC time. Its thread
// runs at real-time priority where allowed, so that the time it keeps is the time
// the press left it, whatever the load.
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
  bool realtime() const { return realtime_; }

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
    sched_param p{};
    p.sched_priority = host::kRealtimePriority + 1;
    realtime_ = pthread_setschedparam(pthread_self(), SCHED_FIFO, &p) == 0;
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
  std::atomic<bool> realtime_{false};
  std::thread thread_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::optional<timespec> target_;
  std::optional<timespec> sent_;
  bool quit_ = false;
};

// The X server's clock against CLOCK_MONOTONIC: property changes on a window of our
// own, each bracketed by two monotonic readings; the server stamps the PropertyNotify
// with its time in ms when it does the change.
struct XClock {
  bool ok = false;
  double offset_ms = 0;  // mean of (monotonic ms at the change - server ms)
  double round_trip_us = 0;
  int probes = 0;
  int bracketed = 0;  // probes whose server ms lies within the monotonic ms around the change
};

XClock probe_x_clock(const char* display, int probes) {
  XClock c;
  Display* dpy = XOpenDisplay(display);
  if (!dpy) return c;
  const Window w = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1, 1, 0, 0, 0);
  XSelectInput(dpy, w, PropertyChangeMask);
  const Atom atom = XInternAtom(dpy, "NUMCOMP_TIMING_PROBE", False);
  XSync(dpy, False);
  double sum = 0, rtt = 0;
  for (int i = 0; i < probes; ++i) {
    const int64_t t0 = monotonic_ns();
    const unsigned char byte = 'x';
    XChangeProperty(dpy, w, atom, XA_STRING, 8, PropModeReplace, &byte, 1);
    XEvent ev;
    XWindowEvent(dpy, w, PropertyChangeMask, &ev);
    const int64_t t1 = monotonic_ns();
    const int64_t mid = (t0 + t1) / 2;
    // The server's 32-bit ms, placed next to the monotonic ms it belongs to.
    const int64_t mono_ms = mid / 1000000;
    const int64_t server = mono_ms - static_cast<int32_t>(static_cast<uint32_t>(mono_ms) -
                                                          static_cast<uint32_t>(ev.xproperty.time));
    const double d = static_cast<double>(mid) / 1e6 - static_cast<double>(server);
    sum += d;
    rtt += static_cast<double>(t1 - t0) / 1e3;
    c.bracketed += server >= t0 / 1000000 && server <= t1 / 1000000;
  }
  XDestroyWindow(dpy, w);
  XCloseDisplay(dpy);
  c.ok = probes > 0;
  c.probes = probes;
  c.offset_ms = sum / probes;
  c.round_trip_us = rtt / probes;
  return c;
}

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
  double mean = 0, sd = 0, p99 = 0, max = 0;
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
  return s;
}

std::string loadavg() {
  std::ifstream in("/proc/loadavg");
  std::string a, b, c;
  in >> a >> b >> c;
  return a + " " + b + " " + c;
}

unsigned usable_cores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return std::max(1u, std::thread::hardware_concurrency());
  return static_cast<unsigned>(CPU_COUNT(&set));
}

// What the host reports while a series records.
class Recorder : public host::SdlHostObserver {
 public:
  void key_read(uint16_t word, Time read_at, int64_t x_server_ms, Time stamped_at,
                host::StampSource source) override {
    if (word == 0) return;
    read_at_ = read_at;
    x_ms_ = x_server_ms;
    stamped_at_ = stamped_at;
    source_ = source;
  }
  void deadline_reached(Time deadline, Time real) override {
    if (on) lateness.push_back((real - deadline).to_ms());
  }
  void presented(Time asked, Time shown) override {
    asked_ = asked;
    shown_ = shown;
    presented_ = true;
  }

  bool on = false;
  std::vector<double> lateness;
  Time read_at_, stamped_at_, asked_, shown_;
  host::StampSource source_ = host::StampSource::kRead;
  int64_t x_ms_ = -1;
  bool presented_ = false;
};


// The stages of the measurements of one series, ms.
// `error` and the stages after it are of the measurements timed by the earliest
// stamp; `error_read` of those timed when read (every other measurement).
struct Stages {
  std::vector<double> error, error_read, to_server, to_read, to_tick, stamp_to_tick, kit_share, present,
      start_vs_frame, lateness;
  int by_source[3] = {0, 0, 0};
};

enum StageIndex {
  kError,
  kErrorRead,
  kToServer,
  kToRead,
  kToTick,
  kStampToTick,
  kKitShare,
  kPresent,
  kStartVsFrame,
  kLateness,
  kStageCount
};
const char* const kStageNames[kStageCount] = {
    "error, earliest stamp",
    "error, read time (no stamp)",
    "press sent -> X server stamp",
    "X server stamp -> host read",
    "host read -> counted tick",
    "key's stamp -> counted tick",
    "kit's own share (less the tick)",
    "page switch -> on the screen",
    "start tick - frame's return",
    "wait return - tick deadline",
};

const std::vector<double>& stage(const Stages& s, int k) {
  const std::vector<double>* all[kStageCount] = {&s.error,         &s.error_read, &s.to_server, &s.to_read,
                                                 &s.to_tick,       &s.stamp_to_tick, &s.kit_share, &s.present,
                                                 &s.start_vs_frame, &s.lateness};
  return *all[k];
}

struct Series {
  Stages stages;
  std::vector<double> delays;  // delay_ticks(200) - 1990 ms
  std::string load;
  bool wrong_keys = false;
  bool rt = false;
};

constexpr double kModelOffsetMs = 1.5;
// The kit's own share, event stamp -> counted tick less the tick's quantization: p99.
constexpr double kKitShareAim = 0.1;

Series run_series(host::SdlHost& host, pc98::Machine& m, Injector& inj, Recorder& rec, const XClock& xc,
                  int measurements, int delays, std::mt19937_64& rng) {
  Series out;
  out.load = loadavg();
  out.rt = host.realtime().fifo;
  std::uniform_int_distribution<int64_t> offset_ns(5000000, 25000000);
  Stages& st = out.stages;
  rec.lateness.clear();
  for (int i = 0; i < measurements; ++i) {
    // A pause first: the machine's time has stood still while this loop ran (it
    // moves only while the machine waits), and the pause brings it up to real time.
    delay_ticks(2);
    rec.on = true;
    rec.presented_ = false;
    lio_screen(3, 0, 0, i % 2 ? 0x11 : 0x01);  // the onset: a page switch, presented
    const Time start = m.now();                // the start tick's time: no machine time passes before it
    if (rec.presented_) {
      st.present.push_back((rec.shown_ - rec.asked_).to_ms());
      st.start_vs_frame.push_back((start - rec.shown_).to_ms());
    }
    rec.x_ms_ = -1;
    // The two rules take turns, so that both meet the same load.
    const bool by_stamp = i % 2 == 0;
    host.set_key_rule(by_stamp ? host::KeyRule::kEarliestStamp : host::KeyRule::kReadTime);
    inj.press_at(host.clock().to_timespec(start + Duration::ns(offset_ns(rng))));
    key_response r{};
    wait_key_timed(&r);
    rec.on = false;
    const Time sent = host.clock().at(inj.sent());
    if (r.key != 0x5100) out.wrong_keys = true;
    const Time counted = start + Duration::ms(r.ticks - 1);
    const double error = r.ticks - (sent - start).to_ms() - kModelOffsetMs;
    if (!by_stamp) {
      st.error_read.push_back(error);
      continue;
    }
    st.error.push_back(error);
    ++st.by_source[static_cast<int>(rec.source_)];
    st.to_tick.push_back((counted - rec.read_at_).to_ms());
    st.stamp_to_tick.push_back((counted - rec.stamped_at_).to_ms());
    // The tick a host with no delay of its own counts a key stamped then in: the end
    // of the 1 ms period the stamp falls in.
    const int64_t period = (rec.stamped_at_ - start).count_ns() / 1000000;
    st.kit_share.push_back((counted - (start + Duration::ms(period + 1))).to_ms());
    if (rec.x_ms_ >= 0 && xc.ok) {
      // The server's ms as a time of the host's clock.
      const timespec rts = host.clock().to_timespec(rec.read_at_);
      const int64_t read_ms = static_cast<int64_t>(rts.tv_sec) * 1000 + rts.tv_nsec / 1000000;
      const int64_t server = read_ms - static_cast<int32_t>(static_cast<uint32_t>(read_ms) -
                                                            static_cast<uint32_t>(rec.x_ms_));
      const timespec sts{static_cast<time_t>(server / 1000), static_cast<long>(server % 1000) * 1000000};
      const double x_at = (host.clock().at(sts) - Time()).to_ms() + xc.offset_ms;
      st.to_server.push_back(x_at - (sent - Time()).to_ms());
      st.to_read.push_back((rec.read_at_ - Time()).to_ms() - x_at);
    }
  }
  st.lateness = rec.lateness;
  for (int i = 0; i < delays; ++i) {
    delay_ticks(2);
    const Time t0 = m.now();  // the start tick
    delay_ticks(200);
    const Time t1 = host.clock().now();
    out.delays.push_back((t1 - t0).to_ms() - 1990.0);
  }
  return out;
}

struct Condition {
  const char* name;
  bool busy, rt;
  double sd_aim, p99_aim;  // 0: no aim
  bool x_rt = false;       // the X server at real-time priority too
};

// Puts every thread of process `pid` at real-time priority `priority`, or back at
// normal priority (0). False when the system refuses.
bool set_process_realtime(pid_t pid, int priority) {
  sched_param p{};
  p.sched_priority = priority;
  const int policy = priority > 0 ? SCHED_FIFO | SCHED_RESET_ON_FORK : SCHED_OTHER;
  bool ok = true, any = false;
  const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
  std::error_code ec;
  for (const auto& t : std::filesystem::directory_iterator(tasks, ec)) {
    any = true;
    ok = sched_setscheduler(std::atoi(t.path().filename().c_str()), policy, &p) == 0 && ok;
  }
  return any && ok;
}

void print_stages(const char* name, const std::vector<Series>& runs) {
  std::printf("  %s:\n", name);
  for (int k = 0; k < kStageCount; ++k) {
    std::vector<double> all;
    for (const Series& s : runs) {
      const std::vector<double>& v = stage(s.stages, k);
      all.insert(all.end(), v.begin(), v.end());
    }
    if (all.empty()) {
      std::printf("    %-32s (not measured)\n", kStageNames[k]);
      continue;
    }
    const Stats t = stats_of(all);
    std::printf("    %-32s %+7.3f %6.3f %+7.3f %+8.3f\n", kStageNames[k], t.mean, t.sd, t.p99, t.max);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int measurements = argc > 1 ? std::max(1, std::atoi(argv[1])) : 400;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  const int delays = argc > 3 ? std::max(0, std::atoi(argv[3])) : 3;
  const bool idle_only = argc > 4 && std::string(argv[4]) == "idle";
  testsupport::XServer xvfb;
  std::string server = "$DISPLAY";
  if (!std::getenv("DISPLAY")) {
    std::string why;
    // No window manager: the host's window is made at the screen's size, and SDL would
    // wait for a window manager that is still starting.
    if (!xvfb.start(640, 400, &why, false)) {
      std::fprintf(stderr, "timing: no DISPLAY and %s\n", why.c_str());
      return 1;
    }
    setenv("DISPLAY", xvfb.display().c_str(), 1);
    server = "a private Xvfb";
  }
  const char* display = std::getenv("DISPLAY");
  const XClock xc = probe_x_clock(display, 200);
  Injector injector(display);
  if (!injector.ok()) {
    std::fprintf(stderr, "timing: cannot press keys through the X server (XTest) on %s\n", display);
    return 1;
  }
  host::SdlHost host;
  if (const char* spin = std::getenv("TIMING_SPIN_US")) host.sleep_policy().spin = Duration::us(std::atoi(spin));
  Recorder rec;
  host.set_observer(&rec);
  pc98::Machine machine(host);
  const unsigned cores = usable_cores();

  std::printf("timing: %u cores usable (of %u online), %s on %s; %d measurements and %d pauses a series, %d rounds\n",
              cores, std::thread::hardware_concurrency(), server.c_str(), display, measurements, delays, rounds);
  if (xc.ok)
    std::printf("X server clock: %d of %d probes stamped within the CLOCK_MONOTONIC ms around the change (round "
                "trip %.0f us): %s; stamps placed at +%.3f ms into their ms\n",
                xc.bracketed, xc.probes, xc.round_trip_us,
                xc.bracketed * 100 >= xc.probes * 95 ? "its stamps are CLOCK_MONOTONIC in whole ms"
                                                     : "NOT CLOCK_MONOTONIC ms, placed by the mean offset",
                xc.offset_ms);
  std::fflush(stdout);

  std::vector<Condition> conditions = {
      {"idle", false, false, 0.33, 1.0},
      {"idle, real-time", false, true, 0.33, 1.0},
      {"busy", true, false, 0, 0},
      {"busy, real-time", true, true, 0.5, 2.0},
      {"idle, X real-time too", false, true, 0.33, 1.0, true},
      {"busy, X real-time too", true, true, 0.5, 2.0, true},
  };
  const bool own_x_server = xvfb.pid() > 0;  // its threads' priority is ours to set
  if (!own_x_server) std::printf("(the X server is not this benchmark's own: no rows with it at real-time priority)\n");
  std::erase_if(conditions, [&](const Condition& c) { return (idle_only && c.busy) || (c.x_rt && !own_x_server); });
  std::vector<std::vector<Series>> results(conditions.size());
  std::mt19937_64 rng(12345);
  const int status = machine.run([&] {
    machine.touch_display();
    // Two pages of different colour, switched at each measurement's onset.
    lio_setup();
    lio_init();
    lio_screen(3, 0, 1, 0);
    lio_line(0, 0, 639, 399, 7, 2, 0, 0);
    lio_screen(3, 0, 0, 1);
    lio_line(0, 0, 639, 399, 2, 2, 0, 0);
    delay_ticks(50);  // let the window settle
    if (!host.realtime().fifo)
      std::printf("(real-time priority was not granted: the real-time rows run at normal priority)\n");
    std::printf("injector thread at %s priority\n", injector.realtime() ? "real-time" : "normal");
    std::printf("\n%-21s %5s  %-17s %-6s %8s %7s %8s %8s %9s   %s\n", "condition", "round", "load (1 5 15 min)",
                "rule", "mean", "SD", "p99", "max", "kit p99", "delay(200)-1990 mean/max");
    std::fflush(stdout);
    for (int r = 0; r < rounds; ++r) {
      for (size_t c = 0; c < conditions.size(); ++c) {
        const Condition& cond = conditions[c];
        host.set_realtime(cond.rt);
        bool x_rt_refused = false;
        if (cond.x_rt) x_rt_refused = !set_process_realtime(xvfb.pid(), host::kRealtimePriority - 1);
        std::optional<Load> load;
        if (cond.busy) load.emplace(cores);
        Series s = run_series(host, machine, injector, rec, xc, measurements, delays, rng);
        load.reset();
        if (cond.x_rt) set_process_realtime(xvfb.pid(), 0);
        const Stats e = stats_of(s.stages.error);
        const Stats old = stats_of(s.stages.error_read);
        const Stats kit = stats_of(s.stages.kit_share);
        const Stats d = stats_of(s.delays);
        const char* aim = "";
        if (cond.sd_aim > 0)
          aim = e.sd <= cond.sd_aim && e.p99 <= cond.p99_aim && kit.p99 <= kKitShareAim ? "  aim met" : "  AIM MISSED";
        bool delay_ok = true;
        for (double x : s.delays) delay_ok = delay_ok && std::fabs(x) <= 0.2;
        const int* n = s.stages.by_source;
        std::printf("%-21s %5d  %-17s %-6s %+8.3f %7.3f %+8.3f %+8.3f %+9.3f   %+.3f/%+.3f%s%s%s%s  (kernel %d, X %d, read %d)\n",
                    cond.name, r + 1, s.load.c_str(), "stamp", e.mean, e.sd, e.p99, e.max, kit.p99, d.mean, d.max,
                    delay_ok ? "" : " (delay >0.2)", aim, s.wrong_keys ? "  SOME KEYS WRONG" : "",
                    (cond.rt && !s.rt) || x_rt_refused ? "  (not granted)" : "", n[static_cast<int>(host::StampSource::kKernel)],
                    n[static_cast<int>(host::StampSource::kXServer)], n[static_cast<int>(host::StampSource::kRead)]);
        std::printf("%-21s %5s  %-17s %-6s %+8.3f %7.3f %+8.3f %+8.3f   SD ratio %.2f, p99 ratio %.2f\n", "", "", "",
                    "read", old.mean, old.sd, old.p99, old.max, old.sd > 0 ? e.sd / old.sd : 0,
                    old.p99 != 0 ? e.p99 / old.p99 : 0);
        std::fflush(stdout);
        results[c].push_back(std::move(s));
      }
    }
    host.set_realtime(false);
    std::printf("\nspread between rounds (min to max of the per-round figure):\n");
    for (size_t c = 0; c < 2 * conditions.size(); ++c) {
      double lo[3] = {1e9, 1e9, 1e9}, hi[3] = {-1e9, -1e9, -1e9};
      for (const Series& s : results[c / 2]) {
        const Stats e = stats_of(c % 2 ? s.stages.error_read : s.stages.error);
        const double v[3] = {e.mean, e.sd, e.p99};
        for (int k = 0; k < 3; ++k) {
          lo[k] = std::min(lo[k], v[k]);
          hi[k] = std::max(hi[k], v[k]);
        }
      }
      std::printf("  %-21s %-6s mean %+.3f to %+.3f  SD %.3f to %.3f  p99 %+.3f to %+.3f ms\n",
                  conditions[c / 2].name, c % 2 ? "read" : "stamp", lo[0], hi[0], lo[1], hi[1], lo[2], hi[2]);
    }
    std::printf("\nstages, all rounds pooled (ms):     mean     SD     p99      max\n");
    for (size_t c = 0; c < conditions.size(); ++c) print_stages(conditions[c].name, results[c]);
    std::printf("(the X stamp is whole ms: the two stages around it each carry +-0.5 ms of rounding, their sum none)\n");
    return 0;
  });
  host.set_observer(nullptr);
  return status;
}
