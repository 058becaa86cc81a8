#include "dos/dosfile.hpp"

#include <dirent.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/scratch.hpp"

// Every opendir of this program is counted (the test's definition takes the place of
// the C library's, which it calls): how often a lookup reads a folder.
namespace {
int opendir_calls = 0;
}  // namespace

extern "C" DIR* opendir(const char* name) {
  using real_opendir = DIR* (*)(const char*);
  static real_opendir real = reinterpret_cast<real_opendir>(dlsym(RTLD_NEXT, "opendir"));
  ++opendir_calls;
  return real(name);
}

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

// The rule bradok's -p and telvar's names share: a full stop fourth from the end.
TEST(DosExtensionTest, AFullStopFourthFromTheEndIsAnExtension) {
  const struct { const char* name; bool has; } cases[] = {
      {"A.EXP", true}, {"x.b.cfg", true}, {".ptn", true},   {"a.b", false}, {"ptn", false},
      {"", false},     {"abc.", false},   {"ab.cd", false}, {"a.bcd", true}};
  for (const auto& c : cases) EXPECT_EQ(dos_has_extension(c.name, strlen(c.name)), c.has) << c.name;
  EXPECT_FALSE(dos_has_extension("a.exp", 4));  // only the first `length` bytes count
  EXPECT_TRUE(dos_has_extension("a.expX", 5));
}

TEST_F(DosFileTest, AMissingOrDirectoryNameSaysWhyItCannotBeOpened) {
  fs::create_directory(at("folder"));
  errno = 0;
  EXPECT_EQ(dos_open_read(at("folder").c_str()), nullptr);
  EXPECT_EQ(errno, EISDIR);
  errno = 0;
  EXPECT_EQ(dos_open_read(at("nothere").c_str()), nullptr);
  EXPECT_EQ(errno, ENOENT);
}

// Bytes read from a file on the host and the same bytes read from memory: one reading.
enum class Source { kFile, kBytes };
const Source kSources[] = {Source::kFile, Source::kBytes};

TEST_F(DosFileTest, ReadingDropsCarriageReturnsAndStopsAtCtrlZ) {
  for (Source from : kSources) {
    for (const TextCase& c : kTextCases) {
      put("f.txt", c.bytes);
      dos_file* f = from == Source::kFile ? dos_open_read(at("f.txt").c_str())
                                          : dos_open_bytes(c.bytes.data(), c.bytes.size());
      ASSERT_NE(f, nullptr);
      std::string text;
      for (int ch; (ch = dos_getc(f)) != EOF;) text += static_cast<char>(ch);
      EXPECT_EQ(text, c.text) << c.bytes;
      EXPECT_EQ(dos_getc(f), EOF) << "the end stays the end: " << c.bytes;
      EXPECT_FALSE(dos_read_failed(f));
      dos_close(f);
    }
  }
}

// The line ends a reading saw: a run of CRs followed by LF is one CR LF, one followed
// by anything else (or by the end) a CR alone.
TEST_F(DosFileTest, ReadingCountsTheLineEndsItDrops) {
  static const struct {
    const char* bytes;
    long lf, cr_lf, cr_alone;
    const char* problem;  // the start of dos_line_end_problem's text
  } cases[] = {
      {"a\r\nb\r\n", 2, 2, 0, ""},
      {"a\nb", 1, 0, 0, ""},
      {"a\r\r\nb\r\n", 2, 2, 0, ""},
      {"a\rb\rc\r", 0, 0, 3, "its 3 line ends are all CR alone"},
      {"a\r", 0, 0, 1, "its 1 line end is CR alone"},
      {"a\rb\r\x1a" "c\rd\r", 0, 0, 2, "its 2 line ends are all CR alone"},  // Ctrl-Z ends the file
      {"a\r\nb\rc\n", 2, 1, 1, "1 of its 3 line ends are CR alone"},
  };
  for (size_t i = 0; i < 2 * std::size(cases); ++i) {
    const auto& c = cases[i / 2];
    const Source from = kSources[i % 2];
    put("f.txt", c.bytes);
    dos_file* f = from == Source::kFile ? dos_open_read(at("f.txt").c_str()) : dos_open_bytes(c.bytes, std::strlen(c.bytes));
    ASSERT_NE(f, nullptr);
    while (dos_getc(f) != EOF) {
    }
    const dos_line_ends e = dos_line_ends_read(f);
    EXPECT_EQ(e.lf, c.lf) << c.bytes;
    EXPECT_EQ(e.cr_lf, c.cr_lf) << c.bytes;
    EXPECT_EQ(e.cr_alone, c.cr_alone) << c.bytes;
    EXPECT_EQ(dos_line_end_problem(e).rfind(c.problem, 0), 0u) << c.bytes << ": " << dos_line_end_problem(e);
    if (c.cr_alone == 0) {
      EXPECT_EQ(dos_line_end_problem(e), "") << c.bytes;
    }
    dos_close(f);
  }
}

