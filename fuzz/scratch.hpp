// A scratch directory for fuzz targets that need their input as files: created once
// under the system's temporary directory. While an Inside object lives, it is the
// current directory, so the system's code opens the files by plain relative names;
// between runs the fuzzer's own directory is current again (its corpus and artifact
// paths may be relative).
#pragma once
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace fuzz {

class Scratch {
 public:
  Scratch() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/kitfuzz.XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) fail("scratch directory");
    dir_ = pattern;
  }
  ~Scratch() {
    if (DIR* d = opendir(dir_.c_str())) {
      while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name != "." && name != "..") unlink((dir_ + "/" + name).c_str());
      }
      closedir(d);
    }
    rmdir(dir_.c_str());
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  // The scratch directory is current while this lives.
  class Inside {
   public:
    explicit Inside(const Scratch& s) : back_(open(".", O_RDONLY | O_DIRECTORY)) {
      if (back_ < 0 || chdir(s.dir_.c_str()) != 0) fail("enter scratch directory");
    }
    ~Inside() {
      if (fchdir(back_) != 0) fail("leave scratch directory");
      close(back_);
    }
    Inside(const Inside&) = delete;
    Inside& operator=(const Inside&) = delete;

   private:
    int back_;
  };

  // Writes `bytes` as file `name` of the current directory (replacing it).
  static void write(const char* name, std::string_view bytes) {
    FILE* f = std::fopen(name, "wb");
    if (f == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() ||
        std::fclose(f) != 0) {
      fail(name);
    }
  }
  static void remove(const char* name) { unlink(name); }

 private:
  [[noreturn]] static void fail(const char* what) {
    std::perror(what);
    std::abort();
  }
  std::string dir_;
};

// Splits `data` at every occurrence of `sep`; at most `max` parts, the last taking the rest.
inline size_t split(std::string_view data, std::string_view sep, std::string_view* parts, size_t max) {
  size_t n = 0;
  while (n + 1 < max) {
    size_t at = data.find(sep);
    if (at == std::string_view::npos) break;
    parts[n++] = data.substr(0, at);
    data.remove_prefix(at + sep.size());
  }
  parts[n++] = data;
  return n;
}

}  // namespace fuzz
