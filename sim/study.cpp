#include "sim/study.hpp"

#include <fcntl.h>
#include <limits.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <random>
#include <set>
#include <unordered_map>

#include "bradok/experiment/experiment.hpp"
#include "dos/dosfile.hpp"
#include "kit/exit_status.hpp"
#include "pc98/sjis.hpp"

namespace sim {
namespace {

namespace fs = std::filesystem;

uint64_t splitmix64(uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// Kana as they are romanised in names (Hepburn).
constexpr const char* kSyllables[] = {
    "a",  "i",  "u",   "e",  "o",  "ka", "ki", "ku", "ke", "ko", "sa", "shi", "su", "se", "so", "ta",
    "chi", "tsu", "te", "to", "na", "ni", "nu", "ne", "no", "ha", "hi", "fu", "he", "ho", "ma", "mi",
    "mu", "me", "mo", "ya", "yu", "yo", "ra", "ri", "ru", "re", "ro", "wa", "ga", "gi", "gu", "ge",
    "go", "za", "ji", "zu", "ze", "zo", "da", "de", "do", "ba", "bi", "bu", "be", "bo", "n"};
constexpr int kSyllableCount = sizeof kSyllables / sizeof kSyllables[0];

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string prefix_key(const std::string& name) { return lower(name.substr(0, 3)); }

// 2 to 4 syllables, no "n" first, at most 10 letters, at least 3.
std::string made_name(std::mt19937& rng) {
  std::uniform_int_distribution<int> syllable(0, kSyllableCount - 1), count(2, 4);
  for (;;) {
    std::string name;
    const int n = count(rng);
    for (int k = 0; k < n; ++k) {
      int s = syllable(rng);
      while (k == 0 && kSyllables[s][0] == 'n' && kSyllables[s][1] == '\0') s = syllable(rng);
      name += kSyllables[s];
    }
    if (name.size() < 3 || name.size() > 10) continue;
    name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    return name;
  }
}

// How a worker's subject ended, as it reports it to the study.
struct Report {
  int32_t index;
  int32_t kind;  // 0 complete, 1 bradok's status not 0, 2 the file not on the disk whole
  int32_t status;
  int32_t trial_lines;
  int32_t error_lines;
  double mean_correct_rt;
  char said[160];  // what bradok printed on the host, the first line of it
};

static_assert(sizeof(Report) <= PIPE_BUF, "a report reaches the pipe in one piece");

// A worker's exit statuses.
constexpr int kWorkerNoDirectory = 3, kWorkerNoReport = 4, kWorkerNotSynced = 5;

// Shared by the study and its workers, followed in the same mapping by in_hand.
struct Shared {
  std::atomic<int> next;   // the next subject to start
  std::atomic<int> stop;   // a subject failed: start no more
  int* in_hand;            // by worker, the subject it runs (-1 none)
};

// bradok's options for a worker whose directory is `dir`: a pattern file that bradok
// would find from the caller's directory is named by its path from `dir`.
bool study_bradok_args(const SimConfig& c, std::vector<std::string>* out, std::string* error) {
  *out = c.bradok_args;
  std::error_code ec;
  if (fs::equivalent(c.out_dir, ".", ec)) return true;
  std::vector<std::string> args = {"bradok"};
  args.insert(args.end(), c.bradok_args.begin(), c.bradok_args.end());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  experiment_reset();
  const bool parsed = parse_options(static_cast<int>(args.size()), argv.data()) == 0;
  const std::string name = pattern_file_name;
  experiment_reset();
  if (!parsed) return true;  // each run shows bradok's usage
  const std::string path = dos_resolve(name.c_str());
  if (!fs::is_regular_file(path, ec)) return true;  // bradok's own lookup, or its message
  std::string from_dir = fs::relative(fs::absolute(path), fs::absolute(c.out_dir), ec).string();
  if (ec || from_dir.empty() || from_dir.size() > sizeof pattern_file_name - 1)
    from_dir = fs::absolute(path).lexically_normal().string();
  if (from_dir.size() > sizeof pattern_file_name - 1) {
    *error = "the pattern file " + path + " has no name of at most " +
             std::to_string(sizeof pattern_file_name - 1) + " characters from " + c.out_dir +
             ": put it nearer";
    return false;
  }
  out->erase(std::remove_if(out->begin(), out->end(),
                            [](const std::string& a) { return a.size() >= 2 && a[0] == '-' && (a[1] == 'p' || a[1] == 'P'); }),
             out->end());
  out->push_back("-p" + from_dir);
  return true;
}

// Whether `dir` holds a file whose name is one of the subjects' results files (or its
// backup, NAME.n) in another letter case: bradok would find it and move it aside, so
// the workers need the case-insensitive lookup. Without one, every name a worker
// looks up is as written, and its lookups never read the growing folder.
bool case_variants_in(const std::string& dir, const std::vector<StudySubject>& subjects) {
  std::unordered_map<std::string, const std::string*> by_folded;
  for (const StudySubject& s : subjects) by_folded.emplace(lower(s.results_file), &s.results_file);
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(dir, ec)) {
    const std::string name = e.path().filename().string();
    const std::string folded = lower(name);
    const size_t second_dot = folded.find('.', folded.find('.') + 1);  // NAME.exp.n
    const auto it = by_folded.find(folded.substr(0, second_dot));
    if (it != by_folded.end() && name.compare(0, it->second->size(), *it->second) != 0) return true;
  }
  return ec.value() != 0;
}

[[noreturn]] void worker(int w, Shared* shared, int report_fd, const SimConfig& base,
                         const std::vector<StudySubject>& subjects, const std::vector<std::string>& args,
                         bool exact_names) {
  // What bradok prints on the host (its usage, the pattern-file message) would come
  // once a subject: it is kept aside, and told with the failure.
  const int said = memfd_create("bradok-stdout", 0);
  if (said >= 0) dup2(said, STDOUT_FILENO);
  if (chdir(base.out_dir.c_str()) != 0) _exit(kWorkerNoDirectory);
  dos_set_deferred_commits(true);
  if (exact_names) dos_set_case_lookup(false);
  const int n = static_cast<int>(subjects.size());
  for (;;) {
    if (shared->stop.load()) break;
    const int i = shared->next.fetch_add(1);
    if (i >= n) break;
    shared->in_hand[w] = i;
    SimConfig c = base;
    c.subjects = 0;
    c.bradok_args = args;
    c.answers = subjects[i].answers;
    c.seed = subjects[i].seed;
    c.snapshot_dir.clear();
    const int failures = dos_close_failures();
    if (said >= 0 && ftruncate(said, 0) == 0) lseek(said, 0, SEEK_SET);
    const SimOutcome o = run_simulation(c);
    std::fflush(stdout);
    Report r{i, 0, o.status, o.trial_lines, o.error_lines, o.mean_correct_rt, {}};
    if (said >= 0) {
      const ssize_t got = pread(said, r.said, sizeof r.said - 1, 0);
      r.said[got > 0 ? got : 0] = '\0';
      const size_t start = std::strspn(r.said, "\r\n");  // its first line with something on it
      std::memmove(r.said, r.said + start, std::strlen(r.said + start) + 1);
      r.said[std::strcspn(r.said, "\r\n")] = '\0';
    }
    if (o.status != 0) r.kind = 1;
    else if (dos_close_failures() != failures || !o.header_read || o.results_file != subjects[i].results_file)
      r.kind = 2;
    if (r.kind != 0) {
      std::error_code ignored;  // what is left of this subject's file goes
      if (o.status != kit::kExitFileFailed) fs::remove(subjects[i].results_file, ignored);
      shared->stop.store(1);
    }
    if (write(report_fd, &r, sizeof r) != sizeof r) _exit(kWorkerNoReport);
    shared->in_hand[w] = -1;
  }
  // This worker's files, all closed, go on the disk before it says it is done.
  const int dir = open(".", O_RDONLY | O_DIRECTORY);
  if (dir < 0 || syncfs(dir) != 0) _exit(kWorkerNotSynced);
  _exit(0);
}

void show_progress(FILE* to, int done, int n, double seconds) {
  const int width = 30;
  const int filled = n > 0 ? width * done / n : width;
  const double rate = seconds > 0 ? done / seconds : 0;
  char left[32] = "";
  if (rate > 0 && done < n) std::snprintf(left, sizeof left, ", %.0f s left", std::ceil((n - done) / rate));
  std::fprintf(to, "\r[%.*s%.*s] %d/%d subjects, %.0f/s%s   ", filled, "##############################",
               width - filled, "..............................", done, n, rate, left);
  std::fflush(to);
}

bool write_config(const std::string& dir, const std::vector<StudySubject>& subjects) {
  const std::string path = (fs::path(dir) / "telvar.cfg").string();
  dos_file* f = dos_create(path.c_str());
  if (f == nullptr) return false;
  bool ok = dos_write(f, ".\n", 2);
  for (const StudySubject& s : subjects) {
    const std::string line = s.results_file + "\n";
    ok = dos_write(f, line.data(), line.size()) && ok;
  }
  ok = dos_commit(f) && ok;
  dos_close(f);
  return ok;
}

std::string who(const StudySubject& s, int i) {
  return "subject " + std::to_string(i + 1) + " " + s.answers.name + " (" + s.results_file + ")";
}

}  // namespace

std::vector<StudySubject> study_subjects(uint32_t study_seed, int n) {
  std::vector<StudySubject> out;
  out.reserve(n);
  std::seed_seq seq{study_seed, 0x6E616D65u};
  std::mt19937 rng(seq);
  std::set<std::string> taken = {"com", "lpt"};
  int free_triple = 0;  // where the search for an unused letter triple goes on
  for (int i = 0; i < n; ++i) {
    StudySubject s;
    std::string name;
    for (int tries = 0; tries < 64 && name.empty(); ++tries) {
      std::string candidate = made_name(rng);
      if (!taken.count(prefix_key(candidate))) name = candidate;
    }
    if (name.empty()) {
      // The made names' beginnings are used up: an unused triple, a made name after it.
      std::string triple;
      for (; triple.empty() || taken.count(triple); ++free_triple)
        triple = {char('a' + free_triple / 676), char('a' + free_triple / 26 % 26), char('a' + free_triple % 26)};
      name = lower(triple + made_name(rng).substr(0, 7));
      name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    }
    taken.insert(prefix_key(name));
    s.answers.name = name;
    // Mostly students, some older; women and men about equally, a few other.
    const double u = std::uniform_real_distribution<double>(0, 1)(rng);
    const int age = u < 0.85 ? std::uniform_int_distribution<int>(18, 26)(rng)
                             : std::uniform_int_distribution<int>(27, 65)(rng);
    const double v = std::uniform_real_distribution<double>(0, 1)(rng);
    s.answers.age = std::to_string(age);
    s.answers.sex = v < 0.49 ? "0" : v < 0.98 ? "1" : "2";
    s.answers.run = '1';  // a char: GCC 12 warns falsely (-Wrestrict) on a one-character literal here
    s.seed = static_cast<uint32_t>(splitmix64(static_cast<uint64_t>(study_seed) << 32 | static_cast<uint32_t>(i)));
    char file[16];
    form_results_name(s.answers.name.c_str(), s.answers.run.c_str(), file, sizeof file);
    s.results_file = file;
    out.push_back(std::move(s));
  }
  return out;
}

StudyOutcome run_study(const SimConfig& config, FILE* progress) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point began = Clock::now();
  StudyOutcome out;
  const int n = config.subjects;
  std::error_code ec;
  fs::create_directories(config.out_dir, ec);
  if (!fs::is_directory(config.out_dir, ec)) {
    out.status = kit::kExitStudyNotStarted;
    out.error = "cannot make the directory " + config.out_dir;
    return out;
  }
  std::vector<std::string> args;
  if (!study_bradok_args(config, &args, &out.error)) {
    out.status = kit::kExitStudyNotStarted;
    return out;
  }
  const std::vector<StudySubject> subjects = study_subjects(config.seed, n);
  const bool exact_names = !case_variants_in(config.out_dir, subjects);
  long cores = sysconf(_SC_NPROCESSORS_ONLN);
  const int jobs = std::min(n, config.jobs > 0 ? config.jobs : static_cast<int>(std::max(1L, cores)));

