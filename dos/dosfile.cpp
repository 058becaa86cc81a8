// MS-DOS text files and names on the host: see dosfile.hpp.
#include "dos/dosfile.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "dos/memory_files.hpp"
#include "dos/sjis.hpp"

struct dos_file {
  FILE* fp;
  bool ended;        // a Ctrl-Z was read: the file ends there for every later read
  off_t committed;   // a written file's length at its last commit that succeeded
  bool written;      // made by dos_create
  const dos_disk* disk;  // how a written file reaches the disk; nullptr: the default
  dos_line_ends ends{};  // of what was read
  std::shared_ptr<dos_memory_file> memory{};  // a file in memory being written
  std::string bytes{};   // a file in memory being read: its bytes when it was opened
};

namespace {

constexpr int kCtrlZ = 0x1a;
const dos_disk* chosen_disk = nullptr;
int close_failures = 0;

bool exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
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

// A directory opens on the host but is no file to DOS (`checked`: the caller has made
// sure it is a regular file).
dos_file* wrap(FILE* fp, bool checked = false) {
  if (fp == nullptr) return nullptr;
  struct stat st;
  if (!checked && (fstat(fileno(fp), &st) != 0 || S_ISDIR(st.st_mode))) {
    const int error = S_ISDIR(st.st_mode) ? EISDIR : errno;
    fclose(fp);
    errno = error;  // why, for the caller's message
    return nullptr;
  }
  return new dos_file{fp, false, 0, false, nullptr};
}

// The name with its ASCII letters in one case.
std::string one_case(const std::string& name, bool upper) {
  std::string s = name;
  for (char& c : s) {
    if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

// ASCII letters in lower case: the key of names that differ only in letter case.
std::string folded(const std::string& name) { return one_case(name, false); }

// Of two entries that fold alike, whether a is chosen before b: the one all in upper
// case, then the one all in lower case, then the first in byte order.
bool chosen_before(const std::string& a, const std::string& b) {
  auto rank = [](const std::string& n) {
    return n == one_case(n, true) ? 0 : n == one_case(n, false) ? 1 : 2;
  };
  int ra = rank(a), rb = rank(b);
  return ra != rb ? ra < rb : a < b;
}

// A folder's entries read once, by folded name, with what tells whether the folder
// has changed since: a lookup re-reads it when its identity, times or size differ.
struct folder_index {
  dev_t dev = 0;
  ino_t ino = 0;
  timespec mtime{}, ctime{};
  off_t size = -1;
  std::unordered_map<std::string, std::string> names;  // folded name -> entry
};

bool same_folder(const folder_index& ix, const struct stat& st) {
  return ix.dev == st.st_dev && ix.ino == st.st_ino && ix.size == st.st_size &&
         ix.mtime.tv_sec == st.st_mtim.tv_sec && ix.mtime.tv_nsec == st.st_mtim.tv_nsec &&
         ix.ctime.tv_sec == st.st_ctim.tv_sec && ix.ctime.tv_nsec == st.st_ctim.tv_nsec;
}

bool read_folder(const char* dir, folder_index* ix) {
  struct stat st;
  DIR* d = opendir(dir);
  if (d == nullptr || fstat(dirfd(d), &st) != 0) {
    if (d != nullptr) closedir(d);
    ix->size = -1;
    ix->names.clear();
    return false;
  }
  ix->dev = st.st_dev;
  ix->ino = st.st_ino;
  ix->mtime = st.st_mtim;
  ix->ctime = st.st_ctim;
  ix->size = st.st_size;
  ix->names.clear();
  while (struct dirent* e = readdir(d)) {
    std::string name = e->d_name;
    auto [it, added] = ix->names.try_emplace(folded(name), name);
    if (!added && chosen_before(name, it->second)) it->second = name;
  }
  closedir(d);
  return true;
}

// The entry of directory `prefix` ("" or ending in '/') whose name equals `name` but
// for letter case, as chosen_before picks among several; empty when there is none.
// A folder without an index is first tried for the name all in upper case, then all
// in lower case (the names DOS files have on the host), without reading it; else it
// is read once into an index, and read again only when it has changed, or when the
// index names an entry that no longer exists or has none for `name` (a file made
// since, within the resolution of the folder's timestamps).
std::string find_case_variant(const std::string& prefix, const std::string& name) {
  static std::mutex lock;
  static std::unordered_map<std::string, folder_index> folders;
  std::lock_guard<std::mutex> hold(lock);
  const char* dir = prefix.empty() ? "." : prefix.c_str();
  struct stat st;
  if (stat(dir, &st) != 0) return std::string();
  auto known = folders.find(prefix);
  bool fresh = false;
  if (known == folders.end() || !same_folder(known->second, st)) {
    for (bool upper : {true, false}) {
      std::string variant = one_case(name, upper);
      if (variant != name && exists(prefix + variant)) return variant;
    }
    known = folders.try_emplace(prefix).first;
    if (!read_folder(dir, &known->second)) return std::string();
    fresh = true;
  }
  folder_index& ix = known->second;
  for (;;) {
    auto it = ix.names.find(folded(name));
    if (it != ix.names.end() && (fresh || exists(prefix + it->second))) return it->second;
    if (fresh || !read_folder(dir, &ix)) return std::string();
    fresh = true;
  }
}

// The host path for `path`, which does not exist as written. Its directory is
// resolved first; then its last component is looked up in it: as written (when the
// directory was resolved to another name), then by find_case_variant.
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
  std::string found = find_case_variant(prefix, last);
  return prefix + (found.empty() ? last : found);
}

}  // namespace

std::string dos_fold_case(const std::string& name) { return folded(name); }

std::string dos_resolve(const char* dos_name) {
  std::string path = slashes(dos_name);
  if (path.empty() || exists(path)) return path;
  return resolve_missing(path);
}

namespace {

// Opens a host path for reading. Only a regular file, when `files_only`: the open does
// not wait (a FIFO without a writer), and whatever is not a regular file is closed at
// once. O_NONBLOCK changes nothing for reading a regular file.
FILE* open_host(const std::string& path, bool files_only) {
  if (!files_only) return fopen(path.c_str(), "rb");
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int error = S_ISDIR(st.st_mode) ? EISDIR : kDosNotAFile;
    close(fd);
    errno = error;
    return nullptr;
  }
  FILE* fp = fdopen(fd, "rb");
  if (fp == nullptr) close(fd);
  return fp;
}

dos_file* open_read(const char* dos_name, std::string* found, bool files_only) {
  // The name as written is tried first; the directory scan is only for a miss.
  std::string path = slashes(dos_name);
  FILE* fp = open_host(path, files_only);
  if (fp == nullptr && !path.empty()) {
    const int error = errno;
    std::string resolved = resolve_missing(path);
    if (resolved != path) {
      fp = open_host(resolved, files_only);
      path = resolved;
    } else {
      errno = error;  // why the name as written failed, not what the lookup's calls left
    }
  }
  dos_file* f = wrap(fp, files_only);
  if (f != nullptr && found != nullptr) *found = path;
  return f;
}

bool in_memory() { return chosen_disk != nullptr && chosen_disk->in_memory; }

// f, read from the n bytes at `data`, which outlive it; nullptr (f deleted) when no
// stream can be made.
dos_file* read_over(dos_file* f, const char* data, size_t n) {
  f->fp = fmemopen(const_cast<char*>(data), n, "r");
  if (f->fp == nullptr) {
    delete f;
    return nullptr;
  }
  return f;
}

// A file read from bytes it owns.
dos_file* read_bytes(std::string bytes) {
  auto* f = new dos_file{nullptr, false, 0, false, nullptr};
  f->bytes = std::move(bytes);
  return read_over(f, f->bytes.data(), f->bytes.size());
}

// The file in memory of `dos_name` opened for reading, nullptr when there is none.
dos_file* open_memory(const char* dos_name, std::string* found) {
  if (!in_memory()) return nullptr;
  const std::shared_ptr<dos_memory_file> m = dos_memory::find(slashes(dos_name));
  if (m == nullptr) return nullptr;
  dos_file* f = read_bytes(dos_memory::contents(m.get()));
  if (f != nullptr && found != nullptr) *found = m->name;
  return f;
}

// The memory disk's hooks: a stream of open_memstream hands its bytes on at a flush.
bool memory_flush(FILE* fp) { return ferror(fp) == 0 && fflush(fp) == 0; }

}  // namespace

