#include "sim/simulation.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "dos/dosfile.hpp"
#include "host/headless/headless.hpp"
#include "kit/exit_status.hpp"
#include "pc98/machine.hpp"
#include "results/results.hpp"
#include "sim/program_door.hpp"

namespace sim {

const char* design_name(Design d) {
  return d == Design::kSingle ? "single" : d == Design::kWithin ? "within" : "between";
}

bool bradok_args_for(const SimConfig& c, const std::string& dir, std::vector<std::string>* out,
                     std::string* error) {
  namespace fs = std::filesystem;
  *out = c.bradok_args;
  std::error_code ec;
  if (fs::equivalent(dir, ".", ec)) return true;
  std::string name;
  if (!door::read_options(c.bradok_args, &name)) return true;  // each run shows bradok's usage
  const std::string path = dos_resolve(name.c_str());
  if (!fs::is_regular_file(path, ec)) return true;  // bradok's own lookup, or its message
  std::string from_dir = fs::relative(fs::absolute(path), fs::absolute(dir), ec).string();
  if (ec || from_dir.empty() || from_dir.size() > door::pattern_name_max())
    from_dir = fs::absolute(path).lexically_normal().string();
  if (from_dir.size() > door::pattern_name_max()) {
    *error = "the pattern file " + path + " has no name of at most " +
             std::to_string(door::pattern_name_max()) + " characters from " + dir + ": put it nearer";
    return false;
  }
  out->erase(std::remove_if(out->begin(), out->end(),
                            [](const std::string& a) { return a.size() >= 2 && a[0] == '-' && (a[1] == 'p' || a[1] == 'P'); }),
             out->end());
  out->push_back("-p" + from_dir);
  return true;
}

bool run_single(const SimConfig& config, SimOutcome* outcome, std::string* error) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (!config.snapshot_dir.empty()) {
    fs::create_directories(config.snapshot_dir, ec);
    if (!fs::is_directory(config.snapshot_dir, ec)) {
      *error = "--snapshots " + config.snapshot_dir + ": not a directory, and none can be made there" +
               (ec ? " (" + ec.message() + ")" : std::string());
      return false;
    }
  }
  if (config.out_dir == "." || fs::equivalent(config.out_dir, ".", ec)) {
    *outcome = run_simulation(config);
    return true;
  }
  fs::create_directories(config.out_dir, ec);
  if (!fs::is_directory(config.out_dir, ec)) {
    *error = "cannot make the directory " + config.out_dir;
    return false;
  }
  SimConfig c = config;
  if (!bradok_args_for(config, config.out_dir, &c.bradok_args, error)) return false;
  if (!c.snapshot_dir.empty()) c.snapshot_dir = fs::absolute(c.snapshot_dir).string();
  const int home = open(".", O_RDONLY | O_DIRECTORY);
  if (home < 0 || chdir(config.out_dir.c_str()) != 0) {
    *error = "cannot go into " + config.out_dir + ": " + std::strerror(errno);
    if (home >= 0) close(home);
    return false;
  }
  *outcome = run_simulation(c);
  const bool back = fchdir(home) == 0;
  close(home);
  if (!back) {
    *error = std::string("cannot come back to the starting directory: ") + std::strerror(errno);
    return false;
  }
  if (!outcome->results_file.empty())
    outcome->results_file = (fs::path(config.out_dir) / outcome->results_file).string();
  return true;
}

SimOutcome run_simulation(const SimConfig& config) {
  SimOutcome outcome;
  if (!config.snapshot_dir.empty()) {
    std::error_code ignored;  // a directory that cannot be made shows as failed snapshots
    std::filesystem::create_directories(config.snapshot_dir, ignored);
  }

  pc98::MachineConfig mc;
  if (!config.start_now) mc.start = config.start;
  host::HeadlessHost host;
  // A run that could go on for ever is stopped: no subject needs half a day.
  host.set_time_limit(pc98::Time() + pc98::Duration::ms(12LL * 3600 * 1000));
  pc98::Machine machine(host, mc);
  machine.make_current();

  Subject subject(config.answers, draw_subject(config.model, config.spread, config.seed),
                  config.trial_seed.value_or(config.seed), config.snapshot_dir, config.snapshot_trial);
  host.set_subject([&subject](pc98::Machine& m, pc98::Time now, host::HeadlessHost& h) { subject.look(m, now, h); },
                   true);

  // The file of the results file's name before the run, to tell the run's own from it.
  const std::string planned = door::results_name(config.answers.name, config.answers.run);
  struct stat before {};
  const bool existed = dos_stat(planned.c_str(), &before);
  outcome.status = door::run(machine, config.bradok_args);
  outcome.subject = subject.log();

  // What the run wrote, read back as an analysis would. A run that ended with status 1
  // made no file (bradok refused the name or found no pattern file), or one it could
  // not write to its end (a full disk): that holds the whole lines written before, and
  // goes when it holds nothing.
  outcome.results_file = door::results_file();
  if (outcome.results_file.empty()) return outcome;
  if (outcome.status == kit::kExitFileFailed) {
    struct stat after {};
    const bool made_by_run = outcome.results_file == planned && dos_stat(outcome.results_file.c_str(), &after) &&
                             S_ISREG(after.st_mode) &&
                             (!existed || after.st_dev != before.st_dev || after.st_ino != before.st_ino);
    if (!made_by_run) {
      outcome.results_file.clear();
      return outcome;
    }
    outcome.cut_short = true;
    if (after.st_size == 0) {
      outcome.empty_removed = dos_remove(outcome.results_file.c_str());
      return outcome;
    }
  }
  dos_file* in = dos_open_read(outcome.results_file.c_str());
  if (in == nullptr) {
    outcome.results_file.clear();
    return outcome;
  }
  // The header, then the trial lines by the shared reader's rules.
  char header[256];
  const size_t header_length = dos_gets(in, header, sizeof header);
  outcome.header_read = header_length > 0 && header[header_length - 1] == '\n';
  char line[results::kTrialLineCapacity];
  size_t n = 0;
  double rt_sum = 0;
  int correct = 0;
  while (outcome.header_read && results::read_trial_line(in, line, &n)) {
    results::trial t;
    if (!results::parse_trial(line, n, &t)) continue;
    ++outcome.trial_lines;
    if (t.flag == results::kFlagCorrect) {
      ++correct;
      rt_sum += t.time_ms;
    } else {
      ++outcome.error_lines;
    }
  }
  dos_close(in);
  if (correct > 0) outcome.mean_correct_rt = rt_sum / correct;
  return outcome;
}

}  // namespace sim
