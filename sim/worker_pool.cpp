// The study's worker pool: see worker_pool.hpp.
#include "sim/worker_pool.hpp"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sched.h>
#include <stdio.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "dos/dosfile.hpp"
#include "pc98/sjis.hpp"
#include "sim/study_folder.hpp"

namespace sim {

namespace fs = std::filesystem;

std::string work_folder(const std::string& out_dir, pid_t study, int w) {
  return (fs::path(out_dir) / (".bradok-sim-" + std::to_string(study) + "-" + std::to_string(w))).string();
}

void remove_stale_work_folders(const std::string& out_dir) {
  const std::string prefix = ".bradok-sim-";
  std::error_code ec;
  std::vector<fs::path> stale;
  for (const fs::directory_entry& e : fs::directory_iterator(out_dir, ec)) {
    const std::string name = e.path().filename().string();
    if (name.rfind(prefix, 0) != 0 || !e.is_directory(ec)) continue;
    const long pid = std::strtol(name.c_str() + prefix.size(), nullptr, 10);
    if (pid > 0 && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) stale.push_back(e.path());
  }
  for (const fs::path& p : stale) fs::remove_all(p, ec);
}

namespace {

// How a worker's run ended.
enum class RunEnd : int32_t {
  kComplete,     // its file whole, in place
  kBradokFailed, // bradok's status not 0
  kNotWhole,     // the file not on the disk whole, or not under the name planned
};

// A worker's report of one run, to the study.
struct Report {
  int32_t run;
  RunEnd end;
  int32_t status;
  int32_t trial_lines;
  int32_t error_lines;
  double mean_correct_rt;
  char printed_line[160];  // what bradok printed on the host, the first line of it
};

static_assert(sizeof(Report) <= PIPE_BUF, "a report reaches the pipe in one piece");

// A worker's exit statuses.
constexpr int kWorkerNoDirectory = 3, kWorkerNoReport = 4, kWorkerNotSynced = 5;

// Shared by the study and its workers, followed in the same mapping by in_hand.
struct Shared {
  std::atomic<int> next;   // the next run to start
  std::atomic<int> stop;   // a run failed or a signal came: start no more
  int* in_hand;            // by worker, the run it has (-1 none)
};

// The first line with something on it of what bradok printed on the host.
void first_printed_line(int bradok_stdout, char* out, size_t cap) {
  const ssize_t got = pread(bradok_stdout, out, cap - 1, 0);
  out[got > 0 ? got : 0] = '\0';
  const size_t start = std::strspn(out, "\r\n");
  std::memmove(out, out + start, std::strlen(out + start) + 1);
  out[std::strcspn(out, "\r\n")] = '\0';
}

// The stop signals held back from the run's end to its report: a file renamed into
// place is always reported, so the study lists every file it leaves.
void hold_stop_signals(bool hold) {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set, sig);
  sigprocmask(hold ? SIG_BLOCK : SIG_UNBLOCK, &set, nullptr);
}

// One run in the work folder; its file, when whole, renamed into the study's folder
// (the folder above). Returns with the stop signals held.
Report run_in_work_folder(const WorkerPlan& plan, int i, int bradok_stdout) {
  const StudyRun& run = (*plan.runs)[i];
  SimConfig c = *plan.base;
  c.subjects = 0;
  c.bradok_args = plan.args;
  if (!run.task_option.empty()) c.bradok_args.push_back(run.task_option);
  c.answers = run.answers;
  c.seed = run.seed;
  c.trial_seed = run.trial_seed;
  c.snapshot_dir.clear();
  const int failures = dos_close_failures();
  if (bradok_stdout >= 0 && ftruncate(bradok_stdout, 0) == 0) lseek(bradok_stdout, 0, SEEK_SET);
  const SimOutcome o = run_simulation(c);
  hold_stop_signals(true);
  std::fflush(stdout);
  Report r{i, RunEnd::kComplete, o.status, o.trial_lines, o.error_lines, o.mean_correct_rt, {}};
  if (bradok_stdout >= 0) first_printed_line(bradok_stdout, r.printed_line, sizeof r.printed_line);
  if (o.status != 0) {
    r.end = RunEnd::kBradokFailed;
  } else if (dos_close_failures() != failures || !o.header_read || o.results_file != run.results_file) {
    r.end = RunEnd::kNotWhole;
  } else {
    // The study moved every earlier file of the runs' names aside before it began.
    if (!rename_if_free(run.results_file, "../" + run.results_file)) r.end = RunEnd::kNotWhole;
  }
  if (r.end != RunEnd::kComplete) {
    std::error_code ignored;  // what is left of this run's file goes
    fs::remove(run.results_file, ignored);
  }
  return r;
}

// The workers' disk: a run's file is made again when it fails, so it is written once,
// at its close, in one write, and put on the disk with the worker's other files at the
// worker's end (syncfs); a commit after each line only reports an earlier write error.
constexpr size_t kWholeFileBuffer = 64 * 1024;  // a results file in one write
const dos_disk kWholeAtClose = {
    [](FILE* fp) { setvbuf(fp, nullptr, _IOFBF, kWholeFileBuffer); },
    [](FILE* fp) { return ferror(fp) == 0; },
    [](FILE* fp) { return ferror(fp) == 0; },
    [](FILE* fp) {
      const bool flushed = ferror(fp) == 0 && fflush(fp) == 0;
      if (flushed) sync_file_range(fileno(fp), 0, 0, SYNC_FILE_RANGE_WRITE);  // a start; errors come at the sync
      return fclose(fp) == 0 && flushed;
    }};

// A worker's end: its work folder, empty once its last run is placed, goes with it.
[[noreturn]] void worker_exit(const std::string& folder, int status) {
  if (chdir("..") == 0) rmdir(fs::path(folder).filename().c_str());
  _exit(status);
}

[[noreturn]] void worker(int w, Shared* shared, int report_fd, const WorkerPlan& plan) {
  // What bradok prints on the host (its usage, the pattern-file message) would come
  // once a run: it is kept aside, and told with the failure.
  const int bradok_stdout = memfd_create("bradok-stdout", 0);
  if (bradok_stdout >= 0) dup2(bradok_stdout, STDOUT_FILENO);
  // A study killed outright closes the pipe: the report of a run then fails, and the
  // worker ends as it would after its last run.
  std::signal(SIGPIPE, SIG_IGN);
  const std::string folder = work_folder(plan.base->out_dir, plan.study, w);
  if (chdir(folder.c_str()) != 0) _exit(kWorkerNoDirectory);
  dos_set_disk(&kWholeAtClose);
  const int n = static_cast<int>(plan.runs->size());
  for (;;) {
    if (shared->stop.load() || getppid() != plan.study) break;
    const int i = shared->next.fetch_add(1);
    if (i >= n) break;
    shared->in_hand[w] = i;
    const Report r = run_in_work_folder(plan, i, bradok_stdout);
    if (r.end != RunEnd::kComplete) shared->stop.store(1);
    if (write(report_fd, &r, sizeof r) != sizeof r) worker_exit(folder, kWorkerNoReport);
    shared->in_hand[w] = -1;
    hold_stop_signals(false);
  }
  // This worker's files, all closed, go on the disk before it says it is done.
  const int dir = open("..", O_RDONLY | O_DIRECTORY);
  worker_exit(folder, dir < 0 || syncfs(dir) != 0 ? kWorkerNotSynced : 0);
}

void show_progress(FILE* to, int done, int n, double seconds, const char* what) {
  const int width = 30;
  const int filled = n > 0 ? width * done / n : width;
  const double rate = seconds > 0 ? done / seconds : 0;
  char left[32] = "";
  if (rate > 0 && done < n) std::snprintf(left, sizeof left, ", %.0f s left", std::ceil((n - done) / rate));
  std::fprintf(to, "\r[%.*s%.*s] %d/%d %s, %.0f/s%s   ", filled, "##############################",
               width - filled, "..............................", done, n, what, rate, left);
  std::fflush(to);
}

// Names a run in a failure message: "subject 3 Abe (Abe1.exp)".
std::string subject_and_file(const StudyRun& r) {
  return "subject " + std::to_string(r.subject + 1) + " " + r.answers.name + " (" + r.results_file + ")";
}

// The number of CPUs this process may run on (taskset, a cgroup's cpuset), at least 1.
int usable_cpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return static_cast<int>(std::max(1L, sysconf(_SC_NPROCESSORS_ONLN)));
}

