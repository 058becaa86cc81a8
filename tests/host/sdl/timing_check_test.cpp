// The start-up line on what the timing rests on, from made-up threads and grants,
// and the peer of a unix socket.
#include "host/sdl/timing_check.hpp"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace host {
namespace {

// A stat line of Linux 6 with the name, rt_priority (field 40) and policy (field 41).
std::string stat_line(const std::string& name, int priority, int policy) {
  // The pid, the name and the state letter are fields 1 to 3, so the loop goes on from field 4.
  std::string s = "812 (" + name + ") S";
  for (int field = 4; field <= 52; ++field) {
    // The filler is three times the field number, so a parser that is off by one shows up: field
    // 39 holds 117 and field 42 holds 126, neither of them a value the cases expect.
    s += " " + std::to_string(field == 40 ? priority : field == 41 ? policy : field * 3);
  }
  return s + "\n";
}

// A name may itself hold spaces and parentheses, so fields can be counted only from the end of the
// name. The line cut short stops at field 6, well before the priority in field 40, and must give
// no result rather than a partial one.
TEST(TaskStat, NamePolicyAndPriority) {
  struct Case {
    std::string line;
    bool ok;
    std::string name;
    int policy, priority;
  };
  const Case cases[] = {
      {stat_line("Xorg", 0, SCHED_OTHER), true, "Xorg", SCHED_OTHER, 0},
      {stat_line("InputThread", 9, SCHED_FIFO), true, "InputThread", SCHED_FIFO, 9},
      {stat_line("a (b) c", 5, SCHED_RR), true, "a (b) c", SCHED_RR, 5},  // the last ')' ends the name
      {"812 (Xorg) S 1 2 3", false, "", 0, 0},                           // cut short
      {"no parentheses", false, "", 0, 0},
      {"", false, "", 0, 0},
  };
  for (const Case& c : cases) {
    const std::optional<ThreadSched> t = parse_task_stat(c.line);
    ASSERT_EQ(t.has_value(), c.ok) << c.line;
    // A refused line has no value to compare, and its expected name and numbers are just
    // placeholders.
    if (!t) continue;
    EXPECT_EQ(t->name, c.name);
    EXPECT_EQ(t->policy, c.policy);
    EXPECT_EQ(t->rt_priority, c.priority);
  }
}

TEST(TaskStat, ThisProcessReadsBack) {
  const std::vector<ThreadSched> threads = process_threads(getpid());
  // Stops the test here when the list is empty, as front() needs an element.
  ASSERT_FALSE(threads.empty());
  // A pid of 0 means the calling thread, so this takes the first thread listed to be the one
  // running the test.
  EXPECT_EQ(threads.front().policy, sched_getscheduler(0) & ~SCHED_RESET_ON_FORK);
}

TEST(XServerSched, TheInputThreadWhereThereIsOne) {
  // The input thread is passed last below, so it has to be found by its name and not by its place.
  const ThreadSched main{"Xorg", SCHED_OTHER, 0}, input{"InputThread", SCHED_FIFO, 9}, other{"llvmpipe-0", 0, 0};
  const XServerSched with = x_server_sched(812, {main, other, input});
  EXPECT_EQ(with.known, XServerSched::Known::kRead);
  EXPECT_EQ(with.process, "Xorg");
  EXPECT_EQ(with.input.name, "InputThread");
  const XServerSched without = x_server_sched(90, {ThreadSched{"Xvfb", SCHED_OTHER, 0}, other});
  // With no InputThread in the list, the first thread counts as the one that reads input.
  EXPECT_EQ(without.input.name, "Xvfb");
  EXPECT_EQ(x_server_sched(90, {}).known, XServerSched::Known::kUnreadable);
}

// The line is compared whole, so a change of wording or punctuation in timing_line has to be made
// here too. The remedies depend on two things: the program's own policy and memory lock, and the
// policy of the server's input thread.
TEST(TimingLine, SaysWhatIsMissingAndTheCommandThatMendsIt) {
  const ThreadSched fifo{"bradok", SCHED_FIFO, 10}, normal{"bradok", SCHED_OTHER, 0};
  // The values are in the order fifo, via_rtkit, locked.
  const RealtimeGrant both{true, false, true}, none{}, rtkit{true, true, false};
  XServerSched xorg_rt = x_server_sched(812, {{"Xorg", SCHED_FIFO, 9}, {"InputThread", SCHED_FIFO, 9}});
  XServerSched xorg = x_server_sched(812, {{"Xorg", SCHED_OTHER, 0}, {"InputThread", SCHED_OTHER, 0}});
  XServerSched xvfb = x_server_sched(90, {{"Xvfb", SCHED_OTHER, 0}});
  // The doubled backslashes leave \n as two characters for the shell's printf to turn into line
  // ends, so the message itself stays on one line.
  const std::string limits =
      "printf '@audio - rtprio 20\\n@audio - memlock unlimited\\n' | sudo tee /etc/security/limits.d/95-bradok.conf "
      "&& sudo adduser $USER audio (then log in again)";
  struct Case {
    ThreadSched own;
    RealtimeGrant grant;
    bool wanted;
    XServerSched x;
    std::string line;
  };
  // The third case lacks everything, so both remedies appear, joined by ", and ", with the
  // server's pid 90 in the chrt command. Memory left unlocked is enough to call for the limits
  // remedy, as the RealtimeKit case shows. With real time switched off that remedy is left out
  // although nothing was granted, and a server that cannot be judged adds no command.
  const Case cases[] = {
      {fifo, both, true, xorg_rt,
       "real time: bradok at SCHED_FIFO 10, memory locked; the X server Xorg (pid 812) reads input in its "
       "InputThread at SCHED_FIFO 9; nothing to mend"},
      {fifo, both, true, xorg,
       "real time: bradok at SCHED_FIFO 10, memory locked; the X server Xorg (pid 812) reads input in its "
       "InputThread at SCHED_OTHER; to mend: sudo chrt -a -f -p 9 812"},
      {normal, none, true, xvfb,
       "real time: bradok at SCHED_OTHER, memory not locked; the X server Xvfb (pid 90) reads input in its main "
       "thread at SCHED_OTHER; to mend: " + limits + ", and sudo chrt -a -f -p 9 90"},
      {fifo, rtkit, true, xorg_rt,
       "real time: bradok at SCHED_FIFO 10 (through RealtimeKit), memory not locked; the X server Xorg (pid 812) "
       "reads input in its InputThread at SCHED_FIFO 9; to mend: " + limits},
      // A thread at a real-time policy before the session counts as one.
      {ThreadSched{"bradok", SCHED_RR, 30}, RealtimeGrant{false, false, true}, true, xorg_rt,
       "real time: bradok at SCHED_RR 30, memory locked; the X server Xorg (pid 812) reads input in its "
       "InputThread at SCHED_FIFO 9; nothing to mend"},
      {normal, none, false, x_server_of_connection(-1),
       "real time: bradok at SCHED_OTHER, memory not locked (real time switched off); the X server: cannot tell "
       "(the display is not a local connection); nothing to mend"},
      {fifo, both, true, XServerSched{},
       "real time: bradok at SCHED_FIFO 10, memory locked; the X server: none (the window is not on X); nothing "
       "to mend"},
      {fifo, both, true, x_server_sched(4242, {}),
       "real time: bradok at SCHED_FIFO 10, memory locked; the X server (pid 4242): cannot tell (its threads "
       "cannot be read here); nothing to mend"},
  };
  for (const Case& c : cases) EXPECT_EQ(timing_line(c.own, c.grant, c.wanted, c.x), c.line);
}

TEST(UnixPeer, TheOtherEndOfAUnixSocketAndNoneForTcp) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  // This process made both ends of the pair, so the peer's pid is its own.
  EXPECT_EQ(unix_peer_pid(pair[0]), getpid());
  close(pair[0]);
  close(pair[1]);
  // Left unconnected, as an internet socket has no local peer process to name in any case.
  const int tcp = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(tcp, 0);
  EXPECT_EQ(unix_peer_pid(tcp), std::nullopt);
  close(tcp);
  // No descriptor at all counts as a display that is not local, which is a different answer from
  // the kUnreadable given for a known pid without threads.
  EXPECT_EQ(x_server_of_connection(-1).known, XServerSched::Known::kNotLocal);
}

}  // namespace
}  // namespace host
