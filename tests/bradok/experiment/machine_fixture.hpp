// A test machine in a fresh directory, with the experiment's memory and graphics
// prepared as the set-up leaves them before the first block.
#pragma once
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "bradok/clock/clock.hpp"
#include "bradok/display/lio.hpp"
#include "bradok/experiment/experiment.hpp"
#include "dos/dosfile.hpp"
#include "pc98/dosrt.hpp"
#include "subject.hpp"
#include "support/vm.hpp"
#include "support/scratch_test.hpp"

class MachineTest : public testsupport::ScratchDirTest {
 public:
  explicit MachineTest(pc98::MachineConfig config = testsupport::test_config()) : vm_(config) {}
  testsupport::Vm& vm() { return vm_; }

  // The program-wide state and the graphics as set-up leaves them, with the default
  // digits and a results file "block.exp" open. Runs on the machine.
  void prepare(int16_t mode) {
    experiment_start();
    set_task(mode);
    ASSERT_EQ(load_patterns(KIT_SOURCE_DIR "/data/symnum.ptn"), 0);
    lio_init();
    lio_screen(3, 0, 1, 0);
    lio_clear();
    make_patches();
    results_file = dos_create("block.exp");
    ASSERT_NE(results_file, nullptr);
  }
  void close_results() {
    if (results_file != nullptr) dos_close(results_file);
    results_file = nullptr;
  }

  // The lines of a file, without their CR LF.
  static std::vector<std::string> lines_of(const std::string& name) {
    std::string bytes = read_file(name);
    std::vector<std::string> out;
    size_t pos = 0;
    while (pos < bytes.size()) {
      size_t end = bytes.find("\r\n", pos);
      if (end == std::string::npos) {
        out.push_back(bytes.substr(pos) + "<no CR LF>");
        break;
      }
      out.push_back(bytes.substr(pos, end - pos));
      pos = end + 2;
    }
    return out;
  }

  // The tone of step s at the 1.9968 MHz counter clock, as set_tone programs it.
  static double tone_hz(int s) {
    double x = 61058.2 * std::pow(0.943874, s);
    double divisor = x >= 65536.0 ? 65535.0 : std::floor(x);
    return 1996800.0 / divisor;
  }


 protected:
  testsupport::Vm vm_;
};
