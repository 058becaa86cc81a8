/*
 * Checks what a real-time session asks of the scheduler, in what order, and that it gives back
 * just what it was granted. The table-driven test hands the session a scripted scheduler, which
 * answers from preset results and logs the requests as text, so a whole sequence is compared as
 * one string. The log is emptied between begin, end and destruction, so that each comparison sees
 * one phase alone. Two further tests leave the ending to the destructor and run the system's
 * scheduling calls on the test's own thread.
 */
#include "host/sdl/priority.hpp"

#include <gtest/gtest.h>
#include <sched.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "support/capture.hpp"

namespace host {
namespace {

// Records the calls and answers as the case says.
class FakeScheduler : public SchedulerCalls {
 public:
  // Left at these defaults, the fake grants both requests at the first try, which the destructor
  // test relies on.
  int policy_before = SCHED_OTHER;
  int fifo_result = 0;
  bool rtkit_result = false;
  int lock_result = 0;
  std::string calls;

  // Not logged, so the expected strings hold requests alone and do not depend on how often the
  // policy is looked up.
  int policy() override { return policy_before; }
  int fifo(int priority) override {
    calls += "fifo(" + std::to_string(priority) + ") ";
    return fifo_result;
  }
  bool fifo_rtkit(int priority) override {
    calls += "rtkit(" + std::to_string(priority) + ") ";
    return rtkit_result;
  }
  void normal() override { calls += "normal "; }
  int lock_memory() override {
    calls += "lock ";
    return lock_result;
  }
  void unlock_memory() override { calls += "unlock "; }
};

struct Case {
  const char* name;
  int policy_before, fifo_result;
  bool rtkit_result;
  int lock_result;
  const char* begin_calls;
  const char* end_calls;
  bool fifo, via_rtkit, locked;
  const char* message;  // a part of the one line on stderr, or "" for none
};

// Logged calls end in a space, and so do the expected strings. RealtimeKit is tried after a direct
// refusal: EPERM gives "fifo(10) rtkit(10) lock ". The end mirrors the grants, so with the
// priority refused and memory locked it is "unlock " without "normal ".
const Case kCases[] = {
    {"AllowedDirectly", SCHED_OTHER, 0, false, 0, "fifo(10) lock ", "unlock normal ", true, false, true, ""},
    {"ThroughRtkit", SCHED_OTHER, EPERM, true, 0, "fifo(10) rtkit(10) lock ", "unlock normal ", true, true, true,
     ""},
    {"PriorityRefused", SCHED_OTHER, EPERM, false, 0, "fifo(10) rtkit(10) lock ", "unlock ", false, false, true,
     "real-time priority refused (Operation not permitted"},
    {"MemoryLimited", SCHED_OTHER, 0, false, ENOMEM, "fifo(10) lock ", "normal ", true, false, false,
     "memory not locked (limited by RLIMIT_MEMLOCK)"},
    {"BothRefused", SCHED_OTHER, EPERM, false, EPERM, "fifo(10) rtkit(10) lock ", "", false, false, false,
     "refused (Operation not permitted, and no RealtimeKit) and memory not locked"},
    // Started at a real-time policy (chrt): left as it was, before and after.
    {"AlreadyRealtime", SCHED_FIFO, 0, false, 0, "lock ", "unlock ", false, false, true, ""},
};

class RealtimeSessionTest : public ::testing::TestWithParam<Case> {};

TEST_P(RealtimeSessionTest, AsksAndGivesUpWhatWasGranted) {
  const Case& c = GetParam();
  FakeScheduler fake;
  fake.policy_before = c.policy_before;
  fake.fifo_result = c.fifo_result;
  fake.rtkit_result = c.rtkit_result;
  fake.lock_result = c.lock_result;
  const std::string said = testsupport::written_by([&](std::FILE* err) {
    RealtimeSession session(fake);
    const RealtimeGrant& g = session.begin(err);
    EXPECT_EQ(fake.calls, c.begin_calls);
    EXPECT_EQ(g.fifo, c.fifo);
    EXPECT_EQ(g.via_rtkit, c.via_rtkit);
    EXPECT_EQ(g.locked, c.locked);
    fake.calls.clear();
    session.end();
    EXPECT_EQ(fake.calls, c.end_calls);
    EXPECT_FALSE(session.grant().fifo || session.grant().locked);
    fake.calls.clear();
  });  // the destructor gives up nothing twice
  EXPECT_EQ(fake.calls, "");
  if (*c.message == '\0') {
    EXPECT_EQ(said, "");
  } else {
    EXPECT_NE(said.find(c.message), std::string::npos) << said;
    EXPECT_NE(said.find("limits.d"), std::string::npos) << said;
    // The first newline must be the last character. An empty text would pass as well, since npos
    // equals size() - 1 when the size is 0, but the two searches above rule that out.
    EXPECT_EQ(said.find('\n'), said.size() - 1) << "one line: " << said;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, RealtimeSessionTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& p) { return std::string(p.param.name); });

// Ended by the destructor when the session is left without end().
TEST(RealtimeSession, TheDestructorGivesUp) {
  FakeScheduler fake;
  {
    RealtimeSession session(fake);
    session.begin(nullptr);
    fake.calls.clear();
  }
  EXPECT_EQ(fake.calls, "unlock normal ");
}

// The system's scheduler calls, memory left alone (this is a test program).
class SystemPolicyOnly : public SchedulerCalls {
 public:
  int policy() override { return system_scheduler().policy(); }
  int fifo(int priority) override { return system_scheduler().fifo(priority); }
  bool fifo_rtkit(int priority) override { return system_scheduler().fifo_rtkit(priority); }
  void normal() override { system_scheduler().normal(); }
  // Reports success with nothing locked, so there is nothing for unlock_memory to undo.
  int lock_memory() override { return 0; }
  void unlock_memory() override {}
};

// The real calls on this thread: granted or not, the thread is back at its own
// policy after the session.
TEST(RealtimeSession, TheSystemsThreadIsBackAtItsPolicyAfter) {
  // Linux adds this flag to the returned policy when it is set, so it is masked out wherever
  // policies are compared.
  const int before = sched_getscheduler(0) & ~SCHED_RESET_ON_FORK;
  SystemPolicyOnly calls;
  RealtimeSession session(calls);
  const RealtimeGrant g = session.begin(nullptr);
  // An account without the right to real-time priority is refused, so the policy is checked only
  // after a grant.
  if (g.fifo) {
    EXPECT_EQ(sched_getscheduler(0) & ~SCHED_RESET_ON_FORK, SCHED_FIFO);
  }
  session.end();
  EXPECT_EQ(sched_getscheduler(0) & ~SCHED_RESET_ON_FORK, before);
}

}  // namespace
}  // namespace host
