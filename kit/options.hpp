// The long options of the kit's hand-written command lines (bradok-sim's, expdata's):
// one record of an option, one split of "--name=VALUE", and one wording of what is
// wrong with an option, so that a message reads the same in every program. Each
// program prints a usage error as "PROGRAM: MESSAGE" and then usage_hint(PROGRAM).
#pragma once
#include <string>
#include <string_view>

namespace kit {

// One option of a program's table. A program keeps its own fields around it (a heading
// for the help, a short letter, what reads the value).
struct option {
  const char* name;   // without "--"
  const char* value;  // the value's name in the help ("FILE"), nullptr for a flag
  std::string help;   // lines apart by '\n'
  bool takes_value() const { return value != nullptr; }
};

struct long_option {
  std::string_view name;   // without "--"
  std::string_view value;  // after '=', when has_value
  bool has_value = false;
};

// "--name=VALUE" gives its value after the first '=', "--name" alone leaves the value
// to the next argument (or none, for a flag).
// REQUIRES: `arg` begins with "--".
inline long_option split_long_option(std::string_view arg) {
  long_option o{arg.substr(2)};
  if (const size_t eq = o.name.find('='); eq != std::string_view::npos) {
    o.value = o.name.substr(eq + 1);
    o.name = o.name.substr(0, eq);
    o.has_value = true;
  }
  return o;
}

// The messages; `given` is the option as it was written without its value ("--out",
// "-o"). `command`, when not empty, is the command whose options were searched.
inline std::string unknown_option(std::string_view given, std::string_view command = {}) {
  std::string s = "unknown option '" + std::string(given) + "'";
  if (!command.empty()) s += " for " + std::string(command);
  return s;
}

inline std::string option_takes_no_value(std::string_view given) {
  return "option '" + std::string(given) + "' takes no value";
}

inline std::string option_needs_value(std::string_view given, std::string_view value_name) {
  return "option '" + std::string(given) + "' needs a value (" + std::string(value_name) + ")";
}

// `wanted` says what the option takes: "a number from 0 to 1", "single, within or between".
inline std::string bad_option_value(std::string_view given, std::string_view wanted, std::string_view value) {
  return "option '" + std::string(given) + "' must be " + std::string(wanted) + ", not '" + std::string(value) + "'";
}

// The line after every usage error: where the program's options are listed.
inline std::string usage_hint(std::string_view program) {
  return "Try '" + std::string(program) + " --help' for more information.";
}

}  // namespace kit
