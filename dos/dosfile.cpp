// MS-DOS text files and names on the host: see dosfile.hpp.
#include "dos/dosfile.hpp"

#include <dirent.h>
#include <stdio_ext.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "dos/sjis.hpp"

struct dos_file {
  FILE* fp;
  bool ended;        // a Ctrl-Z was read: the file ends there for every later read
  off_t committed;   // a written file's length at its last commit that succeeded
};

namespace {

constexpr int kCtrlZ = 0x1a;

bool exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// The entry of directory `dir` whose name equals `name` but for letter case. Of
// several, the one first in byte order, so that the choice does not depend on the
// order of the directory. Empty when there is none.
std::string match_case(const std::string& dir, const std::string& name) {
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return std::string();
  std::string best;
  while (struct dirent* e = readdir(d)) {
    if (strcasecmp(e->d_name, name.c_str()) != 0) continue;
    if (best.empty() || strcmp(e->d_name, best.c_str()) < 0) best = e->d_name;
  }
  closedir(d);
  return best;
}

// Character by character: the second byte of a two-byte character may be 5Ch and is
// no separator (ソ is 83h 5Ch).
std::string slashes(const char* dos_name) {
  std::string s(dos_name);
  for (size_t i = 0; i < s.size(); i++) {
    if (sjis_lead(static_cast<uint8_t>(s[i])) && i + 1 < s.size()) {
      i++;
      continue;
    }
    if (s[i] == '\\') s[i] = '/';
  }
  return s;
}

// A directory opens on the host but is no file to DOS.
dos_file* wrap(FILE* fp) {
  if (fp == nullptr) return nullptr;
  struct stat st;
  if (fstat(fileno(fp), &st) != 0 || S_ISDIR(st.st_mode)) {
    fclose(fp);
    return nullptr;
  }
  return new dos_file{fp, false, 0};
}

}  // namespace

namespace {

// The name with its ASCII letters in one case.
std::string one_case(const std::string& name, bool upper) {
  std::string s = name;
  for (char& c : s) {
    if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

// The host path for `path`, which does not exist as written. Its directory is
// resolved first; then its last component is looked up in it: as written, then all
// in upper case, then all in lower case (the names DOS files have on the host, found
// without reading the directory), then by a scan of the directory.
std::string resolve_missing(const std::string& path) {
  size_t slash = path.rfind('/');
  std::string prefix;  // the resolved directory with its '/', or empty for "."
  bool moved = false;  // the directory was resolved to another name
  if (slash != std::string::npos) {
    std::string dir = path.substr(0, slash);
    if (!dir.empty() && !exists(dir)) {
      std::string resolved = resolve_missing(dir);
      moved = resolved != dir;
      dir = resolved;
    }
    prefix = dir + "/";
  }
  std::string last = path.substr(slash == std::string::npos ? 0 : slash + 1);
  if (last.empty() || last == "." || last == "..") return prefix + last;
  if (moved && exists(prefix + last)) return prefix + last;
  for (bool upper : {true, false}) {
    std::string variant = one_case(last, upper);
    if (variant != last && exists(prefix + variant)) return prefix + variant;
  }
  std::string found = match_case(prefix, last);
  return prefix + (found.empty() ? last : found);
}

}  // namespace

std::string dos_resolve(const char* dos_name) {
  std::string path = slashes(dos_name);
  if (path.empty() || exists(path)) return path;
  return resolve_missing(path);
}

dos_file* dos_open_read(const char* dos_name) {
  // The name as written is tried first; the directory scan is only for a miss.
  std::string path = slashes(dos_name);
  FILE* fp = fopen(path.c_str(), "rb");
  if (fp == nullptr && !path.empty()) {
    std::string resolved = resolve_missing(path);
    if (resolved != path) fp = fopen(resolved.c_str(), "rb");
  }
  return wrap(fp);
}

dos_file* dos_create(const char* dos_name) {
  return wrap(fopen(dos_resolve(dos_name).c_str(), "wb"));
}

void dos_close(dos_file* f) {
  if (f == nullptr) return;
  fclose(f->fp);
  delete f;
}

int dos_getc(dos_file* f) {
  if (f->ended) return EOF;
  for (;;) {
    int c = getc_unlocked(f->fp);
    if (c == '\r') continue;
    if (c == kCtrlZ) {
      f->ended = true;
      return EOF;
    }
    return c;
  }
}

size_t dos_gets(dos_file* f, char* buffer, size_t capacity) {
  if (capacity == 0) return 0;
  size_t n = 0;
  while (n + 1 < capacity) {
    int c = dos_getc(f);
    if (c == EOF) break;
    buffer[n++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  buffer[n] = '\0';
  return n;
}

bool dos_read_failed(dos_file* f) { return ferror(f->fp) != 0; }

bool dos_write(dos_file* f, const char* bytes, size_t n) {
  size_t start = 0;
  for (size_t i = 0; i < n; ++i) {
    if (bytes[i] != '\n') continue;
    if (fwrite(bytes + start, 1, i - start, f->fp) != i - start) return false;
    if (fwrite("\r\n", 1, 2, f->fp) != 2) return false;
    start = i + 1;
  }
  return fwrite(bytes + start, 1, n - start, f->fp) == n - start;
}

bool dos_flush(dos_file* f) { return !ferror(f->fp) && fflush(f->fp) == 0; }

bool dos_commit(dos_file* f) {
  // A stream that cannot be synchronised (not a disk file) has its bytes with the
  // system once they are flushed.
  if (!ferror(f->fp) && fflush(f->fp) == 0 && (fsync(fileno(f->fp)) == 0 || errno == EINVAL)) {
    off_t at = ftello(f->fp);
    if (at >= 0) f->committed = at;
    return true;
  }
  // What did not reach the disk whole is taken back: the buffer is dropped (closing
  // the file writes nothing more) and the file is cut to its last committed length.
  __fpurge(f->fp);
  clearerr(f->fp);
  if (ftruncate(fileno(f->fp), f->committed) == 0) fseeko(f->fp, f->committed, SEEK_SET);
  return false;
}

int16_t dos_backup(const char* dos_name) {
  std::string path = dos_resolve(dos_name);
  if (!exists(path)) return 0;
  for (int16_t n = 1; n < INT16_MAX; ++n) {
    std::string backup = path + "." + std::to_string(n);
    if (exists(dos_resolve(backup.c_str()))) continue;
    return rename(path.c_str(), backup.c_str()) == 0 ? n : -1;
  }
  return -1;
}
