#include "kit/data_file.hpp"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "kit/version.hpp"

#ifndef KIT_DATA_DIR
#define KIT_DATA_DIR ""
#endif
#ifndef KIT_BUILD_DIR
#define KIT_BUILD_DIR ""
#endif

static bool is_file(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The running executable's directory, symbolic links resolved; "" if unknown.
static std::string executable_dir() {
  char exe[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return "";
  exe[n] = '\0';
  char* slash = strrchr(exe, '/');
  if (slash == nullptr) return "";
  *slash = '\0';
  return exe;
}

// True when `dir` lies inside the build tree the program was built in.
static bool inside_build_tree(const std::string& dir) {
  char build[PATH_MAX];
  if (KIT_BUILD_DIR[0] == '\0' || realpath(KIT_BUILD_DIR, build) == nullptr) return false;
  size_t n = strlen(build);
  return dir.compare(0, n, build) == 0 && (dir.size() == n || dir[n] == '/');
}

namespace kit {

std::string data_file(const char* file_name) { return data_file_near(executable_dir(), file_name); }

std::string data_file_near(const std::string& exe_dir, const char* file_name) {
  if (!exe_dir.empty()) {
    std::string installed = exe_dir + "/../share/" + kit::kName + "/" + file_name;
    if (is_file(installed)) return installed;
  }
  // An installed copy never reads the source tree, even when it is still there.
  if (KIT_DATA_DIR[0] != '\0' && inside_build_tree(exe_dir)) {
    std::string built = std::string(KIT_DATA_DIR) + "/" + file_name;
    if (is_file(built)) return built;
  }
  return "";
}

}  // namespace kit