// Only a regular file opens with dos_open_read_file, without waiting on a FIFO.
TEST_F(DosFileTest, OpenReadFileRefusesWhatIsNoRegularFile) {
  put("f.txt", "a\r\n");
  ASSERT_EQ(mkfifo(at("fifo").c_str(), 0600), 0);
  fs::create_directory(at("folder"));
  dos_file* f = dos_open_read_file(at("f.txt").c_str());
  EXPECT_NE(f, nullptr);
  dos_close(f);
  static const struct {
    std::string path;
    int error;
  } cases[] = {{at("fifo"), kDosNotAFile}, {"/dev/zero", kDosNotAFile}, {at("folder"), EISDIR},
               {at("nothere"), ENOENT}};
  for (const auto& c : cases) {
    errno = 0;
    EXPECT_EQ(dos_open_read_file(c.path.c_str()), nullptr) << c.path;
    EXPECT_EQ(errno, c.error) << c.path;
  }
  EXPECT_STREQ(dos_error_text(kDosNotAFile), "Not a regular file");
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

// A disk a program chooses: its hooks do the work for the files made while it is
// chosen (a commit here only reports), the text mode stays, a close it says failed is
// counted; a file made before keeps the DOS layer's own way.
std::vector<std::string> disk_calls;
bool disk_close_ok = true;
const dos_disk kRecordingDisk = {
    [](FILE*) { disk_calls.push_back("created"); },
    [](FILE* fp) { disk_calls.push_back("flush"); return ferror(fp) == 0; },
    [](FILE* fp) { disk_calls.push_back("commit"); return ferror(fp) == 0; },
    [](FILE* fp) { disk_calls.push_back("close"); return std::fclose(fp) == 0 && disk_close_ok; }};

TEST_F(DosFileTest, AChosenDiskTakesTheFilesMadeWhileItIsChosen) {
  dos_file* before = dos_create(at("before.exp").c_str());
  ASSERT_NE(before, nullptr);
  dos_set_disk(&kRecordingDisk);
  dos_file* f = dos_create(at("chosen.exp").c_str());
  ASSERT_NE(f, nullptr);
  ASSERT_TRUE(dos_write(f, "3710512R\n", 9));
  EXPECT_TRUE(dos_flush(f));
  EXPECT_TRUE(dos_commit(f));
  EXPECT_EQ(get("chosen.exp"), "") << "the chosen disk's commit only reports";
  ASSERT_TRUE(dos_write(before, "a\n", 2));
  EXPECT_TRUE(dos_commit(before));
  EXPECT_EQ(get("before.exp"), "a\r\n") << "made before the choice: the DOS layer's own commit";
  const int failures = dos_close_failures();
  disk_close_ok = false;
  dos_close(f);
  disk_close_ok = true;
  EXPECT_EQ(dos_close_failures(), failures + 1);
  EXPECT_EQ(get("chosen.exp"), "3710512R\r\n");
  dos_close(before);
  EXPECT_EQ(disk_calls, (std::vector<std::string>{"created", "flush", "commit", "close"}));
  dos_set_disk(nullptr);
  dos_file* after = dos_create(at("after.exp").c_str());
  ASSERT_NE(after, nullptr);
  dos_close(after);
  EXPECT_EQ(disk_calls.size(), 4u) << "the default again";
  EXPECT_EQ(dos_close_failures(), failures + 1);
}

// The folder's entries with their bytes.
std::vector<std::pair<std::string, std::string>> folder_files(const std::string& dir) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& e : fs::directory_iterator(dir)) {
    std::ifstream in(e.path(), std::ios::binary);
    out.emplace_back(e.path().filename(), std::string(std::istreambuf_iterator<char>(in), {}));
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Files in memory: made, read back, moved aside and removed by their names as on a
// disk, the text mode's bytes handed over at the end, and nothing of them on the
// host's file system, not even beside a host file of the same name.
TEST_F(DosFileTest, TheMemoryDiskKeepsItsFilesOffTheHost) {
  put("Sub1.exp", "recorded\r\n");
  const auto host = folder_files(dir_);
  const std::string name = at("Sub1.exp");
  const int failures = dos_close_failures();
  EXPECT_EQ(dos_set_disk(&dos_memory_disk), nullptr);
  struct stat st;
  errno = 0;
  EXPECT_FALSE(dos_stat(name.c_str(), &st)) << "a name is the memory's while it is chosen";
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(dos_backup(name.c_str()), 0);
  dos_file* f = dos_create(name.c_str());
  ASSERT_NE(f, nullptr);
  ASSERT_TRUE(dos_write(f, "hdr\n", 4));
  ASSERT_TRUE(dos_commit(f));
  ASSERT_TRUE(dos_stat(name.c_str(), &st));
  EXPECT_EQ(st.st_size, 5);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  const ino_t first = st.st_ino;
  std::string found;
  dos_file* r = dos_open_read_file(at("SUB1.EXP").c_str(), &found);  // while it is being written
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(found, name);
  char line[16];
  EXPECT_EQ(dos_gets(r, line, sizeof line), 4u);
  EXPECT_STREQ(line, "hdr\n");
  EXPECT_EQ(dos_line_ends_read(r).cr_lf, 1);
  dos_close(r);
  ASSERT_TRUE(dos_write(f, "3710512R\n", 9));
  dos_close(f);
  EXPECT_EQ(dos_backup(name.c_str()), 1);
  f = dos_create(name.c_str());
  ASSERT_NE(f, nullptr);
  ASSERT_TRUE(dos_write(f, "two\n", 4));
  dos_close(f);
  ASSERT_TRUE(dos_stat(name.c_str(), &st));
  EXPECT_NE(st.st_ino, first) << "a later file of the name is told from the earlier";
  std::string bytes;
  EXPECT_TRUE(dos_take_memory_file(name.c_str(), &bytes));
  EXPECT_EQ(bytes, "two\r\n");
  EXPECT_FALSE(dos_take_memory_file(name.c_str(), &bytes)) << "taken once";
  EXPECT_TRUE(dos_take_memory_file((name + ".1").c_str(), &bytes));
  EXPECT_EQ(bytes, "hdr\r\n3710512R\r\n");
  f = dos_create(at("Sub2.exp").c_str());
  ASSERT_NE(f, nullptr);
  dos_close(f);
  EXPECT_TRUE(dos_remove(at("sub2.exp").c_str()));
  EXPECT_FALSE(dos_take_memory_file(at("Sub2.exp").c_str(), &bytes));
  f = dos_create(at("Sub3.exp").c_str());
  ASSERT_NE(f, nullptr);
  dos_close(f);
  dos_clear_memory_files();
  EXPECT_FALSE(dos_stat(at("Sub3.exp").c_str(), &st));
  EXPECT_EQ(folder_files(dir_), host) << "the host's folder as it was";
  EXPECT_EQ(dos_set_disk(nullptr), &dos_memory_disk);
  EXPECT_EQ(dos_close_failures(), failures);
  r = dos_open_read(name.c_str());
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(dos_gets(r, line, sizeof line), 9u) << "the host's file again";
  dos_close(r);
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

// A list of names in another letter case than the disk's: the folder is read once
// for the whole list, not once a name.
struct ListCase {
  const char* what;
  const char* format;  // of the names looked up, from the number 0..kFiles-1
  int passes;          // the list looked up this many times
  int folder_reads;
};

TEST_F(DosFileTest, ALookupInAnotherCaseReadsTheFolderOnce) {
  const int kFiles = 200;
  static const ListCase cases[] = {
      {"exact", "Sub%03d.exp", 1, 0},
      {"capitals", "SUB%03d.EXP", 1, 1},  // neither all upper nor all lower on disk
      {"lower", "sub%03d.exp", 1, 1},
      {"listed twice", "SUB%03d.exp", 2, 1},
  };
  for (const ListCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::string folder = std::string("f_") + c.what;
    for (int i = 0; i < kFiles; ++i) {
      char name[32];
      snprintf(name, sizeof name, "/Sub%03d.exp", i);
      put(folder + name, std::to_string(i) + "\r\n");
    }
    int before = opendir_calls;
    for (int pass = 0; pass < c.passes; ++pass) {
      for (int i = 0; i < kFiles; ++i) {
        char name[32];
        snprintf(name, sizeof name, c.format, i);
        dos_file* f = dos_open_read(at(folder + "\\" + name).c_str());
        ASSERT_NE(f, nullptr) << name;
        char buf[16];
        dos_gets(f, buf, sizeof buf);
        EXPECT_EQ(std::string(buf), std::to_string(i) + "\n") << name;
        dos_close(f);
      }
    }
    EXPECT_EQ(opendir_calls - before, c.folder_reads);
  }
}

// The folder's index follows the folder: what was removed, added or renamed since it
// was read is seen at the next lookup.
TEST_F(DosFileTest, ALookupSeesTheFolderAsItIsNow) {
  put("d/Li12.exp", "");
  put("d/Abe1.exp", "");
  EXPECT_EQ(dos_resolve(at("d\\LI12.EXP").c_str()), at("d/Li12.exp"));  // the index is read
  fs::remove(at("d/Li12.exp"));
  EXPECT_EQ(dos_resolve(at("d\\LI12.EXP").c_str()), at("d/LI12.EXP"));  // gone: as converted
  EXPECT_EQ(dos_open_read(at("d\\LI12.EXP").c_str()), nullptr);
  put("d/lI12.exp", "");
  EXPECT_EQ(dos_resolve(at("d\\LI12.EXP").c_str()), at("d/lI12.exp"));  // made since
  fs::rename(at("d/lI12.exp"), at("d/Li12.exp"));
  EXPECT_EQ(dos_resolve(at("d\\LI12.EXP").c_str()), at("d/Li12.exp"));  // renamed
  put("d/LI12.exp", "");  // a second match, first in byte order
  EXPECT_EQ(dos_resolve(at("d\\li12.EXP").c_str()), at("d/LI12.exp"));
  EXPECT_EQ(dos_resolve(at("d\\aBE1.EXP").c_str()), at("d/Abe1.exp"));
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
