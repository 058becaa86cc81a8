// An argument vector as execv and main-style parsers take it, built from strings:
// the strings are kept here, and data() points into them, ending with a null
// pointer. Build it before fork: data() itself allocates nothing.
//
//   testsupport::Argv argv("bradok-sim", {"--seed", "3"});
//   parse_sim_args(argv.argc(), argv.data(), ...);
#pragma once
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

class Argv {
 public:
  explicit Argv(std::vector<std::string> args) : args_(std::move(args)) { point(); }
  // `first` (the program), then each of `rest` (strings or C strings).
  template <class Strings>
  Argv(std::string first, const Strings& rest) {
    args_.push_back(std::move(first));
    for (const auto& a : rest) args_.emplace_back(a);
    point();
  }
  Argv(std::string first, std::initializer_list<const char*> rest) : Argv(std::move(first), std::vector(rest)) {}
  Argv(const Argv& other) : args_(other.args_) { point(); }
  Argv& operator=(const Argv& other) {
    args_ = other.args_;
    point();
    return *this;
  }

  int argc() const { return static_cast<int>(args_.size()); }
  char** data() { return pointers_.data(); }

 private:
  void point() {
    pointers_.clear();
    for (std::string& a : args_) pointers_.push_back(a.data());
    pointers_.push_back(nullptr);
  }

  std::vector<std::string> args_;
  std::vector<char*> pointers_;
};

}  // namespace testsupport
