// The kit's one output rule: files written whole or not at all, their modes kept,
// links followed, devices and open descriptors written in place and never truncated,
// no temporary file left by a failure or a stop.
#include "kit/output_file.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/scratch.hpp"

namespace {

namespace fs = std::filesystem;

size_t entries(const fs::path& dir) {
  return static_cast<size_t>(std::distance(fs::directory_iterator(dir), {}));
}

mode_t mode_of(const fs::path& p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// The umask for a scope.
class Umask {
 public:
  explicit Umask(mode_t m) : old_(umask(m)) {}
  ~Umask() { umask(old_); }
  Umask(const Umask&) = delete;
  Umask& operator=(const Umask&) = delete;

 private:
  mode_t old_;
};

TEST(OutputFile, ReplacesTheFileWhole) {
  testsupport::ScratchDir dir;
  std::string path = (dir.path() / "out.tsv").string();
  std::string error;
  ASSERT_TRUE(kit::write_file_whole(path, "old\n", &error)) << error;
  ASSERT_TRUE(kit::write_file_whole(path, "new\n", &error)) << error;
  EXPECT_EQ(testsupport::read_file(path), "new\n");
  EXPECT_EQ(entries(dir.path()), 1u);
}

TEST(OutputFile, AFailedWriteLeavesTheOldFileAndNoTemporary) {
  testsupport::ScratchDir dir;
  std::string path = (dir.path() / "out.tsv").string();
  std::string error;
  ASSERT_TRUE(kit::write_file_whole(path, "old\n", &error));
  {
    testsupport::FileSizeLimit full(1000);
    EXPECT_FALSE(kit::write_file_whole(path, std::string(5000, 'x'), &error));
  }
  EXPECT_NE(error.find(path), std::string::npos);
  EXPECT_EQ(testsupport::read_file(path), "old\n");
  EXPECT_EQ(entries(dir.path()), 1u);
  EXPECT_FALSE(kit::write_file_whole((dir.path() / "no" / "such.tsv").string(), "x", &error));
}

// The file replaced keeps its mode; a new one gets the umask's.
TEST(OutputFile, TheModeOfTheFileReplacedIsKept) {
  struct Case {
    const char* about;
    mode_t umask;
    int existing;  // -1: a new file
    mode_t expected;
  };
  static const Case cases[] = {
      {"a private file stays private", 022, 0600, 0600},
      {"a group-readable file stays so", 077, 0640, 0640},
      {"a read-only file stays read-only", 022, 0444, 0444},
      {"a new file under umask 022", 022, -1, 0644},
      {"a new file under umask 077", 077, -1, 0600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.about);
    testsupport::ScratchDir dir;
    Umask mask(c.umask);
    const fs::path path = dir.path() / "names.tsv";
    if (c.existing >= 0) {
      ASSERT_TRUE(testsupport::write_file(path, "old\n"));
      ASSERT_EQ(chmod(path.c_str(), static_cast<mode_t>(c.existing)), 0);
    }
    EXPECT_EQ(kit::process_umask(), c.umask);
    std::string error;
    ASSERT_TRUE(kit::write_file_whole(path.string(), "new\n", &error)) << error;
    EXPECT_EQ(mode_of(path), c.expected);
    EXPECT_EQ(testsupport::read_file(path), "new\n");
  }
}

// A link, relative or absolute, to a file in another folder, present or not yet, and a
// link whose folder is itself reached through a link: the file it names is replaced
// where the kernel would open it, and the link stays a link.
TEST(OutputFile, ASymbolicLinkIsFollowedAsTheKernelFollowsIt) {
  struct Case {
    const char* about;
    const char* link_dir;   // where the link is made (under the scratch folder)
    const char* link_to;    // what it holds
    const char* written;    // the name written, under the scratch folder
    const char* target;     // the file that must hold the text
    bool target_exists;
  };
  static const Case cases[] = {
      {"relative, to an existing file", "here", "../shared/out.tsv", "here/link.tsv", "shared/out.tsv", true},
      {"relative, to a new name", "here", "../shared/out.tsv", "here/link.tsv", "shared/out.tsv", false},
      // lnk -> deep/a/b, and deep/a/b/link.tsv -> ../out.tsv: the ".." is taken in
      // deep/a/b, so the file is deep/a/out.tsv, not ./out.tsv.
      {"a relative link read in a folder reached through a link", "deep/a/b", "../out.tsv", "lnk/link.tsv",
       "deep/a/out.tsv", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.about);
    testsupport::ScratchDir dir;
    const fs::path root = dir.path();
    fs::create_directories(root / c.link_dir);
    fs::create_directories(root / "shared");
    fs::create_symlink("deep/a/b", root / "lnk");
    const fs::path target = root / c.target;
    if (c.target_exists) {
      ASSERT_TRUE(testsupport::write_file(target, "old\n"));
    }
    fs::create_symlink(c.link_to, root / c.link_dir / "link.tsv");
    std::string error;
    ASSERT_TRUE(kit::write_file_whole((root / c.written).string(), "new\n", &error)) << error;
    EXPECT_TRUE(fs::is_symlink(root / c.link_dir / "link.tsv"));
    EXPECT_EQ(testsupport::read_file(target), "new\n");
    EXPECT_FALSE(fs::exists(root / "out.tsv"));
  }
  testsupport::ScratchDir dir;
  const fs::path target = dir.path() / "out.tsv";
  fs::create_symlink(target, dir.path() / "abs.tsv");
  std::string error;
  ASSERT_TRUE(kit::write_file_whole((dir.path() / "abs.tsv").string(), "new\n", &error)) << error;
  EXPECT_EQ(testsupport::read_file(target), "new\n");
  EXPECT_EQ(entries(dir.path()), 2u);
}

TEST(OutputFile, AFifoIsWrittenInPlace) {
  testsupport::ScratchDir dir;
  fs::path fifo = dir.path() / "pipe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string received;
  std::thread reader([&] { received = testsupport::read_file(fifo); });
  std::string error;
  bool written = kit::write_file_whole(fifo.string(), "through the pipe\n", &error);
  reader.join();
  EXPECT_TRUE(written) << error;
  EXPECT_EQ(received, "through the pipe\n");
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_EQ(entries(dir.path()), 1u);
  EXPECT_TRUE(kit::writes_in_place(fifo.string()));
  EXPECT_FALSE(kit::writes_in_place((dir.path() / "new.tsv").string()));
}

// An open descriptor of this process named as a file (as /dev/stdout names 1) is
// written through that descriptor: a log opened for appending is added to, never
// emptied.
TEST(OutputFile, AnOpenDescriptorIsWrittenThroughAndNotTruncated) {
  struct Case {
    const char* about;
    bool as_stdout;
    const char* prefix;  // the name: prefix + descriptor number, or "/dev/stdout"
  };
  static const Case cases[] = {
      {"/dev/stdout", true, nullptr},
      {"/dev/fd/N", false, "/dev/fd/"},
      {"/proc/self/fd/N", false, "/proc/self/fd/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.about);
    testsupport::ScratchDir dir;
    const fs::path log = dir.path() / "log";
    ASSERT_TRUE(testsupport::write_file(log, "earlier\n"));
    int fd = open(log.c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0);
    std::string name;
    int saved = -1;
    if (c.as_stdout) {
      std::fflush(stdout);
      saved = dup(1);
      ASSERT_EQ(dup2(fd, 1), 1);
      name = "/dev/stdout";
    } else {
      name = c.prefix + std::to_string(fd);
    }
    std::string error;
    bool in_place = kit::writes_in_place(name);
    bool written = kit::write_file_whole(name, "added\n", &error);
    if (c.as_stdout) {
      dup2(saved, 1);
      close(saved);
    }
    close(fd);
    EXPECT_TRUE(written) << error;
    EXPECT_TRUE(in_place);
    EXPECT_EQ(testsupport::read_file(log), "earlier\nadded\n");
    EXPECT_EQ(entries(dir.path()), 1u);
  }
}

// A full device is a failure that names it, and it stays the device it was.
TEST(OutputFile, AFullDeviceIsAnErrorAndStaysADevice) {
  std::string error;
  EXPECT_FALSE(kit::write_file_whole("/dev/full", "x\n", &error));
  EXPECT_NE(error.find("/dev/full: cannot write: No space left on device"), std::string::npos) << error;
  EXPECT_TRUE(fs::is_character_file("/dev/full"));
}

TEST(OutputFile, ALoopOfLinksAndAFolderAreErrors) {
  testsupport::ScratchDir dir;
  fs::create_symlink("b", dir.path() / "a");
  fs::create_symlink("a", dir.path() / "b");
  std::string error;
  EXPECT_FALSE(kit::write_file_whole((dir.path() / "a").string(), "x", &error));
  EXPECT_NE(error.find("symbolic links"), std::string::npos) << error;
  EXPECT_FALSE(kit::write_file_whole(dir.path().string(), "x", &error));
  EXPECT_NE(error.find("Is a directory"), std::string::npos) << error;
  EXPECT_EQ(entries(dir.path()), 2u);
}

// A name as long as a folder allows leaves no room for the temporary suffix: the
// temporary name is cut, the file still written under its own name.
TEST(OutputFile, ANameTooLongForTheSuffixIsWritten) {
  testsupport::ScratchDir dir;
  const long name_max = pathconf(dir.path().c_str(), _PC_NAME_MAX);
  ASSERT_GT(name_max, 16);
  for (size_t length : {static_cast<size_t>(name_max) - 4, static_cast<size_t>(name_max)}) {
    SCOPED_TRACE(length);
    const fs::path path = dir.path() / std::string(length, 'n');
    std::string error;
    ASSERT_TRUE(kit::write_file_whole(path.string(), "x\n", &error)) << error;
    EXPECT_EQ(testsupport::read_file(path), "x\n");
    fs::remove(path);
    EXPECT_EQ(entries(dir.path()), 0u);
  }
}

// A disk that records the rule's calls and fails the one it is told to.
class FakeDisk : public kit::Disk {
 public:
  enum Fail { kNone, kWrite, kSync, kRename };
  explicit FakeDisk(Fail fail) : fail_(fail) {}
  ssize_t write(int fd, const void* bytes, size_t n) override {
    calls.push_back("write");
    if (fail_ == kWrite) return errno = EIO, -1;
    return kit::Disk::write(fd, bytes, n);
  }
  int sync(int fd) override {
    calls.push_back("sync");
    if (fail_ == kSync) return errno = EIO, -1;
    return kit::Disk::sync(fd);
  }
  int rename(const char* from, const char* to) override {
    calls.push_back("rename");
    if (fail_ == kRename) return errno = EXDEV, -1;
    return kit::Disk::rename(from, to);
  }
  std::vector<std::string> calls;

 private:
  Fail fail_;
};

// Every byte is on the disk before the name is taken; a failure at any step leaves the
// earlier file and no temporary.
TEST(OutputFile, SyncedBeforeRenamedAndAFailedStepLeavesTheOldFile) {
  struct Case {
    const char* about;
    FakeDisk::Fail fail;
    std::vector<std::string> calls;
    const char* message;
  };
  static const Case cases[] = {
      {"all goes well", FakeDisk::kNone, {"write", "sync", "rename"}, nullptr},
      {"the write fails", FakeDisk::kWrite, {"write"}, "cannot write: Input/output error"},
      {"the sync fails", FakeDisk::kSync, {"write", "sync"}, "cannot write: Input/output error"},
      {"the rename fails", FakeDisk::kRename, {"write", "sync", "rename"}, "cannot rename into place"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.about);
    testsupport::ScratchDir dir;
    const fs::path path = dir.path() / "out.tsv";
    ASSERT_TRUE(testsupport::write_file(path, "old\n"));
    FakeDisk disk(c.fail);
    std::string error;
    const bool written = kit::write_file_whole(path.string(), "new\n", &error, disk);
    EXPECT_EQ(disk.calls, c.calls);
    EXPECT_EQ(written, c.message == nullptr);
    EXPECT_EQ(testsupport::read_file(path), c.message == nullptr ? "new\n" : "old\n");
    if (c.message != nullptr) {
      EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
    EXPECT_EQ(entries(dir.path()), 1u);
  }
}

// A program stopped by a signal while it writes leaves no temporary file, and ends by
// that signal.
TEST(OutputFile, AStopBySignalRemovesTheTemporaryFile) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    testsupport::ScratchDir dir;
    const fs::path path = dir.path() / "out.tsv";
    ASSERT_TRUE(testsupport::write_file(path, "old\n"));
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      signal(sig, SIG_DFL);
      kit::OutputFile out(path.string());
      out.write(std::string(3u << 20, 'x'));
      if (out.temporary().empty() || access(out.temporary().c_str(), F_OK) != 0) _exit(3);
      raise(sig);
      _exit(4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
    EXPECT_EQ(testsupport::read_file(path), "old\n");
    EXPECT_EQ(entries(dir.path()), 1u);
  }
}

TEST(OutputFile, MakeDirectoryGivesThePlainModeAndKeepsAnExistingOne) {
  testsupport::ScratchDir dir;
  Umask mask(027);
  const fs::path made = dir.path() / "made", kept = dir.path() / "kept";
  ASSERT_EQ(mkdir(kept.c_str(), 0700), 0);
  EXPECT_EQ(kit::make_directory(made.string()), 0);
  EXPECT_EQ(kit::make_directory(kept.string()), 0);
  EXPECT_EQ(mode_of(made), 0750u);
  EXPECT_EQ(mode_of(kept), 0700u);
  EXPECT_EQ(kit::make_directory((dir.path() / "no" / "such").string()), ENOENT);
}

}  // namespace
