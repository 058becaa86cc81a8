// The report of a large simulated study: its size, how long `expdata report` takes to
// write it, and how long headless Chromium takes to open it (start, load, lay out and
// paint the first screen, then take its screenshot), beside the same for an empty page,
// which is the browser's own start. The study is simulated once by bradok-sim into
// the system's temporary directory and removed afterwards. Prints each run, then the
// median and range of the runs.
//
// Usage: report_load [RUNS [SUBJECTS]]   (default 5 and 10,000). Chromium is the one
// on PATH, or KIT_CHROMIUM.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

double seconds_of(const std::string& command) {
  auto start = std::chrono::steady_clock::now();
  int status = std::system(command.c_str());
  double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "report_load: failed: %s\n", command.c_str());
    return -1;
  }
  return s;
}

std::string chromium() {
  if (const char* set = std::getenv("KIT_CHROMIUM"); set != nullptr && *set != '\0') return set;
  return "chromium";
}

// Opens `page` in a fresh profile and takes a screenshot of its first screen.
double open_page(const fs::path& dir, const fs::path& page) {
  fs::remove_all(dir / "profile");
  std::string cmd = "'" + chromium() +
                    "' --headless --disable-gpu --disable-quic --no-first-run --disable-background-networking"
                    " --disable-component-update --disable-sync --user-data-dir='" +
                    (dir / "profile").string() + "'" + (geteuid() == 0 ? " --no-sandbox" : "") +
                    " --window-size=1280,1000 --screenshot='" + (dir / "shot.png").string() + "' 'file://" +
                    page.string() + "' >/dev/null 2>&1";
  return seconds_of(cmd);
}

void print_spread(const char* what, std::vector<double> v) {
  std::sort(v.begin(), v.end());
  std::printf("%-34s median %.2f s, range %.2f-%.2f s (%zu runs)\n", what, v[v.size() / 2], v.front(), v.back(),
              v.size());
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 5;
  const int subjects = argc > 2 ? std::atoi(argv[2]) : 10000;
  if (runs < 1 || subjects < 1) {
    std::fprintf(stderr, "usage: report_load [RUNS [SUBJECTS]]\n");
    return 2;
  }
  const fs::path dir = fs::temp_directory_path() / ("report_load_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string study = (dir / "study").string();
  if (seconds_of("'" BRADOK_SIM_EXE "' --subjects " + std::to_string(subjects) + " --jobs 6 --seed 1 --out '" + study +
                 "' >/dev/null 2>&1") < 0) {
    return 1;
  }
  const fs::path page = dir / "report.html", empty = dir / "empty.html";
  std::ofstream(empty) << "<!DOCTYPE html><title>empty</title>\n";
  std::vector<double> write, open, base;
  for (int i = 0; i < runs; ++i) {
    double w = seconds_of("cd '" + study + "' && '" EXPDATA_EXE "' report telvar.cfg -o '" + page.string() + "'");
    double o = open_page(dir, page), b = open_page(dir, empty);
    if (w < 0 || o < 0 || b < 0) return 1;
    write.push_back(w), open.push_back(o), base.push_back(b);
    std::printf("run %d: report written in %.2f s, opened in %.2f s (an empty page %.2f s)\n", i + 1, w, o, b);
  }
  std::printf("%d subjects: report %.1f MB\n", subjects, fs::file_size(page) / 1e6);
  print_spread("expdata report writes it", write);
  print_spread("chromium opens it (screenshot)", open);
  print_spread("chromium opens an empty page", base);
  fs::remove_all(dir);
  return 0;
}
