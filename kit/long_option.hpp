// A long option as the kit's programs take it: "--name=VALUE" gives its value after
// the first '=', "--name" alone leaves the value to the next argument (or none, for a
// flag). Both hand-written parsers (bradok-sim's, expdata's) split it so.
#pragma once
#include <string_view>

namespace kit {

struct long_option {
  std::string_view name;   // without "--"
  std::string_view value;  // after '=', when has_value
  bool has_value = false;
};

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

}  // namespace kit
