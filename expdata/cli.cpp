// expdata's command line and its command table: see cli.hpp.
#include "expdata/cli.hpp"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <string_view>

#include "kit/options.hpp"
#include "kit/stream_close.hpp"
#include "kit/version.hpp"
#include "results/results_name.hpp"
#include "kit/task_facts.hpp"

namespace expdata {
namespace {

// An aggregate with a base: a table entry reads {{name, value, help}, letter}, and an entry that
// stops after the inner braces has a long form only.
struct Option : kit::option {
  char letter = 0;  // short option, or 0
};

// Filled by position in commands(), so a field that is added or moved changes the rows there. A
// non-empty `operands` ends in a blank of its own, as in "OUTDIR ". `run` gets the parsed line and
// the stream for messages; what it returns becomes the program's exit status.
struct Command {
  const char* name;
  const char* operands;   // what precedes the inputs, for the help
  const char* summary;
  std::vector<Option> options;
  int (*run)(const CommandLine&, std::ostream&);
};

// Both limits come from the facts constants, so the help text follows them when they change.
std::string window_help() {
  return "the RT window in ms that scores an answer correct (" + std::to_string(facts::kMinValidRtMs) + "-" +
         std::to_string(facts::kMaxValidRtMs) + ")";
}

// The options that choose the trials and the unit, of effects and of methods alike.
std::vector<Option> with_selection(std::vector<Option> own) {
  // The shared options come first and the command's own after them, which is also their order in
  // the help. parse keeps the last match of a name, so an own option would win over a shared one
  // of the same name.
  std::vector<Option> all = {
      {{"unit", "U", "subject (default: a subject's runs of a task pooled) or run"}},
      {{"trials", "T", "all (default), first (first attempts) or pass1"}},
      {{"window", "LO-HI", window_help()}},
      {{"trim", "R", "none (default), sd, mad, sd:K or mad:K (default K 2.5)"}},
      {{"subjects", "S", "name (default: a subject is a name) or name-age-sex"}},
      {{"exclude-accuracy", "P", "leave out a subject whose accuracy in a task is below the share P"}},
      {{"exclude-chance", nullptr, "leave out a subject whose accuracy is not above chance (binomial test)"}},
      {{"exclude-rt", "R", "K, sd:K or mad:K: leave out a subject whose mean RT lies beyond K SD (MADs)"}},
      {{"min-trials", "N", "leave out a subject with fewer than N kept answers in a task"}}};
  all.insert(all.end(), own.begin(), own.end());
  return all;
}

}  // namespace

std::vector<kit::option> selection_options() {
  std::vector<kit::option> out;
  // The copy into kit::option drops `letter`. Nothing is lost by it, as the shared options have no
  // short form.
  for (const Option& o : with_selection({})) out.push_back(o);
  return out;
}

namespace {

// The commands, their options and help: the one table.
const std::vector<Command>& commands() {
  // Built once, at the first call, and constant from then on: expdata_main and parse hold pointers
  // to its elements.
  static const std::vector<Command> table = {
      {"trials", "", "one row per trial line, for R and pandas (TSV, or CSV)",
       {{{"csv", nullptr, "write CSV instead of TSV"}},
        {{"output", "FILE", "write to FILE instead of standard output"}, 'o'}},
       trials_command},
      {"bids", "OUTDIR ", "write a BIDS behavioural dataset to the directory OUTDIR", {}, bids_command},
      {"effects", "", "distance, size, SNARC, hand and congruity effects per task, across subjects",
       with_selection({{{"summary", "FILE", "write the across-unit summary as a TSV to FILE"}},
                       {{"by-distance", "FILE", "write the by-distance RT and error tables as a TSV to FILE"}},
                       {{"tsv", "FILE", "also write each unit's estimates as a table to FILE"}},
                       {{"figures", "DIR", "write the figures' data, gnuplot scripts and pictures to DIR"}},
                       {{"error-bars", "B", "the figures' bars: within (default, within-subject 95% CI), ci or se"}},
                       {{"primary", "EFFECT[:SCOPE]",
                         "the one confirmatory test, printed first and kept out of its scope's Holm family"}}}),
       effects_command},
      {"methods", "", "a Markdown methods paragraph from the files, for a paper (the selection as effects')",
       with_selection({{{"output", "FILE", "write to FILE instead of standard output"}, 'o'}}), methods_command},
      {"report", "", "one self-contained HTML page of the study: quality, effects, figures, methods",
       with_selection({{{"output", "FILE", "write to FILE instead of standard output"}, 'o'},
                       {{"primary", "EFFECT[:SCOPE]",
                         "the one confirmatory test, shown first and kept out of its scope's Holm family"}}}),
       report_command},
      {"fit", "", "bradok-sim's settings fitted to the files, as a JSON file for its --settings",
       {{{"window", "LO-HI", window_help()}},
        {{"output", "FILE", "write to FILE instead of standard output"}, 'o'}},
       fit_command},
  };
  return table;
}

void print_help(std::FILE* out) {
  std::fprintf(out, "Usage: expdata COMMAND [OPTION]... [CFG... FILE.exp...]\n");
  std::fprintf(out, "Turns a study's results files into tidy data, a BIDS dataset and effects.\n\n");
  std::fprintf(out, "The inputs are the results files listed by the configuration file CFG\n"
                    "(default telvar.cfg; read as telvar reads it), and the results files named.\n"
                    "Every operand not ending in .exp is a configuration file; several are read\n"
                    "in turn, then the results files named. A file that is not a results file\n"
                    "(empty, no header line) is named on standard error and left out.\n\nCommands:\n");
  // Four blanks take the place of "-o, " where an option has no letter, so that the long names
  // line up.
  auto label_of = [](const Option& o) {
    std::string label = o.letter != 0 ? std::string("-") + o.letter + ", --" : std::string("    --");
    label += o.name;
    if (o.value != nullptr) label += std::string("=") + o.value;
    return label;
  };
  // The options' help in one column, two blanks after the longest label.
  int width = 0;
  // The width is taken over all commands, so that their help texts share one column. The longest
  // label is that of --primary=EFFECT[:SCOPE], 28 characters with its four blanks, which makes the
  // width 30.
  for (const Command& c : commands()) {
    for (const Option& o : c.options) width = std::max(width, static_cast<int>(label_of(o).size()) + 2);
  }
  for (const Command& c : commands()) {
    std::string head = std::string(c.name) + " " + c.operands;
    std::fprintf(out, "  %-16s%s\n", head.c_str(), c.summary);
    for (const Option& o : c.options) std::fprintf(out, "    %-*s%s\n", width, label_of(o).c_str(), o.help.c_str());
  }
  std::fprintf(out,
               "\nOptions of every command:\n"
               "      --help      show this help and exit\n"
               "      --version   show the version and exit\n\n"
               "Exit status: 0 done; 1 the configuration file cannot be opened or read;\n"
               "2 bad usage, the configuration file has no directory line, or an output is\n"
               "one of the inputs (nothing written); 3 a listed results file is missing or\n"
               "unreadable; 4 the output cannot be written.\n");
}

// Parses a command's arguments GNU style: --name, --name=value, --name value,
// -x value, -xvalue; operands anywhere; "--" ends the options.
bool parse(const Command& c, int argc, char** argv, int first, CommandLine* cl, std::string* error) {
  bool options_end = false;
  for (int i = first; i < argc; ++i) {
    std::string_view a = argv[i];
    // An empty argument and a lone "-" are operands; the size is tested before a[0] and, further
    // down, a[1] are read. A negative number such as -5 counts as an option unless "--" came
    // before it.
    if (options_end || a == "-" || a.size() < 2 || a[0] != '-') {
      cl->operands.emplace_back(a);
      continue;
    }
    if (a == "--") {
      options_end = true;
      continue;
    }
    const Option* found = nullptr;
    std::string value;
    bool has_value = false;
    if (a.starts_with("--")) {
      const kit::long_option given = kit::split_long_option(a);
      const std::string_view name = given.name;
      value = given.value;
      has_value = given.has_value;
      // Whole names only: an abbreviation such as --out for --output ends as an unknown option.
      for (const Option& o : c.options) {
        if (name == o.name) found = &o;
      }
      if (found == nullptr) {
        *error = kit::unknown_option("--" + std::string(name), c.name);
        return false;
      }
      if (!found->takes_value() && has_value) {
        *error = kit::option_takes_no_value("--" + std::string(name));
        return false;
      }
    } else {
      for (const Option& o : c.options) {
        if (o.letter != 0 && a[1] == o.letter) found = &o;
      }
      if (found == nullptr) {
        *error = kit::unknown_option(a.substr(0, 2), c.name);
        return false;
      }
      // Everything after the letter is the value, so -oout.tsv gives "out.tsv" and -o=x gives
      // "=x". Flags cannot be run together behind one dash: a flag with more characters after it
      // is refused.
      if (a.size() > 2) {
        if (!found->takes_value()) {
          *error = kit::option_takes_no_value(a.substr(0, 2));
          return false;
        }
        value = a.substr(2);
        has_value = true;
      }
    }
    if (found->takes_value() && !has_value) {
      if (i + 1 >= argc) {
        *error = kit::option_needs_value(a, found->value);
        return false;
      }
      // The next argument is taken whatever it looks like, so `--output --csv` names a file
      // "--csv". Advancing i here keeps the loop from reading the value again as an option or
      // operand.
      value = argv[++i];
    }
    // Keyed by the long name, so -o and --output fill the same entry. A repeated option keeps its
    // last value, and a flag is stored with an empty one, which has() can tell from an option not
    // given.
    cl->options[found->name] = value;
  }
  return true;
}

}  // namespace

int usage_error(std::ostream& err, const std::string& message) {
  err << "expdata: " << message << '\n' << kit::usage_hint("expdata") << '\n';
  return kStatusUsage;
}

// The first configuration file goes to `config` and later ones to `configs`, each list in the
// order typed: "a.cfg x.exp b.cfg" gives config a.cfg, files x.exp and configs b.cfg. With no
// configuration file named, `config` stays unset.
Inputs inputs_from(const std::vector<std::string>& operands) {
  Inputs in;
  for (const std::string& operand : operands) {
    if (results::is_results_name(operand.data(), operand.size())) {
      in.files.push_back(operand);
    } else if (!in.config) {
      in.config = operand;
    } else {
      in.configs.push_back(operand);
    }
  }
  return in;
}

int expdata_main(int argc, char** argv) {
  // --help and --version anywhere, before anything else is looked at.
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    // From here on parse takes every argument as an operand, so a --help after "--" is one too.
    if (a == "--") break;
    if (a == "--help") {
      print_help(stdout);
      // stdout is buffered, so a failed write may show only when the stream is closed. The close
      // therefore yields the status, with 0 and kStatusWrite handed to it.
      return kit::close_output(stdout, "expdata", "the help", 0, kStatusWrite);
    }
    if (a == "--version") {
      kit::print_version("expdata");
      return kit::close_output(stdout, "expdata", "the version", 0, kStatusWrite);
    }
  }
  auto usage = [](const std::string& message) { return usage_error(std::cerr, message); };
  if (argc < 2) return usage("no command given (trials, bids, effects, methods or report)");
  const Command* command = nullptr;
  for (const Command& c : commands()) {
    if (argv[1] == std::string_view(c.name)) command = &c;
  }
  // The command must be the first argument: `expdata --output f trials` ends here, with '--output'
  // as the unknown command.
  if (command == nullptr) return usage(std::string("unknown command '") + argv[1] + "'");
  CommandLine cl;
  cl.words.assign(argv, argv + argc);
  std::string error;
  // Parsing starts at 2, behind the program's name and the command. On a bad option the command is
  // not run, so nothing has been read or written yet.
  if (!parse(*command, argc, argv, 2, &cl, &error)) return usage(error);
  return command->run(cl, std::cerr);
}

}  // namespace expdata
