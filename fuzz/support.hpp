// Support for the fuzz targets: the shared scratch directory (tests/support/scratch.hpp)
// with a fuzzer's answer to failure, which is to abort, and the cutting of one input
// into the several a target needs.
#pragma once
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "tests/support/scratch.hpp"

namespace fuzz {

// Made once per target, under the system's temporary directory.
struct Scratch : testsupport::ScratchDir {
  Scratch() {
    if (!ok()) std::abort();
  }
};

// The scratch directory is current while this lives, so the system's code opens the
// files by plain relative names; between runs the fuzzer's own directory is current
// again (its corpus and artifact paths may be relative).
struct Inside : testsupport::InsideDir {
  explicit Inside(const Scratch& s) : testsupport::InsideDir(s.path()) {
    if (!ok()) std::abort();
  }
};

// Writes `bytes` as file `name` of the current directory (replacing it).
inline void write(const char* name, std::string_view bytes) {
  if (!testsupport::write_file(name, bytes)) {
    std::perror(name);
    std::abort();
  }
}

// Splits `data` at every occurrence of `sep`; at most `max` parts, the last taking the rest.
inline size_t split(std::string_view data, std::string_view sep, std::string_view* parts, size_t max) {
  size_t n = 0;
  while (n + 1 < max) {
    size_t at = data.find(sep);
    if (at == std::string_view::npos) break;
    parts[n++] = data.substr(0, at);
    data.remove_prefix(at + sep.size());
  }
  parts[n++] = data;
  return n;
}

}  // namespace fuzz
