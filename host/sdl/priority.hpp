// Real-time priority for the thread that runs the machine, for the length of a
// session: SCHED_FIFO at a moderate priority (directly where the process may, with
// root or an RLIMIT_RTPRIO, else through RealtimeKit over D-Bus, as desktops grant
// it) and all of the process's memory locked (mlockall), both given up at the end.
// Threads made later do not inherit the priority (SCHED_RESET_ON_FORK). A refusal
// costs one line on standard error saying how to allow it; the session goes on.
#pragma once
#include <cstdio>

namespace host {

// Below the kernel's interrupt threads (50) and the usual audio servers' range.
constexpr int kRealtimePriority = 10;

// The system calls behind a session, replaceable in tests.
class SchedulerCalls {
 public:
  virtual ~SchedulerCalls() = default;
  // The calling thread's policy now (SCHED_OTHER, SCHED_FIFO, ...).
  virtual int policy() = 0;
  // SCHED_FIFO at `priority` for the calling thread, directly: 0 or an errno.
  virtual int fifo(int priority) = 0;
  // The same through RealtimeKit: true when the thread is now SCHED_FIFO.
  virtual bool fifo_rtkit(int priority) = 0;
  // Back to SCHED_OTHER.
  virtual void normal() = 0;
  // mlockall(MCL_CURRENT | MCL_FUTURE) where no memory limit can make later
  // allocations fail: 0 or an errno.
  virtual int lock_memory() = 0;
  virtual void unlock_memory() = 0;
};

// The real calls (Linux).
SchedulerCalls& system_scheduler();

struct RealtimeGrant {
  bool fifo = false;       // SCHED_FIFO granted by this session
  bool via_rtkit = false;  // ...through RealtimeKit
  bool locked = false;     // memory locked by this session
};

class RealtimeSession {
 public:
  explicit RealtimeSession(SchedulerCalls& calls = system_scheduler()) : calls_(calls) {}
  ~RealtimeSession() { end(); }
  RealtimeSession(const RealtimeSession&) = delete;
  RealtimeSession& operator=(const RealtimeSession&) = delete;

  // Asks for both on the calling thread (a thread already at a real-time policy is
  // left as it is). What is refused is said in one line on `err`. Returns what was
  // granted. REQUIRES: not begun.
  const RealtimeGrant& begin(std::FILE* err);
  // Gives up what begin() was granted. REQUIRES: on the thread that called begin().
  void end();
  bool begun() const { return begun_; }
  const RealtimeGrant& grant() const { return grant_; }

 private:
  SchedulerCalls& calls_;
  bool begun_ = false;
  RealtimeGrant grant_;
};

}  // namespace host
