/*
 * Reads thread scheduling from the kernel and puts it into one line of text for the user. For the
 * X server the path runs from the connected socket to its peer's process id, from there through
 * the thread entries under /proc, each parsed into a ThreadSched, and on to the choice of the
 * thread that reads input. Each step that gets no answer is kept as a Known value instead of an
 * error, so the line can say why nothing is told. timing_line does no system calls itself: it
 * works from what own_sched and the X server functions gathered before.
 */
#include "host/sdl/timing_check.hpp"

#include <dirent.h>
#include <sched.h>
#include <sys/socket.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string_view>
#include <utility>

namespace host {
namespace {

// The priority is printed only for the two policies it ranks threads under; a policy without a
// name here is shown by its number.
std::string policy_name(int policy, int priority) {
  switch (policy) {
    case SCHED_FIFO: return "SCHED_FIFO " + std::to_string(priority);
    case SCHED_RR: return "SCHED_RR " + std::to_string(priority);
    case SCHED_OTHER: return "SCHED_OTHER";
    case SCHED_BATCH: return "SCHED_BATCH";
    case SCHED_IDLE: return "SCHED_IDLE";
    default: return "policy " + std::to_string(policy);
  }
}

bool realtime(int policy) { return policy == SCHED_FIFO || policy == SCHED_RR; }

}  // namespace

std::optional<ThreadSched> parse_task_stat(std::string_view stat) {
  // The name may hold blanks and parentheses: it ends at the last ')'.
  const size_t open = stat.find('(');
  const size_t close = stat.rfind(')');
  // Without this test on the order, text such as ")(" would make the length below wrap round.
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) return std::nullopt;
  ThreadSched t;
  t.name = std::string(stat.substr(open + 1, close - open - 1));
  // Field 3 (the state) follows; fields 40 and 41 are 37 and 38 further on.
  std::vector<std::string_view> fields;
  std::string_view rest = stat.substr(close + 1);
  while (!rest.empty()) {
    const size_t start = rest.find_first_not_of(" \n");
    if (start == std::string_view::npos) break;
    rest.remove_prefix(start);
    // The last field may have no blank after it: find_first_of then gives npos, which min cuts to
    // the length left.
    const size_t end = std::min(rest.find_first_of(" \n"), rest.size());
    fields.push_back(rest.substr(0, end));
    rest.remove_prefix(end);
  }
  // fields[0] is field 3, so field 41 is fields[38] and at least 39 entries must be there.
  if (fields.size() < 39) return std::nullopt;
  // The whole field must be a number: "12x" is refused, since the parse stops before its end.
  auto number = [](std::string_view s, int* out) {
    const auto r = std::from_chars(s.data(), s.data() + s.size(), *out);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
  };
  if (!number(fields[37], &t.rt_priority) || !number(fields[38], &t.policy)) return std::nullopt;
  return t;
}

std::optional<pid_t> unix_peer_pid(int fd) {
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0 || addr.ss_family != AF_UNIX)
    return std::nullopt;
  ucred cred{};
  socklen_t cred_len = sizeof cred;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &cred_len) != 0 || cred.pid <= 0) return std::nullopt;
  return cred.pid;
}

std::vector<ThreadSched> process_threads(pid_t pid) {
  std::vector<std::pair<long, ThreadSched>> found;
  const std::string task = "/proc/" + std::to_string(pid) + "/task";
  DIR* d = opendir(task.c_str());
  if (!d) return {};
  while (const dirent* e = readdir(d)) {
    char* end = nullptr;
    const long tid = std::strtol(e->d_name, &end, 10);
    // Skips "." and "..", which are in every directory listing and are not thread ids.
    if (end == e->d_name || *end != '\0') continue;
    std::ifstream in(task + "/" + e->d_name + "/stat");
    std::stringstream ss;
    ss << in.rdbuf();
    // A thread that ended after readdir named it leaves the text empty; the parse then fails and
    // the thread is left out.
    if (auto t = parse_task_stat(ss.str())) found.emplace_back(tid, std::move(*t));
  }
  closedir(d);
  // readdir promises no order, and x_server_sched takes the front entry as the main thread. The
  // ids are compared as numbers, so 999 comes before 1000.
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<ThreadSched> threads;
  for (auto& f : found) threads.push_back(std::move(f.second));
  return threads;
}

