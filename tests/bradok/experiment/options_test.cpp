// The command line: task, pattern file name, usage text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bradok/experiment/experiment.hpp"
#include "bradok/experiment/texts.hpp"

namespace {

// Compared as a whole with what parse_options prints when it returns -1, so one space or line end
// changed in the program's text fails those cases.
const char kUsage[] =
    "\nusage BRADOK [-pPtnFile] [-e{s|l}]\n"
    "  PtnFile: Stimu. PaternFile name, SYMNUM.PTN(default)\n"
    "  s: select smaller, l: select larger(default)\n";

// The arguments leave out the program's name, which the test puts in front. Rows that expect the
// Japanese screens may omit the last field.
struct OptionCase {
  std::vector<std::string> args;
  int16_t status;
  int16_t mode;           // when status is 0
  const char* pattern;    // when status is 0
  const texts::language* language = &texts::kJapanese;  // when status is 0
};

class OptionsTest : public testing::TestWithParam<OptionCase> {};

// Parses one command line after a reset and compares the status, the printed text and the
// program-wide settings with the row. Printing nothing is part of success.
TEST_P(OptionsTest, ReadsTheCommandLine) {
  const OptionCase& c = GetParam();
  // A copy, because argv holds writable char pointers and the parameter is const.
  std::vector<std::string> storage = c.args;
  storage.insert(storage.begin(), "bradok");
  // The pointers are taken after the insertion above; a later change to the vector's size could
  // move the strings and leave them dangling.
  std::vector<char*> argv;
  for (std::string& s : storage) argv.push_back(s.data());
  // The closing null follows the C convention for argv and is left out of the count passed below,
  // which is storage.size().
  argv.push_back(nullptr);
  // The settings are program-wide, so without the reset an option of the case before would still
  // hold here.
  experiment_reset();
  testing::internal::CaptureStdout();
  int16_t status = parse_options(static_cast<int>(storage.size()), argv.data());
  std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(status, c.status);
  // After a failure the settings are left unchecked: with "-len", "-lde" the first option is valid
  // by itself before the second is refused.
  if (c.status == 0) {
    EXPECT_EQ(printed, "");
    EXPECT_EQ(task_mode, c.mode);
    EXPECT_STREQ(pattern_file_name, c.pattern);
    EXPECT_EQ(shown_language, c.language);
  } else {
    EXPECT_EQ(printed, kUsage);
  }
  // Checked for refused command lines too. With 19 characters and ".ptn" a name fills 23 of the 24
  // bytes, and this last byte ends it.
  EXPECT_EQ(pattern_file_name[sizeof pattern_file_name - 1], '\0');
}

// An unknown letter such as -x is passed over, but a known letter with a bad value, a bare word or
// an empty argument gives -1. Of a repeated option the last counts: "-es", "-el" ends in mode 6.
INSTANTIATE_TEST_SUITE_P(
    Cases, OptionsTest,
    testing::Values(
        OptionCase{{}, 0, 6, "symnum.ptn"},
        OptionCase{{"-eS"}, 0, 5, "symnum.ptn"},
        OptionCase{{"-es"}, 0, 5, "symnum.ptn"},
        OptionCase{{"-EL"}, 0, 6, "symnum.ptn"},
        OptionCase{{"-esmall"}, 0, 5, "symnum.ptn"},
        OptionCase{{"-es", "-el"}, 0, 6, "symnum.ptn"},
        OptionCase{{"-e"}, -1, 0, nullptr},
        OptionCase{{"-ex"}, -1, 0, nullptr},
        OptionCase{{"symnum.ptn"}, -1, 0, nullptr},
        OptionCase{{"-es", "bare", "-pX"}, -1, 0, nullptr},
        OptionCase{{"-x", "-e"}, -1, 0, nullptr},
        OptionCase{{""}, -1, 0, nullptr},
        OptionCase{{"-x"}, 0, 6, "symnum.ptn"},
        OptionCase{{"-q5"}, 0, 6, "symnum.ptn"},
        OptionCase{{"-"}, 0, 6, "symnum.ptn"},
        OptionCase{{"-pdigits"}, 0, 6, "digits.ptn"},
        OptionCase{{"-PDIGITS.DAT"}, 0, 6, "DIGITS.DAT"},
        OptionCase{{"-pa.b"}, 0, 6, "a.b.ptn"},
        OptionCase{{"-p"}, 0, 6, ".ptn"},
        OptionCase{{"-pA", "-pB"}, 0, 6, "B.ptn"},
        OptionCase{{"-pB", "-es"}, 0, 5, "B.ptn"},
        // Names that leave no room for ".ptn" in 24 bytes are cut to 19 characters.
        OptionCase{{"-pabcdefghijklmnopqrs"}, 0, 6, "abcdefghijklmnopqrs.ptn"},
        OptionCase{{"-pabcdefghijklmnopqrst"}, 0, 6, "abcdefghijklmnopqrs.ptn"},
        OptionCase{{"-pabcdefghijklmnopqrstuvw"}, 0, 6, "abcdefghijklmnopqrs.ptn"},
        OptionCase{{"-pabcdefghijklmnopqrstuvwxyz1234"}, 0, 6, "abcdefghijklmnopqrs.ptn"},
        // An extension at the 23rd character is kept.
        OptionCase{{"-pabcdefghijklmnopqrs.datXYZ"}, 0, 6, "abcdefghijklmnopqrs.dat"},
        // -l: the screens' language, by its first two letters in either case.
        OptionCase{{"-len"}, 0, 6, "symnum.ptn", &texts::kEnglish},
        OptionCase{{"-LEN", "-es"}, 0, 5, "symnum.ptn", &texts::kEnglish},
        OptionCase{{"-lEnglish"}, 0, 6, "symnum.ptn", &texts::kEnglish},
        OptionCase{{"-lja"}, 0, 6, "symnum.ptn", &texts::kJapanese},
        OptionCase{{"-len", "-lJA"}, 0, 6, "symnum.ptn", &texts::kJapanese},
        OptionCase{{"-lja", "-len", "-pX"}, 0, 6, "X.ptn", &texts::kEnglish},
        OptionCase{{"-l"}, -1, 0, nullptr},
        OptionCase{{"-le"}, -1, 0, nullptr},
        OptionCase{{"-lfr"}, -1, 0, nullptr},
        OptionCase{{"-len", "-lde"}, -1, 0, nullptr},
        // -k: the keys the English screens name, in either order with -l; the
        // Japanese screens name NFER and XFER whatever it says.
        OptionCase{{"-len", "-ka"}, 0, 6, "symnum.ptn", &texts::kEnglishAltKeys},
        OptionCase{{"-kA", "-len"}, 0, 6, "symnum.ptn", &texts::kEnglishAltKeys},
        OptionCase{{"-kalt", "-len", "-kn"}, 0, 6, "symnum.ptn", &texts::kEnglish},
        OptionCase{{"-len", "-kN"}, 0, 6, "symnum.ptn", &texts::kEnglish},
        OptionCase{{"-ka"}, 0, 6, "symnum.ptn", &texts::kJapanese},
        OptionCase{{"-ka", "-lja"}, 0, 6, "symnum.ptn", &texts::kJapanese},
        OptionCase{{"-len", "-k"}, -1, 0, nullptr},
        OptionCase{{"-len", "-kx"}, -1, 0, nullptr}));

struct DotsCase {
  std::vector<std::string> args;
  int16_t status;
  int16_t square;  // when status is 0
};

class DotsOptionTest : public testing::TestWithParam<DotsCase> {};

// Follows the same steps as the test above, for square_dots.
TEST_P(DotsOptionTest, ChoosesTheDotsShape) {
  const DotsCase& c = GetParam();
  std::vector<std::string> storage = c.args;
  storage.insert(storage.begin(), "bradok");
  std::vector<char*> argv;
  for (std::string& s : storage) argv.push_back(s.data());
  argv.push_back(nullptr);
  square_dots = 7;  // left by an earlier run
  experiment_reset();
  // The 7 set above is neither of the two accepted values, so a reset that skipped square_dots
  // would show here.
  ASSERT_EQ(square_dots, 0);
  testing::internal::CaptureStdout();
  const int16_t status = parse_options(static_cast<int>(storage.size()), argv.data());
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(status, c.status);
  if (c.status == 0) {
    EXPECT_EQ(printed, "");
    EXPECT_EQ(square_dots, c.square);
    // -a must leave the task alone; 6 is the mode without -e.
    EXPECT_EQ(task_mode, 6);
  } else {
    EXPECT_EQ(printed, kUsage);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DotsOptionTest,
    testing::Values(DotsCase{{}, 0, 0}, DotsCase{{"-a1"}, 0, 1}, DotsCase{{"-A1"}, 0, 1}, DotsCase{{"-a0"}, 0, 0},
                    DotsCase{{"-a1", "-a0"}, 0, 0}, DotsCase{{"-a0", "-a1"}, 0, 1},
                    DotsCase{{"-a1", "-x", "-pB"}, 0, 1},
                    // As with -e, only the character after the letter counts; one other
                    // than 0 or 1 is a mistake: the usage text.
                    DotsCase{{"-a10"}, 0, 1}, DotsCase{{"-a"}, -1, 0}, DotsCase{{"-a2"}, -1, 0},
                    DotsCase{{"-asquare"}, -1, 0}, DotsCase{{"-a1", "-ax"}, -1, 0}));

}  // namespace
