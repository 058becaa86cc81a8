// The layer check (scripts/check-layers.sh with the kit's own scripts/layers.txt) on
// small trees of one file each: the includes the design's arrows allow pass, the rest
// fail the check and are named.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "support/scratch.hpp"

namespace {

struct LayerCase {
  const char* file;     // inside the tree
  const char* include;  // the file's one line
  bool allowed;
};

const LayerCase kCases[] = {
    // The system's code and the runtime primitives it is written against.
    {"bradok/experiment/run.cpp", "#include \"pc98/dosrt.hpp\"", true},
    {"bradok/experiment/run.cpp", "#include \"bradok/display/lio.hpp\"", true},
    {"bradok/experiment/run.cpp", "#include \"results/results.hpp\"", true},
    {"bradok/clock/clock.cpp", "#include \"pc98/dosrt.hpp\"", true},
    {"telvar/telvar.cpp", "#include \"dos/dosfile.hpp\"", true},
    {"telvar/telvar.cpp", "#include \"kit/exit_status.hpp\"", true},
    {"results/results.cpp", "#include <cstdio>", true},
    // The system's code reaching past the primitives, into a host or SDL.
    {"bradok/experiment/run.cpp", "#include \"pc98/machine.hpp\"", false},
    {"bradok/experiment/run.cpp", "#include <pc98/machine.hpp>", false},
    {"bradok/display/lio.cpp", "#include \"host/sdl/sdl_host.hpp\"", false},
    {"bradok/clock/clock.cpp", "#include <SDL.h>", false},
    {"bradok/clock/clock.cpp", "#include \"bradok/experiment/experiment.hpp\"", false},
    {"dos/dosfile.cpp", "#include \"results/results.hpp\"", false},
    {"telvar/report.cpp", "#  include \"host/headless/headless.hpp\"", false},
    {"results/results.hpp", "#include \"telvar/telvar.hpp\"", false},
    // The machine never includes the system's code; the hosts show the machine.
    {"pc98/machine.cpp", "#include \"pc98/time.hpp\"", true},
    {"pc98/machine.cpp", "#include \"results/results.hpp\"", false},
    {"pc98/lio_rom.cpp", "#include \"bradok/display/lio.hpp\"", false},
    {"pc98/frame.cpp", "#include \"host/sdl/fit.hpp\"", false},
    {"host/sdl/sdl_host.cpp", "#include <SDL.h>", true},
    {"host/sdl/sdl_host.cpp", "#include \"pc98/machine.hpp\"", true},
    {"host/headless/headless.cpp", "#include \"bradok/experiment/experiment.hpp\"", false},
    // The pattern writer shares the format header, nothing else of the program.
    {"tools/pattern_writer.cpp", "#include \"bradok/experiment/pattern_format.hpp\"", true},
    {"tools/pattern_writer.cpp", "#include \"bradok/experiment/experiment.hpp\"", false},
    // The simulator drives the program on the headless host; the analysis and the
    // model share the task's facts through kit/, not through each other.
    {"sim/simulation.cpp", "#include \"bradok/experiment/experiment.hpp\"", true},
    {"sim/simulation.cpp", "#include \"host/headless/headless.hpp\"", true},
    {"sim/model.hpp", "#include \"kit/task_facts.hpp\"", true},
    {"sim/model.hpp", "#include \"expdata/effects.hpp\"", false},
    {"sim/subject.cpp", "#include \"host/sdl/sdl_host.hpp\"", false},
    {"expdata/effects.hpp", "#include \"kit/task_facts.hpp\"", true},
    {"expdata/effects.hpp", "#include \"sim/model.hpp\"", false},
    // The entries and the tests may include anything; a folder with no line fails.
    {"apps/bradok.cpp", "#include \"host/sdl/sdl_host.hpp\"", true},
    {"newfolder/thing.cpp", "#include <cstdio>", false},
};

class CheckLayersTest : public testing::TestWithParam<LayerCase> {};

TEST_P(CheckLayersTest, AllowsOnlyTheArrows) {
  const LayerCase& c = GetParam();
  testsupport::ScratchDir tree;
  ASSERT_TRUE(tree.ok());
  ASSERT_TRUE(testsupport::write_file(tree.path() / c.file, std::string(c.include) + "\n"));
  // Every folder an include names holds a header, as the kit's folders do.
  for (const char* folder : {"pc98", "host/sdl", "results", "dos", "telvar", "bradok/experiment", "kit", "tools",
                             "expdata", "sim"})
    ASSERT_TRUE(testsupport::write_file(tree.path() / folder / "h.hpp", ""));
  const std::string log = (tree.path() / "log").string();
  const std::string cmd = std::string(KIT_SOURCE_DIR) + "/scripts/check-layers.sh '" + tree.path().string() +
                          "' 2>'" + log + "'";
  const int status = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), c.allowed ? 0 : 1) << c.file << ": " << c.include;
  const std::string report = testsupport::read_file(log);
  if (c.allowed) {
    EXPECT_EQ(report, "");
  } else {
    const std::string file = c.file;
    const std::string folder = file.substr(0, file.rfind('/'));
    EXPECT_TRUE(report.find(file + ":1:") != std::string::npos || report.find(folder + ": ") != std::string::npos)
        << report;
  }
}

INSTANTIATE_TEST_SUITE_P(Includes, CheckLayersTest, testing::ValuesIn(kCases));

TEST(CheckLayersTreeTest, TheKitItselfPasses) {
  const std::string cmd = std::string(KIT_SOURCE_DIR) + "/scripts/check-layers.sh '" KIT_SOURCE_DIR "'";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
}

}  // namespace
