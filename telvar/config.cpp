// telvar's configuration file: see config.hpp.
#include "telvar/config.hpp"

#include "kit/exit_status.hpp"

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
  if (!dos_has_extension(name->c_str(), name->size())) name->append(ext);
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

int16_t open_file_list(const char* arg, file_list* list, std::string* config_name) {
  *config_name = kDefaultConfig;
  if (arg != nullptr) {
    *config_name = arg;
    apply_extension(config_name, ".cfg");
  }
  list->config = dos_open_read(config_name->c_str());
  if (list->config == nullptr) return kit::kExitNoConfig;

  // A file that opens but cannot be read is taken as one that cannot be opened: what
  // it holds is not known, and a report without it would pass for the whole study.
  char line[kLineCapacity];
  if (dos_gets(list->config, line, sizeof line) == 0 || !first_word(line, &list->directory)) {
    int16_t status = dos_read_failed(list->config) ? kit::kExitNoConfig : kit::kExitNoDirectory;
    dos_close(list->config);
    list->config = nullptr;
    return status;
  }
  if (list->directory.back() != '\\') list->directory += '\\';
  return 0;
}

bool next_results_path(file_list* list, std::string* name, std::string* path) {
  if (!next_results_name(list->config, name)) return false;
  *path = list->directory + *name;
  return true;
}

bool close_file_list(file_list* list) {
  bool whole = !dos_read_failed(list->config);
  dos_close(list->config);
  list->config = nullptr;
  return whole;
}
