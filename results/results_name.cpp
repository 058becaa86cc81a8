// Results files' names: see results_name.hpp.
#include "results/results_name.hpp"

namespace results {

bool is_results_name(const char* name, size_t length) {
  if (length < 5) return false;
  const char* ext = name + length - 4;
  // Setting bit 0x20 folds an upper-case ASCII letter to lower case, so EXP and Exp match too.
  return ext[0] == '.' && (ext[1] | 0x20) == 'e' && (ext[2] | 0x20) == 'x' && (ext[3] | 0x20) == 'p';
}

size_t results_name_length(const char* name, size_t length) {
  if (is_results_name(name, length)) return length;
  size_t digits = 0;
  while (digits < length && name[length - 1 - digits] >= '0' && name[length - 1 - digits] <= '9') ++digits;
  // RUN.exp.12 gives digits 2 and base 7. The all-digits test must come before the index, which
  // would otherwise step below the first byte.
  if (digits == 0 || digits == length || name[length - 1 - digits] != '.') return 0;
  const size_t base = length - 1 - digits;
  return is_results_name(name, base) ? base : 0;
}

}  // namespace results
