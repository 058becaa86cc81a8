// Output that is never left half-written: a regular file (or a new name) is written
// under a temporary name in its directory and renamed over its own name only once
// every byte is on the disk; standard output is flushed and checked. Every write is
// checked; a failure leaves the named file as it was (absent or its earlier content).
// A symbolic link is followed: the file it names is the one replaced, in its own
// folder, and the link stays. What is not a regular file (a device, a FIFO, an open
// file named through /proc or /dev/fd, as /dev/stdout is) is written in place.
#pragma once
#include <sys/types.h>

#include <cstdio>
#include <string>
#include <string_view>

namespace expdata {

class Output {
 public:
  // path "-" or empty: standard output. Otherwise a temporary file beside the file
  // `path` names, or that file itself when it is written in place. ok() is false
  // when neither can be opened (error() says why).
  explicit Output(std::string path);
  ~Output();  // removes the temporary file unless commit() succeeded
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  bool ok() const { return file_ != nullptr && !failed_; }
  void write(std::string_view bytes);
  // Flushes, syncs, closes and renames the file into place (standard output:
  // flushes). False when any write, the flush or the rename failed.
  bool commit();
  // What failed, naming the file: "NAME: cannot write: REASON".
  const std::string& error() const { return error_; }
  const std::string& path() const { return path_; }

 private:
  void fail(const char* what, int err);
  void open_in_place(const std::string& target);
  void open_temporary(const std::string& target);
  std::string path_;
  std::string target_;  // the file replaced: path_ with its symbolic links followed
  std::string temp_;    // empty when written in place
  std::FILE* file_ = nullptr;
  bool failed_ = false;
  bool committed_ = false;
  std::string error_;
};

// Whether an Output to `path` writes as it goes, where a reader sees each write at
// once: standard output, and a target that is written in place.
bool writes_in_place(const std::string& path);

// The process's file mode creation mask (what a plain open() would apply).
mode_t process_umask();

// Writes `text` whole to `path` ("-" or empty: standard output) through an Output.
// False with Output's message in *error, when `path` is left as it was.
bool write_output(const std::string& path, std::string_view text, std::string* error);

}  // namespace expdata
