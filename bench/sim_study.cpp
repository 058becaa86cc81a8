// Simulated subjects per second in bradok-sim's study mode: whole studies of default
// subjects (errors included), each file written once and synced, into a fresh
// directory on the disk (the system's temporary directory) or in memory (/dev/shm),
// removed afterwards. Prints each run, then the median and range of the runs, with
// the machine's load average beside them (other work on the machine slows a study).
//
// Usage: sim_study [RUNS [SUBJECTS]]   (default 3 and 10,000): per run, SUBJECTS on
// every core and a tenth of them on one, on the disk and in memory.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "sim/study.hpp"

namespace {

namespace fs = std::filesystem;

double load_average() {
  double load[1] = {0};
  return getloadavg(load, 1) == 1 ? load[0] : -1;
}

// Subjects per second of one study, or -1 when it failed.
double study_rate(const fs::path& base, int subjects, int jobs) {
  const fs::path dir = base / ("sim_study_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  sim::SimConfig c;
  c.subjects = subjects;
  c.jobs = jobs;
  c.out_dir = dir.string();
  const sim::StudyOutcome out = sim::run_study(c, nullptr);
  fs::remove_all(dir);
  if (out.status != 0) {
    std::fprintf(stderr, "sim_study: %s\n", out.error.c_str());
    return -1;
  }
  return subjects / out.seconds;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const int study_size = argc > 2 ? std::clamp(std::atoi(argv[2]), 10, sim::kMaxStudySubjects) : 10000;
  const int cores = static_cast<int>(std::max(1L, sysconf(_SC_NPROCESSORS_ONLN)));
  struct Setting {
    const char* where;
    fs::path base;
    int subjects, jobs;
  };
  const fs::path memory = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
  const Setting settings[] = {{"disk", fs::temp_directory_path(), study_size, cores},
                              {"memory", memory, study_size, cores},
                              {"disk", fs::temp_directory_path(), study_size / 10, 1},
                              {"memory", memory, study_size / 10, 1}};
  for (const Setting& s : settings) {
    std::vector<double> rates;
    for (int r = 0; r < runs; ++r) {
      const double load = load_average();
      const double rate = study_rate(s.base, s.subjects, s.jobs);
      if (rate < 0) return 1;
      rates.push_back(rate);
      std::printf("%-6s %2d jobs %5d subjects: %6.0f subjects/s, %5.2f s (load average %.1f)\n", s.where, s.jobs,
                  s.subjects, rate, s.subjects / rate, load);
      std::fflush(stdout);
    }
    std::sort(rates.begin(), rates.end());
    std::printf("%-6s %2d jobs: median %.0f subjects/s, range %.0f to %.0f over %d runs\n", s.where, s.jobs,
                rates[rates.size() / 2], rates.front(), rates.back(), runs);
  }
  return 0;
}
