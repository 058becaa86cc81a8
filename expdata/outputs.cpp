// Outputs that would replace an input: see outputs.hpp.
#include "expdata/outputs.hpp"

#include <unistd.h>

#include "dos/dosfile.hpp"
#include "kit/exit_status.hpp"

namespace expdata {

int InputFiles::open(const Inputs& in_files, std::ostream& err) {
  Study study(err);
  std::string error;
  if (int status = study.open(in_files, &error, Study::Check::kWhenRead); status != 0) {
    err << "expdata: " << error << '\n';
    return status;
  }
  // Cleared only once the study has opened, so a failed call keeps the earlier list.
  inputs_.clear();
  // Names that cannot be looked up and anything but regular files are passed over, so a device
  // used for both input and output is not refused.
  auto add = [&](const std::string& name, const std::string& host) {
    struct stat st;
    if (stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode)) inputs_.push_back({name, st.st_dev, st.st_ino});
  };
  for (const std::string& c : study.configuration_files()) add(c, c);
  for (const std::string& f : study.files()) add(f, dos_resolve(f.c_str()));
  return 0;
}

// Standard output is looked up by descriptor, which finds the file a shell redirected it to. A
// path that does not exist yet matches nothing. The pointer returned goes into inputs_ and holds
// until the next open().
const std::string* InputFiles::input_at(const std::string& path) const {
  struct stat st;
  const bool standard = path.empty() || path == "-";
  if ((standard ? fstat(STDOUT_FILENO, &st) : stat(path.c_str(), &st)) != 0) return nullptr;
  for (const Input& in : inputs_) {
    if (in.dev == st.st_dev && in.ino == st.st_ino) return &in.name;
  }
  return nullptr;
}

// Call this before any output is opened, since opening may already truncate a file.
int refuse_outputs_that_are_inputs(const Inputs& inputs, const std::vector<std::string>& outputs, std::ostream& err) {
  InputFiles files;
  if (int status = files.open(inputs, err); status != 0) return status;
  for (const std::string& out : outputs) {
    if (const std::string* in = files.input_at(out)) {
      err << "expdata: " << (out.empty() || out == "-" ? std::string("standard output") : out) << ": is the input "
          << *in << "; nothing written\n";
      return kit::kExitOutputIsInput;
    }
  }
  return 0;
}

}  // namespace expdata
