#include "sim/simulation.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "bradok/experiment/experiment.hpp"
#include "dos/dosfile.hpp"
#include "host/headless/headless.hpp"
#include "kit/exit_status.hpp"
#include "pc98/machine.hpp"
#include "results/results.hpp"
#include "sim/study.hpp"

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
      "  -l{ja|en}            the screens in Japanese (default) or English\n"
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
      "                       (default 20; the distance slope is minus this)\n"
      "  --size-effect MS     each unit of the smaller digit, at equal distance, answers\n"
      "                       this much slower (default 0)\n"
      "  --snarc MS           slope of RT(XFER) - RT(NFER) per unit of the target digit\n"
      "                       (default 0; negative as usually found)\n"
      "  --congruity MS       answers this much slower when the smaller digit is on the\n"
      "                       right (default 0)\n"
      "  Each parameter is what expdata effects estimates under its name (see the README).\n"
      "  --error-rate P       share of wrong answer keys, more at small distances (default 0.04)\n"
      "  --too-fast P         share of answers under 100 ms (default 0.01)\n"
      "  --too-slow P         share of answers over 3000 ms (default 0.005)\n"
      "  --other-keys P       share of answers with the space bar (default 0.005)\n"
      "Individual differences (each subject draws its own values from a normal around\n"
      "the ones above, from its own seed; default 0 ms):\n"
      "  --subject-sd-rt MS, --subject-sd-distance MS, --subject-sd-size MS,\n"
      "  --subject-sd-snarc MS, --subject-sd-congruity MS\n"
      "A study:\n"
      "  --subjects N         run N subjects (names, ages and sexes varied, run 1, seeds\n"
      "                       derived from --seed) instead of one\n"
      "  --jobs J             J subjects at a time (default: one per core)\n"
      "  --out DIR            where the results files and telvar.cfg go (default .)\n"
      "Pictures:\n"
      "  --snapshots DIR      PNG frames and text snapshots of one trial's phases (ready,\n"
      "                       fixation, digits) and of the instruction screen\n"
      "  --snapshot-trial N   the trial shown, counting the practice trials (default 7,\n"
      "                       the first test trial)\n"
      "  --help               this text\n"
      "  --version            the program's version\n"
      "The same options give the same results files (unless --start now), whatever J is.\n");
}

int parse_sim_args(int argc, char** argv, SimConfig* config, std::string* error) {
  std::string single_run_option;  // an option a study sets for each subject itself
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
    if (arg == "--name" || arg == "--age" || arg == "--sex" || arg == "--run" || arg == "--snapshots" ||
        arg == "--snapshot-trial")
      single_run_option = arg;
    if (arg == "--name") {
      for (char c : value) ok = ok && c >= 0x20 && c <= 0x7E;
      ok = ok && value.size() <= static_cast<size_t>(kNameLength);
      if (!ok) *error = "--name: up to " + std::to_string(kNameLength) + " characters of ASCII";
      config->answers.name = value;
    } else if (arg == "--age" || arg == "--sex" || arg == "--run") {
      const size_t max = static_cast<size_t>(arg == "--sex" ? kSexLength : arg == "--age" ? kAgeLength : kRunLength);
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
    } else if (arg == "--size-effect") {
      ok = number(-1e6, 1e6, &p.size_effect_ms);
    } else if (arg == "--snarc") {
      ok = number(-1e6, 1e6, &p.snarc_ms);
    } else if (arg == "--congruity") {
      ok = number(-1e6, 1e6, &p.congruity_ms);
    } else if (arg == "--subject-sd-rt") {
      ok = number(0, 1e6, &config->spread.rt_mean_ms);
    } else if (arg == "--subject-sd-distance") {
      ok = number(0, 1e6, &config->spread.distance_effect_ms);
    } else if (arg == "--subject-sd-size") {
      ok = number(0, 1e6, &config->spread.size_effect_ms);
    } else if (arg == "--subject-sd-snarc") {
      ok = number(0, 1e6, &config->spread.snarc_ms);
    } else if (arg == "--subject-sd-congruity") {
      ok = number(0, 1e6, &config->spread.congruity_ms);
    } else if (arg == "--subjects") {
      double n = 0;
      ok = number(1, kMaxStudySubjects, &n) && n == static_cast<int>(n);
      if (!ok) *error = "--subjects: a whole number from 1 to " + std::to_string(kMaxStudySubjects);
      config->subjects = static_cast<int>(n);
    } else if (arg == "--jobs") {
      double n = 0;
      ok = number(1, 4096, &n) && n == static_cast<int>(n);
      if (!ok) *error = "--jobs: a whole number from 1 to 4096";
      config->jobs = static_cast<int>(n);
    } else if (arg == "--out") {
      ok = !value.empty();
      if (!ok) *error = "--out: a directory";
      config->out_dir = value;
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
  if (config->subjects > 0 && !single_run_option.empty()) {
    *error = single_run_option + " is for a single run: a study gives each subject its own";
    return -1;
  }
  if (!check_params(config->model, error) || !check_spread(config->spread, error)) return -1;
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

  Subject subject(config.answers, draw_subject(config.model, config.spread, config.seed), config.seed, config.snapshot_dir, config.snapshot_trial);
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
  if (outcome.status == kit::kExitFileFailed) return outcome;
  outcome.results_file = results_file_name;
  if (outcome.results_file.empty()) return outcome;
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
    if (t.flag == 1) {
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
