#include "sim/study.hpp"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fstream>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <random>
#include <set>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "bradok/experiment/experiment.hpp"
#include "dos/dosfile.hpp"
#include "kit/exit_status.hpp"
#include "kit/version.hpp"
#include "pc98/sjis.hpp"
#include "telvar/config.hpp"

namespace sim {
namespace {

namespace fs = std::filesystem;

uint64_t splitmix64(uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// Kana as they are romanised in names (Hepburn).
constexpr const char* kSyllables[] = {
    "a",  "i",  "u",   "e",  "o",  "ka", "ki", "ku", "ke", "ko", "sa", "shi", "su", "se", "so", "ta",
    "chi", "tsu", "te", "to", "na", "ni", "nu", "ne", "no", "ha", "hi", "fu", "he", "ho", "ma", "mi",
    "mu", "me", "mo", "ya", "yu", "yo", "ra", "ri", "ru", "re", "ro", "wa", "ga", "gi", "gu", "ge",
    "go", "za", "ji", "zu", "ze", "zo", "da", "de", "do", "ba", "bi", "bu", "be", "bo", "n"};
constexpr int kSyllableCount = sizeof kSyllables / sizeof kSyllables[0];

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string prefix_key(const std::string& name) { return lower(name.substr(0, 3)); }

// 2 to 4 syllables, no "n" first, at most 10 letters, at least 3.
std::string made_name(std::mt19937& rng) {
  std::uniform_int_distribution<int> syllable(0, kSyllableCount - 1), count(2, 4);
  for (;;) {
    std::string name;
    const int n = count(rng);
    for (int k = 0; k < n; ++k) {
      int s = syllable(rng);
      while (k == 0 && kSyllables[s][0] == 'n' && kSyllables[s][1] == '\0') s = syllable(rng);
      name += kSyllables[s];
    }
    if (name.size() < 3 || name.size() > 10) continue;
    name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    return name;
  }
}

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
  char said[160];  // what bradok printed on the host, the first line of it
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

// Whether `dir` holds a file whose name is one of the runs' results files (or its
// backup, NAME.n) in another letter case: bradok would find it and move it aside, so
// the workers need the case-insensitive lookup. Without one, every name a worker
// looks up is as written, and its lookups never read the growing folder.
bool case_variants_in(const std::string& dir, const std::vector<StudyRun>& runs) {
  std::unordered_map<std::string, const std::string*> by_folded;
  for (const StudyRun& r : runs) by_folded.emplace(lower(r.results_file), &r.results_file);
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(dir, ec)) {
    const std::string name = e.path().filename().string();
    const std::string folded = lower(name);
    const size_t second_dot = folded.find('.', folded.find('.') + 1);  // NAME.exp.n
    const auto it = by_folded.find(folded.substr(0, second_dot));
    if (it != by_folded.end() && name.compare(0, it->second->size(), *it->second) != 0) return true;
  }
  return ec.value() != 0;
}

// A worker's folder inside the study's, where bradok writes a run's file before it is
// whole: never a results file's name, and one level below the study's folder.
std::string work_folder(const std::string& out_dir, pid_t study, int w) {
  return (fs::path(out_dir) / (".bradok-sim-" + std::to_string(study) + "-" + std::to_string(w))).string();
}

// Work folders that a study killed outright (SIGKILL, a power cut) left behind: those of
// a process that no longer runs go, with the part files in them.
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

// What the worker's part of the study does not change from run to run.
struct WorkerPlan {
  const SimConfig* base;
  const std::vector<StudyRun>* runs;
  std::vector<std::string> args;  // bradok's options from a work folder
  bool exact_names;
  pid_t study;                    // the study's process, which names the work folders
};

// The first line with something on it of what bradok printed on the host.
void first_line_said(int said, char* out, size_t cap) {
  const ssize_t got = pread(said, out, cap - 1, 0);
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
// (the folder above) after an earlier file of its name is moved aside. Returns with
// the stop signals held.
Report run_in_work_folder(const WorkerPlan& plan, int i, int said) {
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
  if (said >= 0 && ftruncate(said, 0) == 0) lseek(said, 0, SEEK_SET);
  const SimOutcome o = run_simulation(c);
  hold_stop_signals(true);
  std::fflush(stdout);
  Report r{i, RunEnd::kComplete, o.status, o.trial_lines, o.error_lines, o.mean_correct_rt, {}};
  if (said >= 0) first_line_said(said, r.said, sizeof r.said);
  if (o.status != 0) {
    r.end = RunEnd::kBradokFailed;
  } else if (dos_close_failures() != failures || !o.header_read || o.results_file != run.results_file) {
    r.end = RunEnd::kNotWhole;
  } else {
    const std::string final_name = "../" + run.results_file;
    if (dos_backup(final_name.c_str()) < 0 || std::rename(run.results_file.c_str(), final_name.c_str()) != 0)
      r.end = RunEnd::kNotWhole;
  }
  if (r.end != RunEnd::kComplete) {
    std::error_code ignored;  // what is left of this run's file goes
    fs::remove(run.results_file, ignored);
  }
  return r;
}

[[noreturn]] void worker(int w, Shared* shared, int report_fd, const WorkerPlan& plan) {
  // What bradok prints on the host (its usage, the pattern-file message) would come
  // once a run: it is kept aside, and told with the failure.
  const int said = memfd_create("bradok-stdout", 0);
  if (said >= 0) dup2(said, STDOUT_FILENO);
  if (chdir(work_folder(plan.base->out_dir, plan.study, w).c_str()) != 0) _exit(kWorkerNoDirectory);
  dos_set_deferred_commits(true);
  if (plan.exact_names) dos_set_case_lookup(false);
  const int n = static_cast<int>(plan.runs->size());
  for (;;) {
    if (shared->stop.load()) break;
    const int i = shared->next.fetch_add(1);
    if (i >= n) break;
    shared->in_hand[w] = i;
    const Report r = run_in_work_folder(plan, i, said);
    if (r.end != RunEnd::kComplete) shared->stop.store(1);
    if (write(report_fd, &r, sizeof r) != sizeof r) _exit(kWorkerNoReport);
    shared->in_hand[w] = -1;
    hold_stop_signals(false);
  }
  // This worker's files, all closed, go on the disk before it says it is done.
  const int dir = open("..", O_RDONLY | O_DIRECTORY);
  if (dir < 0 || syncfs(dir) != 0) _exit(kWorkerNotSynced);
  _exit(0);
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

// Writes `bytes` to `path` whole or not at all: under a temporary name, put on the
// disk, an earlier file of the name moved aside (NAME.1, NAME.2, ... as bradok moves a
// results file), then renamed. The dos layer writes "\n" as "\r\n" when `dos_lines`.
bool write_whole(const std::string& path, const std::string& bytes, bool dos_lines) {
  const std::string part = (fs::path(path).parent_path() / ("." + fs::path(path).filename().string() + ".part")).string();
  bool ok = false;
  if (dos_lines) {
    dos_file* f = dos_create(part.c_str());
    if (f != nullptr) {
      ok = dos_write(f, bytes.data(), bytes.size());
      ok = dos_commit(f) && ok;
      dos_close(f);
    }
  } else {
    const int fd = open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd >= 0) {
      ok = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
      ok = fsync(fd) == 0 && ok;
      ok = close(fd) == 0 && ok;
    }
  }
  ok = ok && dos_backup(path.c_str()) >= 0 && std::rename(part.c_str(), path.c_str()) == 0;
  if (!ok) {
    std::error_code ignored;
    fs::remove(part, ignored);
  }
  return ok;
}

std::string telvar_list(const std::vector<std::string>& files) {
  std::string text = ".\n";
  for (const std::string& f : files) text += f + "\n";
  return text;
}

std::string utc_now() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return text;
}

std::string manifest_text(const SimConfig& config, const std::vector<std::string>& files) {
  nlohmann::ordered_json m;
  m["generator"] = "bradok-sim";
  m["kit_version"] = kit::kVersion;
  m["date"] = utc_now();
  m["seed"] = config.seed;
  m["subjects"] = config.subjects;
  m["design"] = config.design == Design::kSingle ? "single" : "within";
  m["parameters"] = sim_parameters(config);
  m["files"] = files;
  return m.dump(2) + "\n";
}

std::string who(const StudyRun& r) {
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
    out_->error = who(runs_[r.run]) + (r.end == RunEnd::kBradokFailed
                                           ? ": bradok ended with status " + std::to_string(r.status)
                                           : std::string(": its results file could not be written whole"));
    if (r.said[0] != '\0') out_->error += " (" + std::string(r.said) + ")";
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
      out_->error = (i >= 0 && !has_report_[i] ? who(runs_[i]) + ": its worker ended with " : "a worker ended with ") + how;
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

// The study's folder: made when missing, and refused when it holds results files that
// no study there wrote (unless config.force).
bool prepare_folder(const SimConfig& config, StudyOutcome* out) {
  std::error_code ec;
  fs::create_directories(config.out_dir, ec);
  if (!fs::is_directory(config.out_dir, ec)) {
    out->error = "cannot make the directory " + config.out_dir;
    return false;
  }
  remove_stale_work_folders(config.out_dir);
  if (config.force) return true;
  const std::vector<std::string> foreign = foreign_results_files(config.out_dir);
  if (foreign.empty()) return true;
  out->error = config.out_dir + " holds " + std::to_string(foreign.size()) +
               " results file" + (foreign.size() == 1 ? "" : "s") + " that no study of bradok-sim wrote (" +
               foreign.front() + (foreign.size() > 1 ? ", ..." : "") +
               "): choose another --out, or give --force to write among them";
  return false;
}

// What the study leaves beside the results files: the manifest of the files kept and,
// when every run completed, telvar.cfg.
void write_lists(const SimConfig& config, const std::vector<StudyRun>& runs, StudyOutcome* out) {
  if (out->kept.empty()) return;
  const std::string manifest = (fs::path(config.out_dir) / kManifestName).string();
  if (!write_whole(manifest, manifest_text(config, out->kept), false) && out->error.empty())
    out->error = "cannot write " + manifest;
  if (!out->error.empty() || out->stop_signal != 0) return;
  if (out->runs_done != static_cast<int>(runs.size())) {
    out->error = "not every subject ran";
    return;
  }
  const std::string cfg = (fs::path(config.out_dir) / kDefaultConfig).string();
  if (!write_whole(cfg, telvar_list(out->kept), true)) out->error = "cannot write " + cfg;
}

}  // namespace

std::vector<StudySubject> study_subjects(uint32_t study_seed, int n) {
  std::vector<StudySubject> out;
  out.reserve(n);
  std::seed_seq seq{study_seed, 0x6E616D65u};
  std::mt19937 rng(seq);
  std::set<std::string> taken = {"com", "lpt"};
  int free_triple = 0;  // where the search for an unused letter triple goes on
  for (int i = 0; i < n; ++i) {
    StudySubject s;
    std::string name;
    for (int tries = 0; tries < 64 && name.empty(); ++tries) {
      std::string candidate = made_name(rng);
      if (!taken.count(prefix_key(candidate))) name = candidate;
    }
    if (name.empty()) {
      // The made names' beginnings are used up: an unused triple, a made name after it.
      std::string triple;
      for (; triple.empty() || taken.count(triple); ++free_triple)
        triple = {char('a' + free_triple / 676), char('a' + free_triple / 26 % 26), char('a' + free_triple % 26)};
      name = lower(triple + made_name(rng).substr(0, 7));
      name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    }
    taken.insert(prefix_key(name));
    s.answers.name = name;
    // Mostly students, some older; women and men about equally, a few other.
    const double u = std::uniform_real_distribution<double>(0, 1)(rng);
    const int age = u < 0.85 ? std::uniform_int_distribution<int>(18, 26)(rng)
                             : std::uniform_int_distribution<int>(27, 65)(rng);
    const double v = std::uniform_real_distribution<double>(0, 1)(rng);
    s.answers.age = std::to_string(age);
    s.answers.sex = v < 0.49 ? "0" : v < 0.98 ? "1" : "2";
    s.answers.run = '1';  // a char: GCC 12 warns falsely (-Wrestrict) on a one-character literal here
    s.seed = static_cast<uint32_t>(splitmix64(static_cast<uint64_t>(study_seed) << 32 | static_cast<uint32_t>(i)));
    char file[16];
    form_results_name(s.answers.name.c_str(), s.answers.run.c_str(), file, sizeof file);
    s.results_file = file;
    out.push_back(std::move(s));
  }
  return out;
}

std::vector<StudyRun> study_runs(const std::vector<StudySubject>& subjects, Design design) {
  std::vector<StudyRun> runs;
  for (size_t i = 0; i < subjects.size(); ++i) {
    const StudySubject& s = subjects[i];
    StudyRun r;
    r.subject = static_cast<int>(i);
    r.answers = s.answers;
    r.seed = s.seed;
    r.trial_seed = s.seed;
    r.results_file = s.results_file;
    if (design == Design::kSingle) {
      runs.push_back(r);
      continue;
    }
    const bool smaller_first = i % 2 == 0;
    for (int run = 1; run <= 2; ++run) {
      StudyRun t = r;
      t.answers.run = std::to_string(run);
      t.task_option = (run == 1) == smaller_first ? "-es" : "-el";
      if (run == 2) t.trial_seed = static_cast<uint32_t>(splitmix64(uint64_t{s.seed} << 32 | 0x72756E32u));
      char file[16];
      form_results_name(t.answers.name.c_str(), t.answers.run.c_str(), file, sizeof file);
      t.results_file = file;
      runs.push_back(t);
    }
  }
  return runs;
}

// The name a results file or its backup was made under: NAME.exp of NAME.exp.n, folded
// to lower case; empty for another name.
std::string results_name_of(const std::string& name) {
  std::string folded = lower(name);
  const size_t dot = folded.rfind('.');
  if (dot != std::string::npos && dot + 1 < folded.size() &&
      std::all_of(folded.begin() + dot + 1, folded.end(), [](char c) { return c >= '0' && c <= '9'; }))
    folded.resize(dot);  // a backup's number
  const bool exp = folded.size() > 4 && folded.compare(folded.size() - 4, 4, ".exp") == 0;
  return exp ? folded : std::string();
}

bool is_results_file_name(const std::string& name) { return !results_name_of(name).empty(); }

std::vector<std::string> foreign_results_files(const std::string& dir) {
  std::set<std::string> owned;  // folded names
  std::vector<std::string> results;
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(dir, ec)) {
    const std::string name = e.path().filename().string();
    if (is_results_file_name(name)) {
      results.push_back(name);
      continue;
    }
    const std::string manifest = kManifestName;
    const bool is_manifest = name == manifest || (name.rfind(manifest + ".", 0) == 0 &&
                                                  name.size() > manifest.size() + 1 &&
                                                  std::all_of(name.begin() + manifest.size() + 1, name.end(),
                                                              [](char c) { return c >= '0' && c <= '9'; }));
    if (!is_manifest) continue;
    std::ifstream in(e.path());
    const nlohmann::json m = nlohmann::json::parse(in, nullptr, false);
    if (!m.is_object() || m.value("generator", "") != "bradok-sim" || !m.contains("files") || !m["files"].is_array())
      continue;
    for (const nlohmann::json& f : m["files"])
      if (f.is_string()) owned.insert(lower(f.get<std::string>()));
  }
  std::vector<std::string> foreign;
  for (const std::string& name : results)
    if (!owned.count(results_name_of(name))) foreign.push_back(name);
  std::sort(foreign.begin(), foreign.end());
  return foreign;
}

StudyOutcome run_study(const SimConfig& config, FILE* progress) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point began = Clock::now();
  StudyOutcome out;
  out.status = kit::kExitStudyNotStarted;
  if (!prepare_folder(config, &out)) return out;
  const std::vector<StudyRun> runs = study_runs(study_subjects(config.seed, config.subjects), config.design);
  WorkerPlan plan{&config, &runs, {}, !case_variants_in(config.out_dir, runs), getpid()};
  if (!bradok_args_for(config, work_folder(config.out_dir, plan.study, 0), &plan.args, &out.error)) return out;
  const int jobs = std::min(static_cast<int>(runs.size()), config.jobs > 0 ? config.jobs : usable_cpus());

  {
    SignalWatch signals;
    Workers workers(config, runs, &out);
    const bool started = workers.set_up(jobs) && workers.start(plan);
    if (!started) {
      workers.remove_folders();
      return out;
    }
    workers.collect(signals, progress, began);
    workers.remove_folders();
    if (progress != nullptr) std::fputc('\n', progress);
    tally(workers, runs, config.design, &out);
  }
  write_lists(config, runs, &out);
  out.status = out.error.empty() && out.stop_signal == 0 ? kit::kExitOk : kit::kExitStudyFailed;
  out.seconds = std::chrono::duration<double>(Clock::now() - began).count();
  return out;
}

}  // namespace sim
