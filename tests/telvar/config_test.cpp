/*
 * Checks how a word is taken from a line, how a default extension is put on a name, and how the
 * two combine when a configuration file is read as a list of results files. The first two rules
 * run over tables of plain strings. The list is tested through a file written with put() and read
 * with next_results_name() until that returns false.
 */
#include "telvar/config.hpp"

#include <gtest/gtest.h>

#include "study.hpp"

namespace {

struct WordCase {
  const char* line;
  bool has_word;
  const char* word;
};

TEST(ConfigTest, FirstWordSkipsBlanksAndTabsAndEndsAtTheFirstBlank) {
  static const WordCase cases[] = {
      {"SUBJ01\n", true, "SUBJ01"},
      {"SUBJ01", true, "SUBJ01"},
      {"  \t SUBJ01 other words\n", true, "SUBJ01"},
      {"SUBJ01\tnote\n", true, "SUBJ01"},
      {"A:\\DATA\\\n", true, "A:\\DATA\\"},
      {"\x91\xe5.exp\n", true, "\x91\xe5.exp"},
      {"\n", false, ""},
      {" \t \n", false, ""},
      {"", false, ""},
  };
  for (const WordCase& c : cases) {
    // The old content must not survive a line without a word: those cases expect false and an
    // empty string, so first_word() has to clear its output as well.
    std::string word = "stale";
    EXPECT_EQ(first_word(c.line, &word), c.has_word) << c.line;
    EXPECT_EQ(word, c.word) << c.line;
  }
}

struct ExtensionCase {
  const char* name;
  const char* ext;
  const char* result;
};

// Only a dot in the fourth place from the end counts as an extension. "STUDY.X" has 'D' there and
// becomes "STUDY.X.cfg"; ".cfg" has its dot there and stays as it is.
TEST(ConfigTest, ExtensionRuleLooksAtTheFourthCharacterFromTheEnd) {
  static const ExtensionCase cases[] = {
      {"STUDY", ".cfg", "STUDY.cfg"},
      {"STUDY.DAT", ".cfg", "STUDY.DAT"},
      {"STUDY.CFG", ".cfg", "STUDY.CFG"},
      {"STUDY.X", ".cfg", "STUDY.X.cfg"},
      {"AB", ".cfg", "AB.cfg"},
      {".cf", ".cfg", ".cf.cfg"},  // fewer than four characters: always
      {".cfg", ".cfg", ".cfg"},
      {"SUBJ01", ".exp", "SUBJ01.exp"},
      {"SUBJ01.EXP", ".exp", "SUBJ01.EXP"},
      {"SUBJ01.TXT", ".exp", "SUBJ01.TXT"},
      {"A.BCDE", ".exp", "A.BCDE.exp"},
      {"", ".exp", ".exp"},
      {"DIR\\LONGNAME2024", ".exp", "DIR\\LONGNAME2024.exp"},  // accepted whole
  };
  for (const ExtensionCase& c : cases) {
    std::string name = c.name;
    apply_extension(&name, c.ext);
    EXPECT_EQ(name, c.result) << c.name;
  }
}

class FileListTest : public StudyTest {
 protected:
  std::vector<std::string> names(const std::string& config) {
    put("list.cfg", config);
    dos_file* f = dos_open_read("list.cfg");
    EXPECT_NE(f, nullptr);
    std::vector<std::string> list;
    std::string name;
    while (next_results_name(f, &name)) list.push_back(name);
    dos_close(f);
    return list;
  }
};

TEST_F(FileListTest, OneNameALineAndWordlessLinesSkipped) {
  using list = std::vector<std::string>;
  EXPECT_EQ(names("SUBJ01\r\n\r\n   \r\nSUBJ02.TXT extra\r\n\tSUBJ01"),
            (list{"SUBJ01.exp", "SUBJ02.TXT", "SUBJ01.exp"}));
  EXPECT_EQ(names(""), list{});
  EXPECT_EQ(names("A\n\x1a" "B\n"), list{"A.exp"});  // Ctrl-Z ends the list
}

TEST_F(FileListTest, TheRemainderOfALongLineIsTheNextLine) {
  using list = std::vector<std::string>;
  // 79 bytes are one line; the 80th byte starts the next one.
  std::string line = "SUBJ01" + std::string(73, ' ') + "SUBJ02\n";
  EXPECT_EQ(names(line), (list{"SUBJ01.exp", "SUBJ02.exp"}));
  std::string fits = "SUBJ01" + std::string(66, ' ') + "SUBJ02\n";  // 79 with its LF
  EXPECT_EQ(names(fits), list{"SUBJ01.exp"});
  // 6 + 67 + 6 bytes fill the 79, so the LF is read as a line of its own, which holds no word and
  // adds no name.
  std::string longer = "SUBJ01" + std::string(67, ' ') + "SUBJ02\n";  // its LF comes alone
  EXPECT_EQ(names(longer), list{"SUBJ01.exp"});
  // 100 bytes split into 79 and 21, and each piece gets its own ".exp".
  std::string word(100, 'N');  // a long word is split as well
  EXPECT_EQ(names(word + "\n"), (list{std::string(79, 'N') + ".exp", std::string(21, 'N') + ".exp"}));
}

}  // namespace
