// bradok-sim killed with SIGKILL at random moments, over many runs of the same
// inputs. Each killed run's results file must hold whole lines only, each the line
// of the complete run's file at its place (the header, then trial lines), and an
// older file of the same name must survive intact, under its backup name once the
// new file exists. The kill moments are spread over the complete run's real
// duration (a run of the simulated subject takes a fraction of a second).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "crash/child.hpp"
#include "kit/study_manifest.hpp"

namespace crash {
namespace {

constexpr int kRuns = 50;
const char kName[] = "Tan1.exp";  // the default subject's results file
const char kBackup[] = "Tan1.exp.1";
const char kOlder[] = "\x91\xe5,Sun Apr 14 09:00:00 2024,Tanaka,21,1\r\n3710512R\r\n9200045L\r\n";

// The lines of a file, each with its CR LF; a last line without one is kept as it is.
std::vector<std::string> lines_of(const std::string& bytes) {
  std::vector<std::string> out;
  size_t pos = 0;
  while (pos < bytes.size()) {
    size_t end = bytes.find("\r\n", pos);
    size_t next = end == std::string::npos ? bytes.size() : end + 2;
    out.push_back(bytes.substr(pos, next - pos));
    pos = next;
  }
  return out;
}

Child sim_in(const std::filesystem::path& dir) {
  Child c;
  c.argv = {KIT_BRADOK_SIM};
  c.cwd = dir;
  return c;
}

TEST(SimKill, KilledRunsLeaveWholeLinesAndKeepTheOlderFile) {
  // The complete run, twice: its file, and how long a run takes here.
  std::string complete;
  int64_t duration_ns = 0;
  for (int i = 0; i < 2; ++i) {
    TempDir dir;
    write_file(dir / kName, kOlder);
    auto start = std::chrono::steady_clock::now();
    Outcome o = run(sim_in(dir.path()));
    duration_ns = std::max<int64_t>(
        duration_ns, std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start)
                         .count());
    ASSERT_TRUE(o.exited && o.status == 0) << o.describe();
    std::string bytes = read_file(dir / kName);
    if (i == 0) complete = bytes;
    ASSERT_EQ(bytes, complete) << "the same inputs give the same file";
    ASSERT_EQ(read_file(dir / kBackup), kOlder);
  }
  const std::vector<std::string> whole = lines_of(complete);
  ASSERT_GE(whole.size(), 73u);
  for (const std::string& line : whole) ASSERT_EQ(line.substr(line.size() - 2), "\r\n");

  std::mt19937_64 gen(20240415);
  std::uniform_int_distribution<int64_t> moment(0, duration_ns);
  int killed = 0, torn = 0, mismatched = 0, partial = 0, before_header = 0;
  for (int run_no = 0; run_no < kRuns; ++run_no) {
    SCOPED_TRACE("run " + std::to_string(run_no));
    TempDir dir;
    write_file(dir / kName, kOlder);
    pid_t pid = spawn(sim_in(dir.path()));
    Outcome o;
    bool ended = wait_for(pid, moment(gen), &o);
    if (!ended) {
      o = kill_now(pid);
      ++killed;
    }
    if (ended || o.exited) {
      EXPECT_TRUE(o.exited && o.status == 0) << o.describe();
    }

    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) names.insert(e.path().filename());
    for (const std::string& n : names) EXPECT_TRUE(n == kName || n == kBackup) << "unexpected file " << n;

    const bool has_new = names.count(kName) > 0 && read_file(dir / kName) != kOlder;
    if (names.count(kBackup)) {
      EXPECT_EQ(read_file(dir / kBackup), kOlder) << "the older file under its backup name";
    } else {
      EXPECT_FALSE(has_new) << "a new file without the older one kept";
      EXPECT_EQ(read_file(dir / kName), kOlder) << "the older file where it was";
    }
    if (!has_new) {
      ++before_header;
      continue;
    }
    const std::vector<std::string> got = lines_of(read_file(dir / kName));
    ASSERT_LE(got.size(), whole.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i], whole[i]) << "line " << i << (got[i].ends_with("\r\n") ? "" : " (torn)");
      torn += !got[i].ends_with("\r\n");
      mismatched += got[i] != whole[i];
    }
    if (ended) {
      EXPECT_EQ(got.size(), whole.size());
    } else if (got.size() > 1 && got.size() < whole.size()) {
      ++partial;
    }
  }
  EXPECT_EQ(torn, 0) << "lines cut by a kill";
  EXPECT_EQ(mismatched, 0) << "lines not those of the complete run";
  EXPECT_GT(killed, 0) << "no run was killed: the test saw only complete runs";
  std::printf("%d runs: %d killed, %d of them in the middle of the trial lines, %d before the new file had its header\n",
              kRuns, killed, partial, before_header);
}

// A study killed outright, its process alone (SIGKILL): its workers finish the runs in
// hand and end, taking their work folders, and hold the folder's lock until the last
// of them has. The folder then holds the manifest, saying the study is running, and
// only results files that it names.
TEST(SimKill, AStudyKilledOutrightLeavesAManifestThatNamesEveryFile) {
  namespace fs = std::filesystem;
  TempDir dir;
  const fs::path out = dir / "study";
  const pid_t pid = spawn(program_in(dir.path(), KIT_BRADOK_SIM, {"--subjects", "2000", "--jobs", "3", "--out", "study"}));
  auto has_results_file = [&] {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(out, ec))
      if (e.path().extension() == ".exp") return true;
    return false;
  };
  Outcome o;
  bool ended = false;
  while (!ended && !has_results_file()) ended = wait_for(pid, 1000000, &o);
  ASSERT_FALSE(ended) << "the study ended before it could be killed: " << o.describe();
  kill_now(pid);
  const int lock = open(out.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(lock, 0);
  ASSERT_EQ(flock(lock, LOCK_EX), 0);  // every worker has ended
  close(lock);

  kit::StudyManifest m;
  std::string why;
  ASSERT_TRUE(kit::parse_study_manifest(read_file(out / kit::kManifestName), &m, &why)) << why;
  EXPECT_EQ(m.state, kit::kStudyRunning);
  int results = 0;
  for (const auto& e : fs::directory_iterator(out)) {
    const std::string name = e.path().filename().string();
    EXPECT_EQ(name.rfind(".bradok-sim-", 0), std::string::npos) << "a work folder left: " << name;
    if (name == kit::kManifestName) continue;
    ASSERT_EQ(e.path().extension(), ".exp") << name;
    EXPECT_NE(std::find(m.files.begin(), m.files.end(), name), m.files.end()) << name << " is not in the manifest";
    const std::string bytes = read_file(e.path());
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n") << name;
    ++results;
  }
  EXPECT_GT(results, 0);
  EXPECT_LT(results, 2000);
}

}  // namespace
}  // namespace crash
