// What a piece of code writes to a stdio stream, as a string: it is given an
// in-memory stream to write to.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <string>

namespace testsupport {

// Calls fn(stream) and returns what it wrote there.
template <class Fn>
std::string written_by(Fn&& fn) {
  char* buf = nullptr;
  size_t size = 0;
  std::FILE* stream = open_memstream(&buf, &size);
  if (stream == nullptr) std::abort();
  fn(stream);
  std::fclose(stream);
  std::string text(buf, size);
  std::free(buf);
  return text;
}

}  // namespace testsupport
