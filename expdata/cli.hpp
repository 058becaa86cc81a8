// expdata's command line: `expdata COMMAND [OPTION]... [CFG... FILE.exp...]`. The
// command table (names, options, help) is in cli.cpp, in one place; each command is a
// function below, in a file of its own. Statuses:
//   0 done; 1 the configuration file cannot be opened or read; 2 bad usage, the
//   configuration file has no directory line, an output is one of the inputs, or (fit)
//   fewer than 2 subjects to fit (nothing written); 3 a listed results file is missing
//   or unreadable; 4 the output cannot be written (nothing is left half-written).
#pragma once
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "expdata/effects.hpp"
#include "expdata/effects_report.hpp"
#include "expdata/selection.hpp"
#include "expdata/study.hpp"
#include "kit/exit_status.hpp"
#include "kit/options.hpp"

namespace expdata {

inline constexpr int kStatusUsage = kit::kExitExpdataUsage;
inline constexpr int kStatusWrite = kit::kExitOutputUnwritten;

// One command's command line, parsed: its options by long name (a flag's value is
// empty) and its operands in order.
struct CommandLine {
  std::map<std::string, std::string> options;
  std::vector<std::string> operands;
  std::vector<std::string> words;  // the whole command line, the program's name first
  bool has(const std::string& name) const { return options.count(name) != 0; }
  std::string value(const std::string& name) const {
    auto it = options.find(name);
    return it == options.end() ? std::string() : it->second;
  }
};

// The study's inputs from operands: every operand whose name does not end in ".exp"
// (any case) is a configuration file, the others results files; none, telvar.cfg.
Inputs inputs_from(const std::vector<std::string>& operands);

// Reports bad usage on `err` with the pointer to --help; returns kStatusUsage.
int usage_error(std::ostream& err, const std::string& message);

// The commands. Messages go to `err`, each a line starting "expdata: ".
int trials_command(const CommandLine& cl, std::ostream& err);
int bids_command(const CommandLine& cl, std::ostream& err);
int effects_command(const CommandLine& cl, std::ostream& err);
int methods_command(const CommandLine& cl, std::ostream& err);
int report_command(const CommandLine& cl, std::ostream& err);
int fit_command(const CommandLine& cl, std::ostream& err);

// The unit and the trial selection of --unit, --trials, --window and --trim (effects
// and methods). False with a message in *error for a bad value.
bool selection_from(const CommandLine& cl, Unit* unit, Selection* sel, std::string* error);

// The start every command that reads the files and writes -o FILE shares: the selection
// (a bad one is a usage error of `name`), -o refused when it is one of the inputs, and the
// study opened to check each file as it is read (nothing is written before the last).
// Returns 0, or the status to end with, its message on err.
int open_study(const CommandLine& cl, const std::string& name, std::ostream& err, Study* study, Unit* unit,
               Selection* sel);

// With a trim, the first reading of every listed file into *effects (each cell's trim
// ranges); nothing without one. Returns the reader's status, its message on err.
int prepare_trim(const CommandLine& cl, std::ostream& err, StudyEffects* effects);

// Those options as the command table has them, for another program that offers the
// same selection.
std::vector<kit::option> selection_options();

// --primary EFFECT[:SCOPE] into *opts (nothing without it). False with a message in
// *error for a bad value.
bool primary_from(const CommandLine& cl, ReportOptions* opts, std::string* error);

// What a finished reading says on err: the names whose runs differ in age or sex, and
// each unit the exclusion rules left out, with why.
void report_left_out_units(const StudyEffects& effects, std::ostream& err);

// The whole program: parses argv, prints --help / --version on standard output,
// runs the command. Returns the exit status.
int expdata_main(int argc, char** argv);

}  // namespace expdata
