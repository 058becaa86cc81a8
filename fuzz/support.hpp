// Support for the fuzz targets: the shared scratch directory (tests/support/scratch.hpp)
// with a fuzzer's answer to failure, which is to abort; the checks of a target; the
// cutting of one input into the several a target needs, and the study targets' files.
#pragma once
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "telvar/config.hpp"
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

// A target's checks: check(ok, what) aborts with "<kind>: what" when ok is false.
struct Check {
  const char* kind;
  void operator()(bool ok, const char* what) const {
    if (!ok) {
      std::fprintf(stderr, "%s: %s\n", kind, what);
      std::abort();
    }
  }
};

// The study targets' input (fuzz_telvar, fuzz_expdata_trials): one byte choosing the
// configuration's file name and how the command line names it, then the configuration
// and up to four results files separated by "####". The files are written into the
// current directory when this is made and removed when it ends.
class StudyFiles {
 public:
  static constexpr const char* kResultsFiles[] = {"r0.exp", "R1.EXP", "r2.exp", "r3.txt"};

  // REQUIRES: size > 0.
  StudyFiles(const uint8_t* data, size_t size) {
    struct Choice {
      const char* config;
      const char* operand;
    };
    static constexpr Choice kChoices[] = {
        {kDefaultConfigName, nullptr},
        {"t.cfg", "t"},
        {"T.CFG", "t.cfg"},
        {"study.dat", "study.dat"},
    };
    config = kChoices[data[0] % 4].config;
    operand = kChoices[data[0] % 4].operand;
    count = split(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1), "####", parts, 5);
    write(config, parts[0]);
    for (size_t i = 1; i < count; ++i) write(kResultsFiles[i - 1], parts[i]);
  }
  ~StudyFiles() {
    unlink(config);
    for (const char* f : kResultsFiles) unlink(f);
  }
  StudyFiles(const StudyFiles&) = delete;
  StudyFiles& operator=(const StudyFiles&) = delete;

  const char* config;         // the configuration's file name
  const char* operand;        // how the command line names it; nullptr: not at all (the default)
  std::string_view parts[5];  // the configuration's bytes, then the results files'
  size_t count;               // the parts given
};

}  // namespace fuzz
