// `bradok-sim --power`: see power.hpp.
#include "power/power.hpp"

#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <boost/math/distributions/beta.hpp>
#include <csignal>
#include <cstring>
#include <sstream>

#include "dos/dosfile.hpp"
#include "expdata/cli.hpp"
#include "expdata/figures.hpp"
#include "expdata/study.hpp"
#include "kit/exit_status.hpp"
#include "kit/output_file.hpp"
#include "sim/study_subjects.hpp"

namespace power {
namespace {

// parse() in power_command.cpp caps the --test options at a literal 32, and the arrays of Record
// are indexed by test with no check of their own, so the two numbers must move together.
constexpr int kMaxTests = 32;

// A worker's word on one replication.
struct Record {
  // With 3 sizes, index 7 is size index 1 (7 % 3) of replication 2 (7 / 3); worker() and
  // run_power() both rely on this layout.
  int index = 0;  // size index + sizes * replication
  int ok = 0;
  signed char verdict[kMaxTests] = {};  // 1 rejected, 0 not, -1 no p
  double mean[kMaxTests] = {}, variance[kMaxTests] = {};  // of the units' estimates, with a p
};

// Holds the signal's number, not just a flag: any nonzero value ends run_power's read loop, and
// the same value becomes the tally's stop_signal.
volatile sig_atomic_t g_stop = 0;
void on_stop(int sig) { g_stop = sig; }

}  // namespace

uint32_t replication_seed(const PowerConfig& c, int r) {
  // A between replication uses two seeds in a row, so r is doubled to keep replications from
  // sharing one: from seed 100, replication 3 has 106 and 107, replication 4 has 108 and 109.
  return c.sim.seed + static_cast<uint32_t>(c.design == Design::kBetween ? 2 * r : r);
}

bool replication_files(const PowerConfig& c, int n, int r, std::vector<ResultsBytes>* files) {
  std::vector<sim::StudyRun> runs;
  const uint32_t seed = replication_seed(c, r);
  if (c.design == Design::kBetween) {
    for (int g = 0; g < 2; ++g) {
      for (sim::StudyRun run : sim::study_runs(sim::study_subjects(seed + g, n), sim::Design::kSingle)) {
        run.task_option = g == 0 ? "-es" : "-el";
        runs.push_back(run);
      }
    }
  } else {
    runs = sim::study_runs(sim::study_subjects(seed, n),
                           c.design == Design::kWithin ? sim::Design::kWithin : sim::Design::kSingle);
  }
  files->clear();
  // The previous disk is kept and put back on the single way out below, after the memory files are
  // cleared, so a failed run leaves neither its files nor the memory disk to the next replication.
  const dos_disk* before = dos_set_disk(&dos_memory_disk);
  bool ok = true;
  for (size_t i = 0; ok && i < runs.size(); ++i) {
    sim::SimConfig s = c.sim;
    s.subjects = 0;
    if (!runs[i].task_option.empty()) s.bradok_args.push_back(runs[i].task_option);
    s.answers = runs[i].answers;
    s.seed = runs[i].seed;
    s.trial_seed = runs[i].trial_seed;
    s.snapshot_dir.clear();
    const sim::SimOutcome o = sim::run_simulation(s);
    ResultsBytes file{o.results_file, {}};
    // A run counts only if it ended with status 0, named a results file and that file could be
    // taken from the memory disk; the first that does not ends the loop and fails the whole
    // replication.
    ok = o.status == 0 && !file.name.empty() && dos_take_memory_file(file.name.c_str(), &file.bytes);
    if (ok) files->push_back(std::move(file));
  }
  dos_clear_memory_files();  // what a failed run left
  dos_set_disk(before);
  return ok;
}

bool replicate(const PowerConfig& c, int n, int r, std::vector<expdata::EffectSummary>* out) {
  std::vector<ResultsBytes> files;
  if (!replication_files(c, n, r, &files)) return false;
  std::vector<expdata::Run> read(files.size());
  std::ostringstream warnings;
  // A file that is no results file (bradok's run ended before its header) is a run
  // that failed, not a subject without trials.
  std::string not_results;
  for (size_t i = 0; i < files.size(); ++i)
    if (!expdata::read_results_bytes(files[i].name, files[i].bytes, &read[i], warnings, &not_results) ||
        !not_results.empty())
      return false;
  expdata::StudyEffects effects(c.unit, c.selection);
  // With trimming on, every run passes through prepare() before the first add(); the two loops
  // must not be merged.
  if (c.selection.trim != expdata::Trim::kNone)
    for (const expdata::Run& run : read) effects.prepare(run);
  for (const expdata::Run& run : read) effects.add(run);
  effects.finish();
  out->clear();
  for (const Test& t : c.tests) out->push_back(expdata::summarize(effects, t.scope, t.effect));
  return true;
}

Interval clopper_pearson(int x, int n, double level) {
  Interval i;
  if (n <= 0) return i;
  const double a = (1 - level) / 2;
  // A beta distribution needs both parameters above 0, so x = 0 keeps the default low of 0 and x =
  // n the default high of 1. For 0 of 100 at 95%, the high end comes from beta(1, 100) and is
  // about 0.036.
  if (x > 0) i.low = boost::math::quantile(boost::math::beta_distribution<double>(x, n - x + 1), a);
  if (x < n) i.high = boost::math::quantile(boost::math::beta_distribution<double>(x + 1, n - x), 1 - a);
  return i;
}

namespace {

[[noreturn]] void worker(const PowerConfig& c, int w, int jobs, int total, int out) {
  // Ctrl-C reaches the whole foreground process group, so workers ignore it and leave the decision
  // to the parent, which ends them with SIGTERM. That signal must go back to its default, since
  // the inherited handler would only set the worker's own copy of g_stop.
  std::signal(SIGINT, SIG_IGN);
  std::signal(SIGHUP, SIG_IGN);
  std::signal(SIGTERM, SIG_DFL);
  std::signal(SIGPIPE, SIG_IGN);
  if (std::freopen("/dev/null", "w", stdout) == nullptr) _exit(3);
  const int sizes = static_cast<int>(c.sizes.size());
  std::vector<expdata::EffectSummary> s;
  // Each index falls to exactly one worker without any exchange between them: of 4 jobs, worker 1
  // takes 1, 5, 9 and so on.
  for (int i = w; i < total; i += jobs) {
    Record rec;
    rec.index = i;
    rec.ok = replicate(c, c.sizes[i % sizes], i / sizes, &s) ? 1 : 0;
    for (size_t t = 0; rec.ok && t < c.tests.size(); ++t) {
      // The comparison is strict: a p equal to alpha is not a rejection.
      rec.verdict[t] = !s[t].s.p ? -1 : *s[t].s.p < c.alpha ? 1 : 0;
      if (s[t].s.p) {
        rec.mean[t] = *s[t].s.mean;
        rec.variance[t] = *s[t].s.sd * *s[t].s.sd;
      }
    }
    // The raw struct can cross the pipe because both ends are the same program after fork(). At
    // 552 bytes it is below Linux's atomic pipe write size of 4096, so the parent finds whole
    // records.
    if (write(out, &rec, sizeof rec) != static_cast<ssize_t>(sizeof rec)) _exit(2);
  }
  // _exit() skips the exit handlers and stream flushing that belong to the parent.
  _exit(0);
}

}  // namespace

Tally run_power(const PowerConfig& c, FILE* progress, std::string* error) {
  const int sizes = static_cast<int>(c.sizes.size());
  const int tests = static_cast<int>(c.tests.size());
  Tally tally;
  tally.done.assign(sizes, 0);
  tally.rejected.assign(sizes * tests, 0);
  tally.no_p.assign(sizes * tests, 0);
  tally.sum_mean.assign(sizes * tests, 0);
  tally.sum_variance.assign(sizes * tests, 0);
  const int total = sizes * c.replications;
  int jobs = c.jobs;
  if (jobs <= 0) {
    cpu_set_t cpus;
    jobs = sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 1;
  }
  // No more workers than replications, so each one has at least one index to do.
  jobs = std::max(1, std::min(jobs, total));
  struct sigaction sa {}, old_int {}, old_term {}, old_hup {};
  sa.sa_handler = on_stop;
  sigemptyset(&sa.sa_mask);
  g_stop = 0;
  sigaction(SIGINT, &sa, &old_int);
  sigaction(SIGTERM, &sa, &old_term);
  sigaction(SIGHUP, &sa, &old_hup);
  // Text still buffered at fork() would be copied into every worker and written out again when its
  // freopen() flushes stdout.
  std::fflush(stdout);
  std::vector<pollfd> fds;
  std::vector<pid_t> pids;
  for (int w = 0; w < jobs; ++w) {
    int fd[2];
    if (pipe(fd) != 0) break;
    const pid_t pid = fork();
    if (pid < 0) {
      close(fd[0]);
      close(fd[1]);
      break;
    }
    if (pid == 0) {
      for (const pollfd& p : fds) close(p.fd);
      close(fd[0]);
      worker(c, w, jobs, total, fd[1]);
    }
    // The parent must give up its write end at once: otherwise read() would never see end of file
    // when the worker exits, and later workers would inherit the descriptor.
    close(fd[1]);
    fds.push_back({fd[0], POLLIN, 0});
    pids.push_back(pid);
  }
  int received = 0;
  const bool all_started = static_cast<int>(pids.size()) == jobs;
  if (!all_started) {
    *error = "cannot start the workers";
    // Makes the read loop below be skipped and the workers that did start be killed; all_started
    // keeps this from being reported as a stop by signal.
    g_stop = SIGTERM;
  }
  int open_pipes = static_cast<int>(fds.size());
  while (open_pipes > 0 && g_stop == 0) {
    if (poll(fds.data(), fds.size(), -1) < 0) continue;  // EINTR: a stop, seen above
    for (pollfd& p : fds) {
      if (p.fd < 0 || p.revents == 0) continue;
      Record rec;
      const ssize_t got = read(p.fd, &rec, sizeof rec);
      // End of file lands here too. Setting the descriptor to -1 makes poll() pass over the entry
      // while the others keep their places.
      if (got != static_cast<ssize_t>(sizeof rec)) {
        close(p.fd);
        p.fd = -1;
        --open_pipes;
        continue;
      }
      // Counted before the check of ok, so that a failed replication is not later taken for one a
      // dead worker never did.
      ++received;
      const int k = rec.index % sizes;
      if (!rec.ok) {
        ++tally.failed;
        continue;
      }
      ++tally.done[k];
      for (int t = 0; t < tests; ++t) {
        if (rec.verdict[t] == 1) ++tally.rejected[k * tests + t];
        if (rec.verdict[t] < 0) ++tally.no_p[k * tests + t];
        tally.sum_mean[k * tests + t] += rec.mean[t];
        tally.sum_variance[k * tests + t] += rec.variance[t];
      }
      if (progress != nullptr)
        std::fprintf(progress, "\rbradok-sim: --power: %d of %d replications", received, total);
    }
  }
  if (g_stop != 0)
    for (pid_t pid : pids) kill(pid, SIGTERM);
  for (pollfd& p : fds)
    if (p.fd >= 0) close(p.fd);
  for (pid_t pid : pids) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  if (progress != nullptr) std::fprintf(progress, "\n");
  if (g_stop != 0 && all_started) {
    tally.stopped = true;
    tally.stop_signal = g_stop;
  } else if (received < total && error->empty()) {
    *error = "a worker ended early: " + std::to_string(total - received) + " replications not done";
  }
  sigaction(SIGINT, &old_int, nullptr);
  sigaction(SIGTERM, &old_term, nullptr);
  sigaction(SIGHUP, &old_hup, nullptr);
  return tally;
}

}  // namespace power
