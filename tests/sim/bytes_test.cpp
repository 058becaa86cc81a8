// The bytes bradok-sim writes, pinned over a table of options and seeds: a change
// to the machine, the headless host or the subject that moves one response by a
// millisecond, one key, one date or one snapshot's moment shows here. A study's files are the same whatever
// the number of workers. The digests were taken from the files as the kit wrote them
// before the machine learned to let idle ticks pass without asking the host.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "sim/sim_cli.hpp"
#include "sim/simulation.hpp"
#include "sim/study.hpp"
#include "support/scratch.hpp"

namespace {

namespace fs = std::filesystem;

// FNV-1a, 64 bits: the same value on every platform.
uint64_t fnv1a(const std::string& bytes, uint64_t h = 14695981039346656037ull) {
  for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
  return h;
}

// Every file under `dir` (results files, telvar.cfg, snapshots) but the manifest,
// which holds the date: each by its path from `dir` and its bytes, in path order.
uint64_t digest_of(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    const std::string n = fs::relative(e.path(), dir).string();
    if (e.is_regular_file() && n != "simulation.json") names.push_back(n);
  }
  std::sort(names.begin(), names.end());
  uint64_t h = fnv1a("");
  for (const std::string& n : names) h = fnv1a(testsupport::read_file(dir / n), fnv1a(n + '\0', h));
  return h;
}

struct Case {
  std::vector<std::string> args;
  uint64_t digest;
};

const Case kCases[] = {
    {{}, 0x95fc2a720f2c57fcull},
    {{"--seed", "2", "-es"}, 0xb643eea731c62f8aull},
    {{"--seed", "3", "-len", "--name", "Abe", "--age", "30", "--sex", "0", "--run", "2"}, 0x7ba35e48c4ce5520ull},
    {{"--seed", "4", "--error-rate", "0.2", "--too-fast", "0.1", "--too-slow", "0.1", "--other-keys", "0.1"}, 0x25c7f96dff43093cull},
    {{"--seed", "5", "--rt-mean", "400", "--rt-sd", "20", "--rt-tau", "10", "--distance-effect", "50",
      "--size-effect", "10", "--snarc", "-8", "--congruity", "15", "--hand-effect", "12"},
     0x3575dfbb6435c83ull},
    {{"--seed", "6", "--rt-mean", "2500", "--rt-tau", "400", "-es"}, 0xcbe6c0653895649eull},
    {{"--seed", "7", "--start", "1999-12-31 23:59:50"}, 0x217614c40234ee19ull},
    {{"--seed", "8", "--subject-sd-rt", "80", "--subject-sd-distance", "10", "--subject-sd-snarc", "4",
      "--subject-sd-hand", "9"},
     0x224e13e8f54e9cb9ull},
    {{"--seed", "4000000000", "--rt-mean", "150", "--rt-sd", "5", "--rt-tau", "1"}, 0x6bcdc4442e9cb61bull},
    {{"--seed", "11", "-len", "--snapshots", "@/snap", "--snapshot-trial", "9"}, 0x9cfedb8755682be2ull},
    {{"--subjects", "6", "--design", "within", "--seed", "9", "--snarc", "-5", "--subject-sd-snarc", "3"}, 0xccf47da3df91622dull},
    {{"--subjects", "5", "-es", "--seed", "10", "--congruity", "20", "--error-rate", "0.1"}, 0x23afd9db09700432ull},
};

class SimulatedBytes : public ::testing::TestWithParam<Case> {};

// A study's digest, run with `jobs` workers.
uint64_t run_case(const Case& k, int jobs, std::string* why) {
  testsupport::ScratchDir scratch;
  std::vector<std::string> args = {"bradok-sim"};
  for (const std::string& a : k.args)  // @: the folder the files go to
    args.push_back(a.starts_with("@") ? (scratch.path() / "out").string() + a.substr(1) : a);
  args.push_back("--out");
  args.push_back((scratch.path() / "out").string());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  sim::SimConfig c;
  if (sim::parse_sim_args(static_cast<int>(args.size()), argv.data(), &c, why) != sim::ParseResult::kRun) return 0;
  if (c.subjects > 0) {
    c.jobs = jobs;
    const sim::StudyOutcome o = sim::run_study(c, nullptr);
    if (o.status != 0) *why = o.error;
  } else {
    sim::SimOutcome o;
    if (!sim::run_single(c, &o, why)) return 0;
    if (o.status != 0) *why = "status " + std::to_string(o.status);
  }
  return digest_of(scratch.path() / "out");
}

TEST_P(SimulatedBytes, AreTheKitsOwn) {
  const Case& k = GetParam();
  const std::vector<int> jobs = k.args.size() > 1 && k.args[0] == "--subjects" ? std::vector<int>{1, 3}
                                                                              : std::vector<int>{1};
  for (int j : jobs) {
    std::string why;
    const uint64_t got = run_case(k, j, &why);
    EXPECT_EQ(why, "");
    EXPECT_EQ(got, k.digest) << "jobs " << j << ": 0x" << std::hex << got;
  }
}

INSTANTIATE_TEST_SUITE_P(Table, SimulatedBytes, ::testing::ValuesIn(kCases));

}  // namespace
