// What the live host's timing rests on, said in one line at the start of a session:
// whether bradok's thread got real-time priority and locked memory, and whether the
// X server's input thread runs at real-time priority, with the command that mends
// what is missing. The X server is the peer of the display connection's unix
// socket (SO_PEERCRED); its threads' policies are read from /proc. A display
// reached over the network, or a server whose process cannot be read, cannot be told.
#pragma once
#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/sdl/priority.hpp"

namespace host {

// One thread as /proc/PID/task/TID/stat gives it.
struct ThreadSched {
  std::string name;     // comm, between the parentheses
  int policy = 0;       // SCHED_OTHER, SCHED_FIFO, SCHED_RR, ... (field 41)
  int rt_priority = 0;  // field 40
};

// The fields of one stat line; nullopt when it is not one.
std::optional<ThreadSched> parse_task_stat(std::string_view stat);

// The process at the other end of a connected unix socket; nullopt for any other
// socket (TCP: a display that is not local) or when the kernel does not say.
std::optional<pid_t> unix_peer_pid(int fd);

// The threads of process `pid` (empty when /proc does not show them).
std::vector<ThreadSched> process_threads(pid_t pid);

// What is known of the X server.
struct XServerSched {
  enum class Known { kNotX, kNotLocal, kUnreadable, kRead } known = Known::kNotX;
  pid_t pid = 0;
  std::string process;  // the main thread's name (Xorg, Xvfb)
  ThreadSched input;    // the thread that reads the input devices: InputThread, else the main thread
};

// The X server from its threads (threads[0] the main thread, as process_threads
// gives them in order of their ids).
XServerSched x_server_sched(pid_t pid, const std::vector<ThreadSched>& threads);

// The X server of the display connection `fd` (a socket).
XServerSched x_server_of_connection(int fd);

// The calling thread's policy and priority now.
ThreadSched own_sched();

// The line, without "bradok: " and the line end: bradok's thread at `own` with what
// the session was granted (`wanted`: real time was asked for), and the X server.
std::string timing_line(const ThreadSched& own, const RealtimeGrant& grant, bool wanted, const XServerSched& x);

}  // namespace host
