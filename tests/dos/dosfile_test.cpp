#include "dos/dosfile.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "support/scratch.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

class DosFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(scratch_.ok());
    dir_ = scratch_.path().string();
  }

  // A path below the test directory, written with host separators.
  std::string at(const std::string& rel) const { return dir_ + "/" + rel; }

  void put(const std::string& rel, const std::string& bytes) const {
    fs::create_directories(fs::path(at(rel)).parent_path());
    std::ofstream(at(rel), std::ios::binary) << bytes;
  }
  std::string get(const std::string& rel) const {
    std::ifstream in(at(rel), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  testsupport::ScratchDir scratch_;

  std::string dir_;
};

struct TextCase {
  std::string bytes;  // in the file
  std::string text;   // as text mode reads it
};

const TextCase kTextCases[] = {
    {"a\r\nb\r\n", "a\nb\n"},
    {"a\nb\n", "a\nb\n"},
    {"last\r\nno end", "last\nno end"},
    {"a\rb\r\r\n", "ab\n"},  // every CR is dropped
    {"ab\x1a" "cd\r\n", "ab"},  // Ctrl-Z ends the file
    {"\x1a" "after", ""},
    {"nul\0byte\n"s, "nul\0byte\n"s},  // other bytes pass as they are
    {"\x8f\xac,\xff\n", "\x8f\xac,\xff\n"},
};

TEST_F(DosFileTest, ReadingDropsCarriageReturnsAndStopsAtCtrlZ) {
  for (const TextCase& c : kTextCases) {
    put("f.txt", c.bytes);
    dos_file* f = dos_open_read(at("f.txt").c_str());
    ASSERT_NE(f, nullptr);
    std::string text;
    for (int ch; (ch = dos_getc(f)) != EOF;) text += static_cast<char>(ch);
    EXPECT_EQ(text, c.text) << c.bytes;
    EXPECT_EQ(dos_getc(f), EOF) << "the end stays the end: " << c.bytes;
    dos_close(f);
  }
}

// Lines as fgets gives them with the buffer's capacity: a longer line is split and
// its remainder comes as the next line.
TEST_F(DosFileTest, GetsSplitsAtCapacityAndCountsALastLineWithoutEnd) {
  put("f.txt", "abcdef\r\nxy\r\n\r\nend\x1a" "more\n");
  dos_file* f = dos_open_read(at("f.txt").c_str());
  ASSERT_NE(f, nullptr);
  const char* expected[] = {"abc", "def", "\n", "xy\n", "\n", "end"};
  char buf[4];
  for (const char* line : expected) {
    EXPECT_EQ(dos_gets(f, buf, sizeof buf), strlen(line));
    EXPECT_STREQ(buf, line);
  }
  EXPECT_EQ(dos_gets(f, buf, sizeof buf), 0u);
  EXPECT_STREQ(buf, "");
  dos_close(f);
}

TEST_F(DosFileTest, AReadThatFailsIsToldFromTheEndOfTheFile) {
  put("plain.exp", "one line\r\n");
  dos_file* f = dos_open_read(at("plain.exp").c_str());
  ASSERT_NE(f, nullptr);
  char buf[80];
  while (dos_gets(f, buf, sizeof buf) > 0) {
  }
  EXPECT_FALSE(dos_read_failed(f));
  dos_close(f);
  // Opens like any file; reading from its start fails, as nothing is mapped there.
  f = dos_open_read("/proc/self/mem");
  if (f == nullptr) GTEST_SKIP() << "no /proc/self/mem";
  EXPECT_EQ(dos_gets(f, buf, sizeof buf), 0u);
  EXPECT_TRUE(dos_read_failed(f));
  dos_close(f);
}

TEST_F(DosFileTest, WritingTurnsLineFeedsIntoCrLfAndCommitPutsThemOnDisk) {
  dos_file* f = dos_create(at("out.exp").c_str());
  ASSERT_NE(f, nullptr);
  std::string header = "\x91\xe5,Tue Mar 08 14:05:09 1988,Yamada,21,1\n";
  ASSERT_TRUE(dos_write(f, header.data(), header.size()));
  ASSERT_TRUE(dos_write(f, "3710512R\n9200045", 16));
  ASSERT_TRUE(dos_commit(f));
  // Read back while the file is still open.
  EXPECT_EQ(get("out.exp"),
            "\x91\xe5,Tue Mar 08 14:05:09 1988,Yamada,21,1\r\n3710512R\r\n9200045");
  ASSERT_TRUE(dos_write(f, "L\n", 2));
  dos_close(f);
  EXPECT_EQ(get("out.exp"),
            "\x91\xe5,Tue Mar 08 14:05:09 1988,Yamada,21,1\r\n3710512R\r\n9200045L\r\n");
}

using testsupport::FileSizeLimit;

TEST_F(DosFileTest, ACommitThatFailsCutsTheFileBackToTheLastCommit) {
  dos_file* f = dos_create(at("full.exp").c_str());
  ASSERT_NE(f, nullptr);
  {
    FileSizeLimit limit(25);
    ASSERT_TRUE(dos_write(f, "line one\n", 9));
    ASSERT_TRUE(dos_commit(f));
    dos_write(f, "line two, longer\n", 17);  // would end at byte 28
    EXPECT_FALSE(dos_commit(f));
    EXPECT_EQ(get("full.exp"), "line one\r\n");
  }
  // Once there is room again, the next line follows the last whole one.
  ASSERT_TRUE(dos_write(f, "line three\n", 11));
  ASSERT_TRUE(dos_commit(f));
  dos_close(f);
  EXPECT_EQ(get("full.exp"), "line one\r\nline three\r\n");
}

TEST_F(DosFileTest, AFileWhoseFirstCommitFailsIsLeftEmptyAndClosesEmpty) {
  dos_file* f = dos_create(at("full.exp").c_str());
  ASSERT_NE(f, nullptr);
  {
    FileSizeLimit limit(20);
    std::string header = "\x91\xe5,Tue Mar 08 14:05:09 1988,Yamada,21,1\n";
    dos_write(f, header.data(), header.size());
    EXPECT_FALSE(dos_commit(f));
    dos_close(f);
  }
  EXPECT_EQ(get("full.exp"), "");
}

TEST_F(DosFileTest, CreateReplacesAnExistingFile) {
  put("Yam2.exp", "old contents that are longer\r\n");
  dos_file* f = dos_create(at("Yam2.exp").c_str());
  ASSERT_NE(f, nullptr);
  ASSERT_TRUE(dos_write(f, "new\n", 4));
  dos_close(f);
  EXPECT_EQ(get("Yam2.exp"), "new\r\n");
}

struct ResolveCase {
  const char* name;      // the DOS name, below the test directory
  const char* resolved;  // the host path, below the test directory
};

TEST_F(DosFileTest, ResolveMapsBackslashesAndMatchesLetterCase) {
  put("DATA/YAM2.EXP", "");
  put("DATA/Li12.exp", "");
  put("DATA/li12.EXP", "");
  put("A:/DATA/SUZ1.EXP", "");
  put("LOW/yam3.exp", "");
  put("LOW/Yam3.Exp", "");
  put("LOW/YAM3.EXp", "");
  put("DATA/\x83\x5c" "1.exp", "");  // ソ1.exp
  put("\x95\x5c/A.EXP", "");         // 表\A.EXP
  static const ResolveCase cases[] = {
      {"data\\\x83\x5c" "1.exp", "DATA/\x83\x5c" "1.exp"},  // 5Ch ending a two-byte character
      {"\x95\x5c\\a.exp", "\x95\x5c/A.EXP"},
      {"\x95\x5c/a.exp", "\x95\x5c/A.EXP"},
      {"DATA\\YAM2.EXP", "DATA/YAM2.EXP"},
      {"data\\Yam2.exp", "DATA/YAM2.EXP"},
      {"Data/yam2.Exp", "DATA/YAM2.EXP"},
      {"DATA\\Li12.exp", "DATA/Li12.exp"},  // the exact name before a case variant
      {"data\\Li12.exp", "DATA/Li12.exp"},
      {"DATA\\LI12.EXP", "DATA/Li12.exp"},  // else the first in byte order
      {"a:\\data\\suz1.exp", "A:/DATA/SUZ1.EXP"},
      {"low\\YAM3.EXP", "LOW/yam3.exp"},  // all lower case before the others
      {"low\\yaM3.exp", "LOW/yam3.exp"},
      {"low\\Yam3.Exp", "LOW/Yam3.Exp"},
      {"low\\yam3.EXP", "LOW/yam3.exp"},
      {"DATA\\", "DATA/"},
      {"data\\", "DATA/"},
      {"data\\NEW.EXP", "DATA/NEW.EXP"},          // missing: as converted
      {"nodir\\Yam2.exp", "nodir/Yam2.exp"},
  };
  for (const ResolveCase& c : cases) {
    EXPECT_EQ(dos_resolve((dir_ + "\\" + c.name).c_str()), at(c.resolved)) << c.name;
  }
}

TEST_F(DosFileTest, OpenReadFindsACaseVariantAndRefusesWhatIsNoFile) {
  put("DATA/YAM2.EXP", "\x91\xe5,x\r\n");
  dos_file* f = dos_open_read((dir_ + "\\data\\Yam2.exp").c_str());
  ASSERT_NE(f, nullptr);
  char buf[80];
  EXPECT_EQ(dos_gets(f, buf, sizeof buf), 5u);
  EXPECT_STREQ(buf, "\x91\xe5,x\n");
  dos_close(f);
  EXPECT_EQ(dos_open_read(at("DATA/MISSING.EXP").c_str()), nullptr);
  EXPECT_EQ(dos_open_read(at("DATA").c_str()), nullptr);  // a directory
  EXPECT_EQ(dos_open_read(at("data").c_str()), nullptr);
}

TEST_F(DosFileTest, CreateWritesTheExistingCaseVariant) {
  put("YAM2.EXP", "old\r\n");
  dos_file* f = dos_create(at("Yam2.exp").c_str());
  ASSERT_NE(f, nullptr);
  dos_close(f);
  EXPECT_EQ(get("YAM2.EXP"), "");
  EXPECT_FALSE(fs::exists(at("Yam2.exp")));
}

TEST_F(DosFileTest, BackupRenamesToTheFirstFreeNumber) {
  EXPECT_EQ(dos_backup(at("Yam2.exp").c_str()), 0);  // nothing to keep
  put("Yam2.exp", "first\r\n");
  EXPECT_EQ(dos_backup(at("Yam2.exp").c_str()), 1);
  EXPECT_FALSE(fs::exists(at("Yam2.exp")));
  EXPECT_EQ(get("Yam2.exp.1"), "first\r\n");

  put("Yam2.exp", "second\r\n");
  put("YAM2.EXP.2", "taken\r\n");  // a case variant takes the number too
  EXPECT_EQ(dos_backup(at("yam2.EXP").c_str()), 3);
  EXPECT_EQ(get("Yam2.exp.1"), "first\r\n");
  EXPECT_EQ(get("YAM2.EXP.2"), "taken\r\n");
  EXPECT_EQ(get("Yam2.exp.3"), "second\r\n");
  EXPECT_FALSE(fs::exists(at("Yam2.exp")));
}

}  // namespace
