#include "sim/simulation.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "bradok/experiment/experiment.hpp"
#include "host/headless/headless.hpp"
#include "pc98/machine.hpp"
#include "results/results.hpp"

namespace sim {
namespace {

bool all_digits(const std::string& s) {
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

bool parse_number(const std::string& text, double lo, double hi, double* out) {
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0' || errno != 0 || !(v >= lo && v <= hi)) return false;
  *out = v;
  return true;
}

// "YYYY-MM-DD HH:MM:SS" (or with a T between), or "YYYY-MM-DD" for midnight.
bool parse_start(const std::string& text, pc98::CivilTime* out) {
  pc98::CivilTime c;
  char sep = ' ';
  int n = std::sscanf(text.c_str(), "%4d-%2d-%2d%c%2d:%2d:%2d", &c.year, &c.month, &c.day, &sep, &c.hour,
                      &c.minute, &c.second);
  if (n == 3) {
    c.hour = c.minute = c.second = 0;
  } else if (n != 7 || (sep != ' ' && sep != 'T')) {
    return false;
  }
  static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (c.year < 1980 || c.year > 2099 || c.month < 1 || c.month > 12 || c.day < 1 ||
      c.day > kDays[c.month - 1] || c.hour > 23 || c.minute > 59 || c.second > 59 || c.hour < 0 ||
      c.minute < 0 || c.second < 0)
    return false;
  const bool leap = (c.year % 4 == 0 && c.year % 100 != 0) || c.year % 400 == 0;
  if (c.month == 2 && c.day == 29 && !leap) return false;
  c.hundredths = 0;
  *out = c;
  return true;
}

}  // namespace

void print_sim_help(FILE* to) {
  std::fprintf(to,
      "usage: bradok-sim [bradok options] [options]\n"
      "Runs bradok's experiment with a simulated subject at the keyboard and writes the\n"
      "results file in the current directory, as bradok would.\n"
      "\n"
      "bradok options, passed through as they stand:\n"
      "  -e{s|l}              select the smaller or the larger digit (default larger)\n"
      "  -pFILE               the pattern file (default symnum.ptn)\n"
      "The subject's answers (it types them at the questions):\n"
      "  --name TEXT          name in Roman letters, up to 10 characters (default Tanaka)\n"
      "  --age DIGITS         up to 2 digits (default 21)\n"
      "  --sex DIGIT          0 female, 1 male, 2 other (default 1)\n"
      "  --run DIGITS         run number, up to 2 digits (default 1)\n"
      "The machine and the generator:\n"
      "  --start WHEN         the machine clock's start, \"YYYY-MM-DD HH:MM:SS\" or now\n"
      "                       (default 2024-04-15 10:00:00)\n"
      "  --seed N             seed of the subject's generator (default 1)\n"
      "The response model (response times are ex-Gaussian):\n"
      "  --rt-mean MS         mean correct response time (default 620)\n"
      "  --rt-sd MS           spread of its normal part (default 70)\n"
      "  --rt-tau MS          mean of its exponential tail (default 110)\n"
      "  --distance-effect MS each unit of numerical distance answers this much faster\n"
      "                       (default 20)\n"
      "  --error-rate P       share of wrong answer keys, more at small distances (default 0.04)\n"
      "  --too-fast P         share of answers under 100 ms (default 0.01)\n"
      "  --too-slow P         share of answers over 3000 ms (default 0.005)\n"
      "  --other-keys P       share of answers with the space bar (default 0.005)\n"
      "Pictures:\n"
      "  --snapshots DIR      PNG frames and text snapshots of one trial's phases (ready,\n"
      "                       fixation, digits) and of the instruction screen\n"
      "  --snapshot-trial N   the trial shown, counting the practice trials (default 7,\n"
      "                       the first test trial)\n"
      "  --help               this text\n"
      "  --version            the program's version\n"
      "The same options give the same results file (unless --start now).\n");
}

int parse_sim_args(int argc, char** argv, SimConfig* config, std::string* error) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg.rfind("--", 0) != 0) {
      config->bradok_args.push_back(arg);
      continue;
    }
    if (arg == "--help") return 1;
    if (arg == "--version") return 2;
    std::string value;
    const size_t eq = arg.find('=');
    if (eq != std::string::npos) {
      value = arg.substr(eq + 1);
      arg = arg.substr(0, eq);
    } else if (i + 1 < argc) {
      value = argv[++i];
    } else {
      *error = arg + " needs a value";
      return -1;
    }
    double v = 0;
    ModelParams& p = config->model;
    auto number = [&](double lo, double hi, double* out) {
      if (parse_number(value, lo, hi, &v)) {
        *out = v;
        return true;
      }
      *error = arg + ": not a number from " + std::to_string(lo) + " to " + std::to_string(hi) + ": " + value;
      return false;
    };
    bool ok = true;
    if (arg == "--name") {
      for (char c : value) ok = ok && c >= 0x20 && c <= 0x7E;
      ok = ok && value.size() <= 10;
      if (!ok) *error = "--name: up to 10 characters of ASCII";
      config->answers.name = value;
    } else if (arg == "--age" || arg == "--sex" || arg == "--run") {
      const size_t max = arg == "--sex" ? 1 : 2;
      ok = all_digits(value) && value.size() <= max;
      if (!ok) *error = arg + ": up to " + std::to_string(max) + " digits";
      (arg == "--age" ? config->answers.age : arg == "--sex" ? config->answers.sex : config->answers.run) = value;
    } else if (arg == "--start") {
      config->start_now = value == "now";
      ok = config->start_now || parse_start(value, &config->start);
      if (!ok) *error = "--start: \"YYYY-MM-DD HH:MM:SS\" (1980-2099) or now";
    } else if (arg == "--seed") {
      double seed = 0;
      ok = number(0, 4294967295.0, &seed) && seed == static_cast<double>(static_cast<uint32_t>(seed));
      if (!ok) *error = "--seed: a whole number from 0 to 4294967295";
      config->seed = static_cast<uint32_t>(seed);
    } else if (arg == "--rt-mean") {
      ok = number(0, 1e6, &p.rt_mean_ms);
    } else if (arg == "--rt-sd") {
      ok = number(0, 1e6, &p.rt_sd_ms);
    } else if (arg == "--rt-tau") {
      ok = number(0, 1e6, &p.rt_tau_ms);
    } else if (arg == "--distance-effect") {
      ok = number(-1e6, 1e6, &p.distance_effect_ms);
    } else if (arg == "--error-rate") {
      ok = number(0, 1, &p.error_rate);
    } else if (arg == "--too-fast") {
      ok = number(0, 1, &p.fast_share);
    } else if (arg == "--too-slow") {
      ok = number(0, 1, &p.slow_share);
    } else if (arg == "--other-keys") {
      ok = number(0, 1, &p.other_key_share);
    } else if (arg == "--snapshots") {
      ok = !value.empty();
      if (!ok) *error = "--snapshots: a directory";
      config->snapshot_dir = value;
    } else if (arg == "--snapshot-trial") {
      double n = 0;
      ok = number(1, 100000, &n) && n == static_cast<int>(n);
      if (!ok) *error = "--snapshot-trial: a trial number from 1";
      config->snapshot_trial = static_cast<int>(n);
    } else {
      *error = "unknown option " + arg + " (bradok-sim --help lists them)";
      return -1;
    }
    if (!ok) return -1;
  }
  if (!check_params(config->model, error)) return -1;
  return 0;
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

  Subject subject(config.answers, config.model, config.seed, config.snapshot_dir, config.snapshot_trial);
  host.set_subject([&subject](pc98::Machine& m, pc98::Time now, host::HeadlessHost& h) { subject.look(m, now, h); });

  std::vector<std::string> args = {"bradok"};
  args.insert(args.end(), config.bradok_args.begin(), config.bradok_args.end());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  outcome.status = machine.run([&] { return static_cast<int>(bradok_main(static_cast<int>(args.size()), argv.data())); });
  outcome.subject = subject.log();

  // What the run wrote, read back as an analysis would. A run that ended with status 1
  // made no file (bradok refused the name or found no pattern file).
  if (outcome.status == 1) return outcome;
  outcome.results_file = results_file_name;
  if (outcome.results_file.empty()) return outcome;
  std::ifstream in(outcome.results_file, std::ios::binary);
  if (!in) {
    outcome.results_file.clear();
    return outcome;
  }
  std::string line;
  std::getline(in, line);  // the header
  double rt_sum = 0;
  int correct = 0;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    results::trial t;
    if (!results::parse_trial(line.data(), line.size(), &t)) continue;
    ++outcome.trial_lines;
    if (t.flag == 1) {
      ++correct;
      rt_sum += t.time_ms;
    } else {
      ++outcome.error_lines;
    }
  }
  if (correct > 0) outcome.mean_correct_rt = rt_sum / correct;
  return outcome;
}

}  // namespace sim