  const size_t shared_size = sizeof(Shared) + sizeof(int) * static_cast<size_t>(jobs);
  void* mem = mmap(nullptr, shared_size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  int fds[2];
  if (mem == MAP_FAILED || pipe(fds) != 0) {
    out.status = kit::kExitStudyNotStarted;
    out.error = std::string("cannot set up the workers: ") + std::strerror(errno);
    if (mem != MAP_FAILED) munmap(mem, shared_size);
    return out;
  }
  Shared* shared = new (mem) Shared;
  shared->in_hand = reinterpret_cast<int*>(static_cast<char*>(mem) + sizeof(Shared));
  shared->next.store(0);
  shared->stop.store(0);
  for (int w = 0; w < jobs; ++w) shared->in_hand[w] = -1;

  // The text screen's Shift-JIS table is built once here, for every worker.
  pc98::sjis_to_unicode(0x8140);
  std::fflush(stdout);
  std::fflush(stderr);
  std::vector<pid_t> workers;
  for (int w = 0; w < jobs; ++w) {
    const pid_t pid = fork();
    if (pid == 0) {
      close(fds[0]);
      worker(w, shared, fds[1], config, subjects, args, exact_names);
    }
    if (pid < 0) {
      shared->stop.store(1);
      out.error = std::string("cannot start a worker: ") + std::strerror(errno);
      break;
    }
    workers.push_back(pid);
  }
  close(fds[1]);

  std::vector<bool> reported(n, false);
  double rt_sum = 0;
  Clock::time_point shown = began;
  Report r;
  for (;;) {
    const ssize_t got = read(fds[0], &r, sizeof r);
    if (got < 0 && errno == EINTR) continue;
    if (got != sizeof r) break;
    reported[r.index] = true;
    if (r.kind == 0) {
      ++out.subjects_done;
      out.trial_lines += r.trial_lines;
      out.error_lines += r.error_lines;
      rt_sum += r.mean_correct_rt;
    } else if (out.error.empty()) {
      out.error = who(subjects[r.index], r.index) +
                  (r.kind == 1 ? ": bradok ended with status " + std::to_string(r.status)
                               : std::string(": its results file could not be written whole"));
      if (r.said[0] != '\0') out.error += " (" + std::string(r.said) + ")";
    }
    const Clock::time_point now = Clock::now();
    if (progress != nullptr && (now - shown > std::chrono::milliseconds(100) || out.subjects_done == n)) {
      shown = now;
      show_progress(progress, out.subjects_done, n, std::chrono::duration<double>(now - began).count());
    }
  }
  close(fds[0]);
  for (size_t w = 0; w < workers.size(); ++w) {
    int wstatus = 0;
    while (waitpid(workers[w], &wstatus, 0) < 0 && errno == EINTR) {}
    const bool clean = WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0;
    const int i = shared->in_hand[w];
    if (!clean && out.error.empty()) {
      const int code = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 0;
      const std::string how = WIFSIGNALED(wstatus) ? "signal " + std::to_string(WTERMSIG(wstatus))
                              : code == kWorkerNoDirectory ? "no way into " + config.out_dir
                              : code == kWorkerNotSynced   ? "its files not put on the disk (syncfs failed)"
                                                           : "status " + std::to_string(code);
      out.error = (i >= 0 && !reported[i] ? who(subjects[i], i) + ": its worker ended with " : "a worker ended with ") + how;
    }
  }
  munmap(mem, shared_size);
  if (progress != nullptr) std::fputc('\n', progress);

  if (out.subjects_done > 0) out.mean_correct_rt = rt_sum / out.subjects_done;
  if (out.error.empty() && out.subjects_done != n) out.error = "not every subject ran";
  if (out.error.empty() && !write_config(config.out_dir, subjects))
    out.error = "cannot write " + (fs::path(config.out_dir) / "telvar.cfg").string();
  if (!out.error.empty()) out.status = kit::kExitStudyFailed;
  out.seconds = std::chrono::duration<double>(Clock::now() - began).count();
  return out;
}

}  // namespace sim
