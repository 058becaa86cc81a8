// telvar's configuration file: see config.hpp.
#include "telvar/config.hpp"

namespace {
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n'; }
}  // namespace

bool first_word(const char* line, std::string* word) {
  const char* p = line;
  while (*p != '\0' && is_blank(*p)) ++p;
  const char* start = p;
  while (*p != '\0' && !is_blank(*p)) ++p;
  word->assign(start, static_cast<size_t>(p - start));
  return p != start;
}

void apply_extension(std::string* name, const char* ext) {
  size_t n = name->size();
  if (n >= 4 && (*name)[n - 4] == '.') return;
  name->append(ext);
}

bool next_results_name(dos_file* config, std::string* name) {
  char line[kLineCapacity];
  while (dos_gets(config, line, sizeof line) > 0) {
    if (!first_word(line, name)) continue;
    apply_extension(name, ".exp");
    return true;
  }
  return false;
}