const dos_disk dos_memory_disk = {[](FILE*) {}, memory_flush, memory_flush,
                                  [](FILE* fp) {
                                    const bool flushed = memory_flush(fp);
                                    return fclose(fp) == 0 && flushed;
                                  },
                                  true};

dos_file* dos_open_read(const char* dos_name, std::string* found) {
  if (dos_file* f = open_memory(dos_name, found)) return f;
  return open_read(dos_name, found, false);
}

dos_file* dos_open_read_file(const char* dos_name, std::string* found) {
  if (dos_file* f = open_memory(dos_name, found)) return f;
  return open_read(dos_name, found, true);
}

dos_file* dos_open_bytes(const char* bytes, size_t n) {
  return read_over(new dos_file{nullptr, false, 0, false, nullptr}, bytes, n);
}

const char* dos_error_text(int error) { return error == kDosNotAFile ? "Not a regular file" : strerror(error); }

dos_file* dos_create(const char* dos_name) {
  dos_file* f = nullptr;
  if (in_memory()) {
    std::shared_ptr<dos_memory_file> m = dos_memory::create(slashes(dos_name));
    if (m == nullptr) return nullptr;
    f = new dos_file{m->writer, false, 0, false, nullptr};
    f->memory = std::move(m);
  } else {
    f = wrap(fopen(dos_resolve(dos_name).c_str(), "wb"));
    if (f == nullptr) return f;
  }
  f->written = true;
  f->disk = chosen_disk;
  if (f->disk != nullptr) f->disk->created(f->fp);
  return f;
}

