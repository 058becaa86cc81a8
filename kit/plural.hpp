// A count with its noun as a sentence says it: "1 error", "2 errors", "0 errors".
#pragma once
#include <string>
#include <string_view>

namespace kit {

// `many` is the plural ("runs", "results files"); `one` the singular.
inline std::string counted(long long n, std::string_view one, std::string_view many) {
  return std::to_string(n) + " " + std::string(n == 1 || n == -1 ? one : many);
}

}  // namespace kit
