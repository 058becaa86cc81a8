/*
 * Calls straight into the program's global functions and variables, building the argv and buffers
 * they work on and handing results back as strings. That state outlives each call: the option
 * check resets it before and after itself, while run() does no reset here, so results_file(),
 * digit_images() and report_kept_backup() can ask about the run afterwards.
 */
#include "sim/program_door.hpp"

#include "bradok/experiment/experiment.hpp"
#include "pc98/machine.hpp"

namespace sim::door {

namespace {
// argv as a C program gets it: the program's name first, a null pointer last.
struct Argv {
  explicit Argv(const std::vector<std::string>& args) : words{"bradok"} {
    words.insert(words.end(), args.begin(), args.end());
    // Pointers are taken only once `words` is complete, since a later insertion could move the
    // strings they point into.
    for (std::string& w : words) pointers.push_back(w.data());
    pointers.push_back(nullptr);
  }
  int argc() const { return static_cast<int>(words.size()); }
  std::vector<std::string> words;
  std::vector<char*> pointers;
};
}  // namespace

bool read_options(const std::vector<std::string>& args, std::string* pattern_file) {
  Argv argv(args);
  experiment_reset();
  const bool taken = parse_options(argv.argc(), argv.pointers.data()) == 0;
  // Copied out before the second reset, which puts the program's variables back.
  if (taken && pattern_file != nullptr) *pattern_file = pattern_file_name;
  experiment_reset();
  return taken;
}

size_t pattern_name_max() { return sizeof pattern_file_name - 1; }

std::string results_name(const std::string& name, const std::string& run) {
  // As large as the program's own buffer, so a name is formed under the same limit as in a run.
  char file[sizeof results_file_name] = "";
  form_results_name(name.c_str(), run.c_str(), file, sizeof file);
  return file;
}

int run(pc98::Machine& machine, const std::vector<std::string>& args) {
  Argv argv(args);
  return machine.run([&] { return static_cast<int>(bradok_main(argv.argc(), argv.pointers.data())); });
}

std::string results_file() { return results_file_name; }

const uint8_t* digit_images(const pc98::Machine& machine) {
  if (::digit_images == nullptr) return nullptr;
  // The program holds them by their place in its data segment: read there.
  const uint32_t at = pc98::Memory::linear(machine.dseg(), machine.dseg_offset(::digit_images));
  return machine.memory().data() + at;
}

bool report_kept_backup(const char* program) { return ::report_kept_backup(program) != 0; }

}  // namespace sim::door