void dos_close(dos_file* f) {
  if (f == nullptr) return;
  if (f->disk != nullptr) {
    bool whole = f->disk->close(f->fp);
    if (f->memory != nullptr) whole = dos_memory::closed(f->memory.get(), whole);
    if (!whole) ++close_failures;
  } else {
    fclose(f->fp);
  }
  delete f;
}

const dos_disk* dos_set_disk(const dos_disk* disk) {
  const dos_disk* before = chosen_disk;
  chosen_disk = disk;
  return before;
}

int dos_close_failures() { return close_failures; }

bool dos_take_memory_file(const char* dos_name, std::string* bytes) {
  return dos_memory::take(slashes(dos_name), bytes);
}

void dos_clear_memory_files() { dos_memory::clear(); }

bool dos_stat(const char* dos_name, struct stat* st) {
  if (!in_memory()) return stat(dos_resolve(dos_name).c_str(), st) == 0;
  const std::shared_ptr<dos_memory_file> m = dos_memory::find(slashes(dos_name));
  if (m == nullptr) {
    errno = ENOENT;
    return false;
  }
  *st = {};
  st->st_mode = S_IFREG | 0644;
  st->st_size = static_cast<off_t>(dos_memory::contents(m.get()).size());
  st->st_ino = static_cast<ino_t>(m->serial);
  return true;
}

bool dos_remove(const char* dos_name) {
  if (!in_memory()) return unlink(dos_resolve(dos_name).c_str()) == 0;
  if (dos_memory::remove(slashes(dos_name))) return true;
  errno = ENOENT;
  return false;
}

int dos_getc(dos_file* f) {
  if (f->ended) return EOF;
  bool after_cr = false;
  for (;;) {
    int c = getc_unlocked(f->fp);
    if (c == '\r') {
      after_cr = true;
      continue;
    }
    if (after_cr) ++(c == '\n' ? f->ends.cr_lf : f->ends.cr_alone);  // a run of CRs ends here
    if (c == kCtrlZ) {
      f->ended = true;
      return EOF;
    }
    if (c == '\n') ++f->ends.lf;
    return c;
  }
}

dos_line_ends dos_line_ends_read(const dos_file* f) { return f->ends; }

std::string dos_line_end_problem(const dos_line_ends& e) {
  if (e.cr_alone == 0) return std::string();
  const long all = e.lf + e.cr_alone;
  if (e.lf == 0) {
    return "its " + std::to_string(all) + (all == 1 ? " line end is" : " line ends are all") +
           " CR alone, an old Mac editor's, not CR LF or LF";
  }
  return std::to_string(e.cr_alone) + " of its " + std::to_string(all) +
         " line ends are CR alone, an old Mac editor's; the others are CR LF or LF";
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

bool dos_flush(dos_file* f) {
  if (f->disk != nullptr) return f->disk->flush(f->fp);
  return !ferror(f->fp) && fflush(f->fp) == 0;
}

bool dos_commit(dos_file* f) {
  if (f->disk != nullptr) return f->disk->commit(f->fp);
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

bool dos_has_extension(const char* name, size_t length) { return length >= 4 && name[length - 4] == '.'; }

int16_t dos_backup(const char* dos_name) {
  if (in_memory()) {
    const std::string name = slashes(dos_name);
    if (dos_memory::find(name) == nullptr) return 0;
    for (int16_t n = 1; n < INT16_MAX; ++n) {
      std::string backup = name + "." + std::to_string(n);
      if (dos_memory::find(backup) != nullptr) continue;
      return dos_memory::rename(name, backup) ? n : -1;
    }
    return -1;
  }
  std::string path = dos_resolve(dos_name);
  if (!exists(path)) return 0;
  for (int16_t n = 1; n < INT16_MAX; ++n) {
    std::string backup = path + "." + std::to_string(n);
    if (exists(dos_resolve(backup.c_str()))) continue;
    return rename(path.c_str(), backup.c_str()) == 0 ? n : -1;
  }
  return -1;
}
