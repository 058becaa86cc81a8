// The files of dos_memory_disk (dosfile.hpp): a process's files held in memory by name,
// letter case folded as the DOS layer looks names up. For dosfile.cpp alone; programs
// reach them through dosfile.hpp. A file stays what it was for a stream that has it
// open when it is replaced, renamed or removed, as a file on the host does.
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

struct dos_memory_file {
  std::string name;    // as it was made (or renamed)
  std::string bytes;   // what was written, once closed
  FILE* writer = nullptr;  // the stream writing it (open_memstream), until it closes
  char* buffer = nullptr;  // the writer's bytes
  size_t size = 0;
  uint64_t serial = 0;     // tells one file of a name from a later one
};

// The name with its ASCII letters in lower case: the key of names that differ only in
// letter case (dosfile.cpp's, as its lookups match them).
std::string dos_fold_case(const std::string& name);

namespace dos_memory {

// A new empty file of `name` open for writing (f->writer), in place of one of the name;
// nullptr when the stream cannot be made (errno says why).
std::shared_ptr<dos_memory_file> create(const std::string& name);
// The writer has closed (`writer_closed`: fclose succeeded): its bytes are the file's.
// A file that could not be written whole is removed. False then.
bool closed(dos_memory_file* f, bool writer_closed);
// The file of `name`, nullptr when there is none.
std::shared_ptr<dos_memory_file> find(const std::string& name);
// What the file holds now (a file open for writing: what has been handed on so far).
std::string contents(dos_memory_file* f);
// False when there is no file `from` (or one of the name `to`).
bool rename(const std::string& from, const std::string& to);
bool remove(const std::string& name);
// The bytes of the closed file `name`, which is forgotten; false when there is none
// (or it is still open).
bool take(const std::string& name, std::string* bytes);
void clear();

}  // namespace dos_memory
