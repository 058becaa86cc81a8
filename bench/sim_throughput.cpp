// Simulated subjects per second: whole runs of bradok's experiment with the default
// subject (errors included, so passes repeat), each with its own seed, in a temporary
// directory that is removed afterwards. Each trial line is put on the disk as its
// trial ends, so the directory's file system counts: "memory" runs in /dev/shm (where
// committing a line costs next to nothing), "disk" in the system's temporary directory.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>

#include "sim/simulation.hpp"

namespace {

namespace fs = std::filesystem;

void simulated_subjects(benchmark::State& state, const fs::path& base) {
  const fs::path home = fs::current_path();
  const fs::path dir = base / ("sim_throughput_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  fs::current_path(dir);

  sim::SimConfig config;
  uint32_t seed = 1;
  int64_t trials = 0, errors = 0;
  for (auto _ : state) {
    config.seed = seed++;
    const sim::SimOutcome out = sim::run_simulation(config);
    if (out.status != 0 || out.trial_lines < 72) {
      state.SkipWithError("a simulated run did not complete");
      break;
    }
    trials += out.trial_lines;
    errors += out.error_lines;
    fs::remove(out.results_file);
  }
  state.counters["subjects/s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                    benchmark::Counter::kIsRate);
  state.counters["trials/run"] =
      benchmark::Counter(static_cast<double>(trials), benchmark::Counter::kAvgIterations);
  state.counters["errors/run"] =
      benchmark::Counter(static_cast<double>(errors), benchmark::Counter::kAvgIterations);

  fs::current_path(home);
  fs::remove_all(dir);
}
void BM_SimulatedSubjectsMemory(benchmark::State& state) {
  simulated_subjects(state, fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path());
}
void BM_SimulatedSubjectsDisk(benchmark::State& state) { simulated_subjects(state, fs::temp_directory_path()); }

BENCHMARK(BM_SimulatedSubjectsMemory)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_SimulatedSubjectsDisk)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
