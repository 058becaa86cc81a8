// Outputs that would replace an input: see outputs.hpp.
#include "expdata/outputs.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include "dos/dosfile.hpp"
#include "kit/exit_status.hpp"

namespace expdata {
namespace {

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

int refuse_outputs_that_are_inputs(const Inputs& in_files, const std::vector<std::string>& outputs, std::ostream& err) {
  Study study(err);
  std::string error;
  if (int status = study.open(in_files, &error, Study::Check::kWhenRead); status != 0) {
    err << "expdata: " << error << '\n';
    return status;
  }
  struct Input {
    std::string name;
    struct stat st;
  };
  std::vector<Input> inputs;
  auto add = [&](const std::string& name, const std::string& host) {
    Input in{name, {}};
    if (stat(host.c_str(), &in.st) == 0 && S_ISREG(in.st.st_mode)) inputs.push_back(in);
  };
  for (const std::string& c : study.configuration_files()) add(c, c);
  for (const std::string& f : study.files()) add(f, dos_resolve(f.c_str()));
  for (const std::string& out : outputs) {
    struct stat st;
    const bool standard = out.empty() || out == "-";
    if ((standard ? fstat(STDOUT_FILENO, &st) : stat(out.c_str(), &st)) != 0) continue;
    for (const Input& in : inputs) {
      if (!same_file(st, in.st)) continue;
      err << "expdata: " << (standard ? std::string("standard output") : out) << ": is the input " << in.name
          << "; nothing written\n";
      return kit::kExitOutputIsInput;
    }
  }
  return 0;
}

}  // namespace expdata
