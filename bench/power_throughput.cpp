// Simulated studies analysed per second, the load of a power analysis by simulation:
// R replications of a single-task study at each of n = 10, 20, ..., 80 subjects
// (360 subjects a replication set: 360,000 for R = 1,000), every subject one whole
// run of bradok on the virtual machine, every study analysed by expdata's effects
// (the SNARC slope of the task, Student's t against 0). J worker processes take the
// studies in turn, each study's results files written and read in memory, as the power
// command's replications are. Prints the time, subjects per second and each n's rejection rate at
// alpha 0.05 (with no effect set it should be near 0.05), with the load average.
//
// Usage: power_throughput [R [J]]   (default 1,000 and one per CPU this process may run on)
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "expdata/effects.hpp"
#include "power/power.hpp"

namespace {

constexpr int kSizes = 8;  // n = 10, 20, ..., 80

struct Tally {
  int studies[kSizes] = {};
  int rejected[kSizes] = {};
  int failed = 0;
};

// Study `index` (size index index % kSizes, replication index / kSizes), simulated and
// analysed by the power command's own replication. Its p, or a
// negative value when it failed.
double study_p(int index) {
  power::PowerConfig c;
  c.sim.seed = static_cast<uint32_t>(1 + index);
  c.tests = {{expdata::Effect::kSnarcSlope, expdata::Scope::kLarger}};
  std::vector<expdata::EffectSummary> s;
  if (!power::replicate(c, 10 * (index % kSizes + 1), 0, &s)) return -1;
  return s[0].s.p ? *s[0].s.p : -1;
}

// Worker w of j: studies w, w + j, w + 2j, ... of `total`; its tally through `out`.
[[noreturn]] void worker(int w, int j, int total, int out) {
  if (std::freopen("/dev/null", "w", stdout) == nullptr) _exit(3);
  Tally t;
  for (int i = w; i < total; i += j) {
    const double p = study_p(i);
    if (p < 0) {
      ++t.failed;
      continue;
    }
    ++t.studies[i % kSizes];
    if (p < 0.05) ++t.rejected[i % kSizes];
  }
  const bool sent = write(out, &t, sizeof t) == static_cast<ssize_t>(sizeof t);
  _exit(sent ? 0 : 2);
}

}  // namespace

int main(int argc, char** argv) {
  cpu_set_t cpus;
  const int allowed = sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 1;
  const int replications = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
  const int jobs = argc > 2 ? std::max(1, std::atoi(argv[2])) : allowed;
  const int total = replications * kSizes;
  double load[1] = {0};
  getloadavg(load, 1);

  const auto start = std::chrono::steady_clock::now();
  std::vector<int> pipes;
  std::vector<pid_t> pids;
  for (int w = 0; w < jobs; ++w) {
    int fd[2];
    if (pipe(fd) != 0) return 1;
    const pid_t pid = fork();
    if (pid < 0) return 1;
    if (pid == 0) {
      close(fd[0]);
      worker(w, jobs, total, fd[1]);
    }
    close(fd[1]);
    pipes.push_back(fd[0]);
    pids.push_back(pid);
  }
  Tally sum;
  bool complete = true;
  for (int w = 0; w < jobs; ++w) {
    Tally t;
    complete = complete && read(pipes[w], &t, sizeof t) == static_cast<ssize_t>(sizeof t);
    close(pipes[w]);
    int status = 0;
    waitpid(pids[w], &status, 0);
    complete = complete && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    for (int k = 0; k < kSizes; ++k) {
      sum.studies[k] += t.studies[k];
      sum.rejected[k] += t.rejected[k];
    }
    sum.failed += t.failed;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!complete || sum.failed > 0) {
    std::fprintf(stderr, "power_throughput: %d studies failed%s\n", sum.failed, complete ? "" : ", a worker too");
    return 1;
  }
  std::printf("%d replications at n = 10, 20, ..., 80 (%d subjects), %d jobs: %.1f s, %.0f subjects/s, "
              "%.0f a job (load average %.1f at the start)\n",
              replications, 360 * replications, jobs, seconds, 360.0 * replications / seconds,
              360.0 * replications / seconds / jobs, load[0]);
  std::printf("rejection rate of snarc_slope = 0 at alpha 0.05, no effect set:");
  for (int k = 0; k < kSizes; ++k)
    std::printf(" n=%d %.3f", 10 * (k + 1), static_cast<double>(sum.rejected[k]) / sum.studies[k]);
  std::printf("\n");
  return 0;
}
