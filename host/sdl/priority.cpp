#include "host/sdl/priority.hpp"

#include <SDL.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
#define KIT_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KIT_ASAN 1
#endif
#endif

namespace host {
namespace {

class LinuxScheduler : public SchedulerCalls {
 public:
  int policy() override { return sched_getscheduler(0) & ~SCHED_RESET_ON_FORK; }
  int fifo(int priority) override {
    sched_param p{};
    p.sched_priority = priority;
    return sched_setscheduler(0, SCHED_FIFO | SCHED_RESET_ON_FORK, &p) == 0 ? 0 : errno;
  }
  bool fifo_rtkit(int priority) override {
    // SDL speaks to RealtimeKit over D-Bus (libdbus, loaded when there). It asks
    // for a priority relative to the daemon's maximum (half of it for NORMAL; 10
    // with rtkit's default of 20), so the priority given is what rtkit allows.
    (void)priority;
    return SDL_LinuxSetThreadPriorityAndPolicy(gettid(), SDL_THREAD_PRIORITY_NORMAL, SCHED_FIFO) == 0 &&
           this->policy() == SCHED_FIFO;
  }
  void normal() override {
    sched_param p{};
    sched_setscheduler(0, SCHED_OTHER, &p);
  }
  int lock_memory() override {
#ifdef KIT_ASAN
    return EOPNOTSUPP;  // the sanitizer's shadow memory is terabytes of reserved pages
#endif
    // With a finite limit MCL_FUTURE would make allocations beyond it fail.
    rlimit r{};
    if (geteuid() != 0 && (getrlimit(RLIMIT_MEMLOCK, &r) != 0 || r.rlim_cur != RLIM_INFINITY)) return ENOMEM;
    return mlockall(MCL_CURRENT | MCL_FUTURE) == 0 ? 0 : errno;
  }
  void unlock_memory() override { munlockall(); }
};

}  // namespace

SchedulerCalls& system_scheduler() {
  static LinuxScheduler calls;
  return calls;
}

const RealtimeGrant& RealtimeSession::begin(std::FILE* err) {
  begun_ = true;
  grant_ = RealtimeGrant{};
  std::string refused;
  const int before = calls_.policy();
  if (before != SCHED_FIFO && before != SCHED_RR) {
    const int e = calls_.fifo(kRealtimePriority);
    if (e == 0) {
      grant_.fifo = true;
    } else if (calls_.fifo_rtkit(kRealtimePriority)) {
      grant_.fifo = grant_.via_rtkit = true;
    } else {
      refused = std::string("real-time priority refused (") + std::strerror(e) + ", and no RealtimeKit)";
    }
  }
  const int e = calls_.lock_memory();
  if (e == 0) {
    grant_.locked = true;
  } else {
    refused += std::string(refused.empty() ? "" : " and ") + "memory not locked (" +
               (e == ENOMEM ? "limited by RLIMIT_MEMLOCK" : std::strerror(e)) + ")";
  }
  if (!refused.empty() && err) {
    std::fprintf(err,
                 "bradok: %s; the run goes on without. To allow it: the lines '@audio - rtprio 20' and "
                 "'@audio - memlock unlimited' in /etc/security/limits.d/95-bradok.conf and the user in group "
                 "audio (then log in again), or rtkit-daemon running for the priority\n",
                 refused.c_str());
    std::fflush(err);
  }
  return grant_;
}

void RealtimeSession::end() {
  if (!begun_) return;
  if (grant_.locked) calls_.unlock_memory();
  if (grant_.fifo) calls_.normal();
  grant_ = RealtimeGrant{};
  begun_ = false;
}

}  // namespace host