// The signals that stop a study, and a pipe that wakes the study's loop when one (or a
// worker's end) comes.
volatile std::sig_atomic_t stop_signal = 0;
int wake_fd = -1;
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

void on_signal(int sig) {
  const int saved = errno;
  if (sig != SIGCHLD) stop_signal = sig;
  if (wake_fd >= 0) {
    const char b = 0;
    [[maybe_unused]] const ssize_t ignored = write(wake_fd, &b, 1);
  }
  errno = saved;
}

// The study's handlers while it runs; the earlier ones back when it ends.
class SignalWatch {
 public:
  SignalWatch() {
    if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) wake_[0] = wake_[1] = -1;
    wake_fd = wake_[1];
    stop_signal = 0;
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (size_t k = 0; k < std::size(kStopSignals); ++k) sigaction(kStopSignals[k], &sa, &before_[k]);
    sa.sa_flags = SA_RESTART | SA_NOCLDSTOP;
    sigaction(SIGCHLD, &sa, &before_child_);
  }
  ~SignalWatch() {
    for (size_t k = 0; k < std::size(kStopSignals); ++k) sigaction(kStopSignals[k], &before_[k], nullptr);
    sigaction(SIGCHLD, &before_child_, nullptr);
    wake_fd = -1;
    for (int fd : wake_)
      if (fd >= 0) close(fd);
  }
  SignalWatch(const SignalWatch&) = delete;
  SignalWatch& operator=(const SignalWatch&) = delete;

  int wake_read() const { return wake_[0]; }
  void drain() const {
    char b[64];
    while (wake_[0] >= 0 && read(wake_[0], b, sizeof b) > 0) {}
  }
  // In a worker: the default actions, so that a signal ends it.
  static void defaults_in_child() {
    for (int sig : kStopSignals) std::signal(sig, SIG_DFL);
    std::signal(SIGCHLD, SIG_DFL);
  }

 private:
  int wake_[2] = {-1, -1};
  struct sigaction before_[std::size(kStopSignals)] {};
  struct sigaction before_child_ {};
};

