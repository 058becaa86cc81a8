// Files in memory: see memory_files.hpp.
#include "dos/memory_files.hpp"

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <unordered_map>

namespace dos_memory {
namespace {

// Guards the map and the counter, not a file's own fields: closed and contents use buffer, size
// and bytes without it.
std::mutex lock;
std::unordered_map<std::string, std::shared_ptr<dos_memory_file>> files;  // by folded name
uint64_t made = 0;

std::string folded(const std::string& name) { return dos_fold_case(name); }

}  // namespace

std::shared_ptr<dos_memory_file> create(const std::string& name) {
  auto f = std::make_shared<dos_memory_file>();
  // The stream keeps these two addresses and updates the fields at a flush or close, so the object
  // must stay where it is until then.
  f->writer = open_memstream(&f->buffer, &f->size);
  if (f->writer == nullptr) return nullptr;
  std::lock_guard<std::mutex> hold(lock);
  std::shared_ptr<dos_memory_file>& slot = files[folded(name)];
  // "A.EXP" created again as "a.exp" shares its key and stays "A.EXP".
  f->name = slot ? slot->name : name;  // a file replaced keeps its name, as on the host
  f->serial = ++made;
  slot = f;
  return f;
}

bool closed(dos_memory_file* f, bool writer_closed) {
  if (writer_closed) f->bytes.assign(f->buffer, f->size);
  // open_memstream leaves its buffer to the caller to free once the stream is closed.
  std::free(f->buffer);
  f->buffer = nullptr;
  f->size = 0;
  f->writer = nullptr;
  if (writer_closed) return true;
  std::lock_guard<std::mutex> hold(lock);
  auto it = files.find(folded(f->name));
  // The name may belong to a later file by now, so the entry goes only if it is still this one.
  if (it != files.end() && it->second.get() == f) files.erase(it);
  return false;
}

std::shared_ptr<dos_memory_file> find(const std::string& name) {
  std::lock_guard<std::mutex> hold(lock);
  auto it = files.find(folded(name));
  return it == files.end() ? nullptr : it->second;
}

std::string contents(dos_memory_file* f) {
  if (f->writer == nullptr) return f->bytes;
  if (std::fflush(f->writer) != 0) return std::string();
  return std::string(f->buffer, f->size);
}

bool rename(const std::string& from, const std::string& to) {
  std::lock_guard<std::mutex> hold(lock);
  auto it = files.find(folded(from));
  // A change of letter case alone is refused too, as both names fold to one key.
  if (it == files.end() || files.count(folded(to)) != 0) return false;
  std::shared_ptr<dos_memory_file> f = it->second;
  files.erase(it);
  f->name = to;
  files.emplace(folded(to), f);
  return true;
}

bool remove(const std::string& name) {
  std::lock_guard<std::mutex> hold(lock);
  return files.erase(folded(name)) != 0;
}

bool take(const std::string& name, std::string* bytes) {
  std::lock_guard<std::mutex> hold(lock);
  auto it = files.find(folded(name));
  // bytes is filled only by closed, so a file with a writer has nothing to hand over yet.
  if (it == files.end() || it->second->writer != nullptr) return false;
  *bytes = std::move(it->second->bytes);
  files.erase(it);
  return true;
}

void clear() {
  std::lock_guard<std::mutex> hold(lock);
  // A file still being written lives on through its dos_file, but can no longer be found by name.
  files.clear();
}

}  // namespace dos_memory
