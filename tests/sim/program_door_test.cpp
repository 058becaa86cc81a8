// The simulator's door into bradok: the options as bradok reads them, the results
// file's name it forms, and the digit images a run leaves in the machine's memory.
#include "sim/program_door.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bradok/experiment/pattern_format.hpp"
#include "support/scratch.hpp"
#include "support/vm.hpp"

namespace {

namespace fs = std::filesystem;

// A refused row's pattern_file is never compared; it is only there to fill the aggregate.
struct OptionsCase {
  std::vector<std::string> args;
  bool taken;
  std::string pattern_file;  // when taken
};

class DoorOptions : public ::testing::TestWithParam<OptionsCase> {};

TEST_P(DoorOptions, AsBradokReadsThem) {
  const OptionsCase& c = GetParam();
  // The starting value is a marker: a refused reading must return false and also leave the
  // caller's string as it was, so the marker has to survive.
  std::string pattern = "unchanged";
  EXPECT_EQ(sim::door::read_options(c.args, &pattern), c.taken);
  EXPECT_EQ(pattern, c.taken ? c.pattern_file : "unchanged");
}

// Of two pattern options the later wins, and the letter counts in either case: -pa.ptn then
// -Pb.ptn gives b.ptn. Options that name no pattern file leave the default.
INSTANTIATE_TEST_SUITE_P(Cases, DoorOptions,
                         ::testing::Values(OptionsCase{{}, true, pattern_format::kDefaultFile},
                                           OptionsCase{{"-es", "-len"}, true, pattern_format::kDefaultFile},
                                           OptionsCase{{"-pother.ptn"}, true, "other.ptn"},
                                           OptionsCase{{"-pa.ptn", "-Pb.ptn"}, true, "b.ptn"},
                                           OptionsCase{{"-ex"}, false, ""},
                                           OptionsCase{{"plain"}, false, ""}));

TEST(DoorOptionsState, OneReadingLeavesNothingForTheNext) {
  // A null pointer is allowed when the caller only wants to know whether the options are taken.
  // This reading must come first, since the next one would report other.ptn if the choice were
  // carried over.
  ASSERT_TRUE(sim::door::read_options({"-pother.ptn"}, nullptr));
  std::string pattern;
  ASSERT_TRUE(sim::door::read_options({}, &pattern));
  EXPECT_EQ(pattern, pattern_format::kDefaultFile);
}

TEST(DoorResultsName, ThreeBytesOfTheNameWithoutSplittingACharacter) {
  struct Case {
    const char* name;
    const char* run;
    const char* file;
  };
  // In the third row the third byte would be the first half of the second character, so only two
  // bytes are kept; in the fourth, one byte and a two-byte character fill the three exactly. The
  // expected names are split into two literals because a digit straight after \xa0 would be read
  // as part of the hex escape.
  const Case cases[] = {
      {"Gochisuwa", "1", "Goc1.exp"},
      {"Al", "12", "Al12.exp"},
      {"\x82\xa0\x82\xa2", "1", "\x82\xa0" "1.exp"},  // two two-byte characters: the first alone
      {"A\x82\xa0Z", "2", "A\x82\xa0" "2.exp"},
  };
  for (const Case& c : cases) EXPECT_EQ(sim::door::results_name(c.name, c.run), c.file) << c.name;
}

// Line k of a pattern file as bytes.
std::vector<uint8_t> decode(const std::string& hex) {
  std::vector<uint8_t> out;
  // Two hex digits make a byte, so "0A1F" gives 10 and 31. An odd last digit is dropped, which the
  // size check in the test below would show as a short image.
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

TEST(DoorDigitImages, TheImagesOfThePatternFileInTheMachinesMemory) {
  // The pattern file is copied to and opened by its bare name, so the scratch directory must be
  // entered before the copy.
  testsupport::ScratchDir scratch(testsupport::ScratchDir::kEnter);
  ASSERT_TRUE(scratch.ok());
  fs::copy_file(fs::path(KIT_SOURCE_DIR) / "data" / pattern_format::kDefaultFile, pattern_format::kDefaultFile);
  std::ifstream in(pattern_format::kDefaultFile, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    // The stream is binary and getline removes only the line feed, so the carriage return of a
    // CRLF file is still there.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  // Fatal on purpose: the loop at the end indexes lines up to kDigits - 1.
  ASSERT_EQ(lines.size(), static_cast<size_t>(pattern_format::kDigits));

  testsupport::Vm vm;
  vm.host.set_idle_limit(pc98::Duration::ms(100));  // no one answers: the run stops at the name
  vm.machine.make_current();
  sim::door::run(vm.machine, {});
  EXPECT_EQ(sim::door::results_file(), "");  // no name was given: no file formed
  const uint8_t* images = sim::door::digit_images(vm.machine);
  ASSERT_NE(images, nullptr);
  const uint8_t* memory = vm.machine.memory().data();
  // The last slot is counted at its full kSlotBytes, so the whole table must lie within the first
  // 1048576 bytes of the memory.
  EXPECT_TRUE(images >= memory && images + pattern_format::kDigits * pattern_format::kSlotBytes <= memory + (1 << 20));
  for (int k = 0; k < pattern_format::kDigits; ++k) {
    const std::vector<uint8_t> want = decode(lines[k]);
    ASSERT_EQ(want.size(), static_cast<size_t>(pattern_format::kImageBytes)) << "line " << k;
    // Slots are kSlotBytes apart but only the first kImageBytes of each are compared; whatever
    // else a slot holds is left unchecked.
    const uint8_t* slot = images + k * pattern_format::kSlotBytes;
    EXPECT_EQ(std::vector<uint8_t>(slot, slot + pattern_format::kImageBytes), want) << "digit " << k;
  }
}

}  // namespace