XServerSched x_server_sched(pid_t pid, const std::vector<ThreadSched>& threads) {
  XServerSched x;
  x.pid = pid;
  // Empty stands both for a task directory that could not be opened and for one where no stat line
  // could be parsed.
  if (threads.empty()) {
    x.known = XServerSched::Known::kUnreadable;
    return x;
  }
  x.known = XServerSched::Known::kRead;
  x.process = threads.front().name;
  // Xorg reads the devices in a thread of its own; a server without one (Xvfb, an
  // Xorg started with -nothreads) in its main thread.
  const auto input = std::find_if(threads.begin(), threads.end(),
                                  [](const ThreadSched& t) { return t.name == "InputThread"; });
  x.input = input != threads.end() ? *input : threads.front();
  return x;
}

XServerSched x_server_of_connection(int fd) {
  const std::optional<pid_t> pid = unix_peer_pid(fd);
  if (!pid) {
    XServerSched x;
    x.known = XServerSched::Known::kNotLocal;
    return x;
  }
  return x_server_sched(*pid, process_threads(*pid));
}

ThreadSched own_sched() {
  ThreadSched t;
  t.name = "bradok";
  // The kernel may report the reset-on-fork flag together with the policy; left in, SCHED_RR would
  // match neither policy_name's cases nor realtime().
  t.policy = sched_getscheduler(0) & ~SCHED_RESET_ON_FORK;
  sched_param p{};
  if (sched_getparam(0, &p) == 0) t.rt_priority = p.sched_priority;
  return t;
}

std::string timing_line(const ThreadSched& own, const RealtimeGrant& grant, bool wanted, const XServerSched& x) {
  std::string line = "real time: bradok at " + policy_name(own.policy, own.rt_priority);
  if (grant.via_rtkit) line += " (through RealtimeKit)";
  line += grant.locked ? ", memory locked" : ", memory not locked";
  if (!wanted) line += " (real time switched off)";
  std::vector<std::string> fixes;
  // One command sets both limits, so either lack brings it in, and only when real time was wanted.
  if (wanted && (!realtime(own.policy) || !grant.locked))
    fixes.emplace_back(std::string_view(
        "printf '@audio - rtprio 20\\n@audio - memlock unlimited\\n' | sudo tee "
        "/etc/security/limits.d/95-bradok.conf && sudo adduser $USER audio (then log in again)"));
  line += "; the X server";
  switch (x.known) {
    case XServerSched::Known::kNotX:
      line += ": none (the window is not on X)";
      break;
    case XServerSched::Known::kNotLocal:
      line += ": cannot tell (the display is not a local connection)";
      break;
    case XServerSched::Known::kUnreadable:
      line += " (pid " + std::to_string(x.pid) + "): cannot tell (its threads cannot be read here)";
      break;
    case XServerSched::Known::kRead: {
      const bool own_thread = x.input.name == "InputThread";
      line += " " + x.process + " (pid " + std::to_string(x.pid) + ") reads input in " +
              (own_thread ? "its InputThread" : "its main thread") + " at " +
              policy_name(x.input.policy, x.input.rt_priority);
      // Judged apart from `wanted`: a server at SCHED_OTHER gets this command even when bradok's
      // own real time is switched off.
      if (!realtime(x.input.policy)) fixes.push_back("sudo chrt -a -f -p 9 " + std::to_string(x.pid));
      break;
    }
  }
  if (fixes.empty()) return line + "; nothing to mend";
  line += "; to mend: ";
  for (size_t i = 0; i < fixes.size(); ++i) line += (i == 0 ? "" : ", and ") + fixes[i];
  return line;
}

}  // namespace host