// The study's workers and the tally of their reports.
class Workers {
 public:
  Workers(const SimConfig& config, const std::vector<StudyRun>& runs, StudyOutcome* out)
      : config_(config), runs_(runs), out_(out), reported_(runs.size(), RunEnd::kNotWhole),
        has_report_(runs.size(), false) {}
  ~Workers() {
    if (mem_ != nullptr) munmap(mem_, shared_size_);
    for (int fd : fds_)
      if (fd >= 0) close(fd);
  }
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;

  // The shared counters, the report pipe and a work folder per worker.
  bool set_up(int jobs) {
    jobs_ = jobs;
    shared_size_ = sizeof(Shared) + sizeof(int) * static_cast<size_t>(jobs);
    void* mem = mmap(nullptr, shared_size_, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (mem == MAP_FAILED || pipe2(fds_, O_CLOEXEC) != 0) {
      out_->error = std::string("cannot set up the workers: ") + std::strerror(errno);
      return false;
    }
    mem_ = mem;
    shared_ = new (mem) Shared;
    shared_->in_hand = reinterpret_cast<int*>(static_cast<char*>(mem) + sizeof(Shared));
    shared_->next.store(0);
    shared_->stop.store(0);
    for (int w = 0; w < jobs; ++w) shared_->in_hand[w] = -1;
    for (int w = 0; w < jobs; ++w) {
      std::error_code ec;
      const std::string dir = work_folder(config_.out_dir, getpid(), w);
      if (!fs::create_directory(dir, ec)) {
        out_->error = "cannot make the work folder " + dir + (ec ? ": " + ec.message() : std::string());
        return false;
      }
      folders_.push_back(dir);
    }
    return true;
  }

  // Forks the workers; false when none could start.
  bool start(const WorkerPlan& plan) {
    // The text screen's Shift-JIS table is built once here, for every worker.
    pc98::sjis_to_unicode(0x8140);
    std::fflush(stdout);
    std::fflush(stderr);
    for (int w = 0; w < jobs_; ++w) {
      const pid_t pid = fork();
      if (pid == 0) {
        SignalWatch::defaults_in_child();
        close(fds_[0]);
        worker(w, shared_, fds_[1], plan);
      }
      if (pid < 0) {
        shared_->stop.store(1);
        out_->error = std::string("cannot start a worker: ") + std::strerror(errno);
        break;
      }
      pids_.push_back(pid);
      ended_.push_back(false);
      ++out_->jobs;
    }
    close(fds_[1]);
    fds_[1] = -1;
    return !pids_.empty();
  }

  // Reads the reports until every worker has closed its end of the pipe, stopping the
  // study when a run fails, a worker dies or a stop signal comes.
  void collect(const SignalWatch& signals, FILE* progress, std::chrono::steady_clock::time_point began) {
    using Clock = std::chrono::steady_clock;
    Clock::time_point shown = began;
    for (;;) {
      pollfd fds[2] = {{fds_[0], POLLIN, 0}, {signals.wake_read(), POLLIN, 0}};
      const int ready = poll(fds, signals.wake_read() >= 0 ? 2 : 1, -1);
      if (ready < 0 && errno != EINTR) break;
      if (ready <= 0) continue;
      if (fds[1].revents != 0) {
        signals.drain();
        on_stop_signal();
        reap(WNOHANG);
      }
      if (fds[0].revents == 0) continue;
      Report r;
      const ssize_t got = read(fds_[0], &r, sizeof r);
      if (got < 0 && errno == EINTR) continue;
      if (got != sizeof r) break;
      take(r);
      const Clock::time_point now = Clock::now();
      const bool first = out_->runs_done + (r.end != RunEnd::kComplete) == 1;
      if (progress != nullptr &&
          (first || now - shown > std::chrono::milliseconds(100) || out_->runs_done == int(runs_.size()))) {
        shown = now;
        show_progress(progress, out_->runs_done, static_cast<int>(runs_.size()),
                      std::chrono::duration<double>(now - began).count(),
                      config_.design == Design::kWithin ? "runs" : "subjects");
      }
    }
    on_stop_signal();
    reap(0);
  }

  double rt_sum() const { return rt_sum_; }
  bool complete(int run) const { return has_report_[run] && reported_[run] == RunEnd::kComplete; }

  // The work folders go, with whatever part of a file a stopped run left in them.
  void remove_folders() {
    for (const std::string& dir : folders_) {
      std::error_code ignored;
      fs::remove_all(dir, ignored);
    }
    folders_.clear();
  }

 private:
  void take(const Report& r) {
    if (r.run < 0 || r.run >= static_cast<int>(runs_.size())) return;
    has_report_[r.run] = true;
    reported_[r.run] = r.end;
    if (r.end == RunEnd::kComplete) {
      ++out_->runs_done;
      out_->trial_lines += r.trial_lines;
      out_->error_lines += r.error_lines;
      rt_sum_ += r.mean_correct_rt;
      return;
    }
    if (!out_->error.empty()) return;
    out_->error = subject_and_file(runs_[r.run]) + (r.end == RunEnd::kBradokFailed
                                           ? ": bradok ended with status " + std::to_string(r.status)
                                           : std::string(": its results file could not be written whole"));
    if (r.printed_line[0] != '\0') out_->error += " (" + std::string(r.printed_line) + ")";
  }

  // A stop signal: no more runs, and the workers end now (a run in hand leaves only
  // its work folder's part file).
  void on_stop_signal() {
    if (stop_signal == 0 || out_->stop_signal != 0) return;
    out_->stop_signal = stop_signal;
    shared_->stop.store(1);
    for (size_t w = 0; w < pids_.size(); ++w)
      if (!ended_[w]) kill(pids_[w], SIGTERM);
  }

  // Collects the workers that have ended (all of them unless WNOHANG); one that did
  // not end cleanly stops the study as a failed run does.
  void reap(int flags) {
    for (size_t w = 0; w < pids_.size(); ++w) {
      if (ended_[w]) continue;
      int wstatus = 0;
      pid_t got;
      while ((got = waitpid(pids_[w], &wstatus, flags)) < 0 && errno == EINTR) {}
      if (got == 0) continue;
      ended_[w] = true;
      const bool clean = got > 0 && WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0;
      if (clean) continue;
      shared_->stop.store(1);
      if (!out_->error.empty() || out_->stop_signal != 0) continue;
      const int i = shared_->in_hand[w];
      const int code = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 0;
      const std::string how = WIFSIGNALED(wstatus)   ? "signal " + std::to_string(WTERMSIG(wstatus))
                              : code == kWorkerNoDirectory ? "no way into its work folder in " + config_.out_dir
                              : code == kWorkerNotSynced   ? "its files not put on the disk (syncfs failed)"
                                                           : "status " + std::to_string(code);
      out_->error = (i >= 0 && !has_report_[i] ? subject_and_file(runs_[i]) + ": its worker ended with "
                                               : "a worker ended with ") +
                    how;
    }
  }

 private:
  const SimConfig& config_;
  const std::vector<StudyRun>& runs_;
  StudyOutcome* out_;
  std::vector<RunEnd> reported_;
  std::vector<bool> has_report_;
  int jobs_ = 0;
  size_t shared_size_ = 0;
  void* mem_ = nullptr;
  Shared* shared_ = nullptr;
  int fds_[2] = {-1, -1};
  std::vector<pid_t> pids_;
  std::vector<bool> ended_;
  std::vector<std::string> folders_;
  double rt_sum_ = 0;
};

// What the reports add up to: the files kept, in the order of the runs, the subjects
// whose every run is done, the mean of the runs' mean correct times.
void tally(const Workers& workers, const std::vector<StudyRun>& runs, Design design, StudyOutcome* out) {
  if (out->runs_done > 0) out->mean_correct_rt = workers.rt_sum() / out->runs_done;
  for (size_t i = 0; i < runs.size(); ++i)
    if (workers.complete(static_cast<int>(i))) out->kept.push_back(runs[i].results_file);
  const size_t per_subject = design == Design::kWithin ? 2 : 1;
  for (size_t i = 0; i < runs.size(); i += per_subject) {
    bool all = true;
    for (size_t k = i; k < i + per_subject; ++k) all = all && workers.complete(static_cast<int>(k));
    out->subjects_done += all;
  }
}

}  // namespace

bool run_workers(const WorkerPlan& plan, FILE* progress, std::chrono::steady_clock::time_point began,
                 StudyOutcome* out) {
  const SimConfig& config = *plan.base;
  const std::vector<StudyRun>& runs = *plan.runs;
  const int jobs = std::min(static_cast<int>(runs.size()), config.jobs > 0 ? config.jobs : usable_cpus());
  SignalWatch signals;
  Workers workers(config, runs, out);
  if (!workers.set_up(jobs) || !workers.start(plan)) {
    workers.remove_folders();
    return false;
  }
  workers.collect(signals, progress, began);
  workers.remove_folders();
  if (progress != nullptr) std::fputc('\n', progress);
  tally(workers, runs, config.design, out);
  return true;
}

}  // namespace sim
