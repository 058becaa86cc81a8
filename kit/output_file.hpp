// The one rule every program of the kit follows for a file it writes.
//
// - A regular file, or a new name, is written under a temporary name in the folder of
//   the file it replaces, flushed to the disk (fsync) and renamed over that file only
//   when every byte is there. A failure, or a stop by SIGINT, SIGTERM or SIGHUP,
//   leaves the named file as it was (absent or its earlier content) and removes the
//   temporary file. A name too long for the temporary suffix still works (the
//   temporary name is cut to fit).
// - The file replaced keeps its mode (a 0600 file stays 0600) and, where the process
//   may, its owner and group; a new file gets the mode a plain create would give
//   (0666 less the umask).
// - A symbolic link is followed, each component of the path resolved as the kernel
//   resolves it: the file it names is replaced, in its own folder, and the link stays.
// - What is not a regular file (a device, a FIFO, an open file named through
//   /dev/stdout, /dev/fd/N or /proc/PID/fd/N) is written in place and never
//   truncated: one of this process's own descriptors is written through that
//   descriptor, so `-o /dev/stdout >> log` appends to the log.
// - Standard output ("-" or an empty path) is written through descriptor 1.
// Every write is checked; error() names the file: "NAME: cannot write: REASON".
#pragma once
#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace kit {

// The calls of the rule that a test may want to fail or watch; everything else
// (finding the target, making the temporary file) is the real file system's.
class Disk {
 public:
  virtual ~Disk() = default;
  // As write(2), sync (fsync(2)) and rename(2): -1 with errno set on failure.
  virtual ssize_t write(int fd, const void* bytes, size_t n);
  virtual int sync(int fd);
  virtual int rename(const char* from, const char* to);
};

// The disk the programs use.
Disk& real_disk();

// Where an output path leads, its links followed.
struct OutputTarget {
  std::string path;       // the file written or replaced; its folder is resolved
  bool in_place = false;  // a device, a FIFO or an open file: written where it is
  int own_fd = -1;        // in place through this process's descriptor (/dev/stdout: 1)
  bool exists = false;
  int error = 0;          // the errno that stopped the search (ELOOP for a loop); 0 when found
};
OutputTarget resolve_output(const std::string& path);

// A path with every symbolic link followed as the kernel follows them, the last
// component allowed not to exist (then its folder resolved and the name kept). False
// with errno set when a folder on the way is missing or a link cannot be read.
bool resolve_path(const std::string& path, std::string* resolved);

class OutputFile {
 public:
  // "-" or empty: standard output. Otherwise the temporary file beside the target,
  // or the target itself when it is written in place. ok() is false when neither
  // can be opened (error() says why).
  explicit OutputFile(std::string path, Disk& disk = real_disk());
  ~OutputFile();  // removes the temporary file unless commit() succeeded
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  bool ok() const { return fd_ >= 0 && !failed_; }
  void write(std::string_view bytes);
  // Flushes, syncs, closes and renames the file into place (in place: flushes and
  // syncs where the file can be synced). False when any of them failed.
  bool commit();
  const std::string& error() const { return error_; }
  const std::string& path() const { return path_; }
  // The temporary name (empty when written in place), for tests.
  const std::string& temporary() const { return temp_; }

 private:
  void fail(const char* what, int err);
  void flush();
  void open_temporary(const OutputTarget& target);
  void close_fd();
  Disk& disk_;
  std::string path_;
  std::string target_;
  std::string temp_;
  std::string buffer_;
  int fd_ = -1;
  bool own_fd_ = false;  // fd_ is a descriptor the caller holds (stdout): never closed
  int slot_ = -1;        // the temporary name's place in the signal cleanup list
  bool failed_ = false;
  bool committed_ = false;
  std::string error_;
};

// Writes `bytes` whole to `path` through an OutputFile. False with its message in
// *error, when `path` is left as it was.
bool write_file_whole(const std::string& path, std::string_view bytes, std::string* error,
                      Disk& disk = real_disk());

// A name another program writes for this one (a picture a renderer makes before it is
// put in place): while this lives, a stop by signal removes the file as it removes an
// OutputFile's temporary; the destructor removes it too.
class TemporaryPath {
 public:
  explicit TemporaryPath(std::string path);
  ~TemporaryPath();
  TemporaryPath(const TemporaryPath&) = delete;
  TemporaryPath& operator=(const TemporaryPath&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  int slot_;
};

// Whether writing `output` would write the file `input` names: the same file (device
// and inode) through any name or link. False when either does not exist. A program
// refuses such an output before it writes anything.
bool is_same_file(const std::string& output, const std::string& input);

// Whether an OutputFile to `path` writes as it goes, where a reader sees each write at
// once: standard output, and a target written in place.
bool writes_in_place(const std::string& path);

// The process's file mode creation mask (the one place the kit reads it).
mode_t process_umask();

// Makes a directory with the mode a plain mkdir gives; 0 or errno. An existing
// directory keeps its mode.
int make_directory(const std::string& path);

// Removes every temporary file an OutputFile of this process has open. Safe in a
// signal handler: a program with its own SIGINT/SIGTERM/SIGHUP handler calls it there.
// Where a program leaves those signals at their default, the first OutputFile installs
// a handler that calls it and then ends the process by the same signal.
void remove_output_temporaries();

}  // namespace kit
