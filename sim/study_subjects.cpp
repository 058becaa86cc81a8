// A study's subjects and runs: see study_subjects.hpp.
#include "sim/study_subjects.hpp"

#include <cctype>
#include <random>
#include <set>

#include "sim/program_door.hpp"

namespace sim {
namespace {

// Makes up a study's subjects from one seed and turns them into the runs its workers carry out.
// Names, ages and sexes come from a single random stream read in subject order, while each
// subject's own seed is hashed from the study seed and the index. A set of lower-case three-letter
// beginnings keeps the names distinct. The finished subjects then go to study_runs, which copies
// them into one or two runs each and picks the task from the parity of the index.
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

// The casts through unsigned char matter: std::tolower is undefined for a negative char other than
// EOF.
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
    // A rejected name draws a new syllable count too: "a" + "i" is too short, and four
    // three-letter syllables make 12 letters.
    if (name.size() < 3 || name.size() > 10) continue;
    name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    return name;
  }
}

}  // namespace

// The size n decides just where the loop stops, so a longer study begins with the same subjects.
// Adding or reordering a draw from rng changes the subjects that follow.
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
      // The counter is read as three base-26 digits: 28 gives 0, 1, 2, so "abc". It never goes
      // back, since a triple once passed stays taken.
      for (; triple.empty() || taken.count(triple); ++free_triple)
        triple = {char('a' + free_triple / 676), char('a' + free_triple / 26 % 26), char('a' + free_triple % 26)};
      // Three letters and at most seven more keep to the limit of 10.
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
    // The index fills the low half of the hashed value, so this seed does not depend on how many
    // draws the names took.
    s.seed = static_cast<uint32_t>(splitmix64(static_cast<uint64_t>(study_seed) << 32 | static_cast<uint32_t>(i)));
    s.results_file = door::results_name(s.answers.name, s.answers.run);
    out.push_back(std::move(s));
  }
  return out;
}

int study_size(int n, Design design) { return design == Design::kBetween ? 2 * n : n; }

std::vector<StudyRun> study_runs(const std::vector<StudySubject>& subjects, Design design) {
  std::vector<StudyRun> runs;
  for (size_t i = 0; i < subjects.size(); ++i) {
    const StudySubject& s = subjects[i];
    StudyRun r;
    r.subject = static_cast<int>(i);
    r.answers = s.answers;
    r.seed = s.seed;
    r.trial_seed = s.seed;
    r.results_file = s.results_file;
    const bool smaller_first = i % 2 == 0;
    if (design != Design::kWithin) {
      if (design == Design::kBetween) r.task_option = smaller_first ? "-es" : "-el";
      runs.push_back(r);
      continue;
    }
    for (int run = 1; run <= 2; ++run) {
      StudyRun t = r;
      t.answers.run = std::to_string(run);
      // Subject 1 has smaller_first false, so run 1 gets "-el" and run 2 "-es".
      t.task_option = (run == 1) == smaller_first ? "-es" : "-el";
      if (run == 2) t.trial_seed = static_cast<uint32_t>(splitmix64(uint64_t{s.seed} << 32 | 0x72756E32u));
      // The copied name was formed for run 1; without a new one both runs would claim the same
      // file.
      t.results_file = door::results_name(t.answers.name, t.answers.run);
      // A subject's two runs stay adjacent, as tally in the worker pool steps through them in
      // pairs.
      runs.push_back(t);
    }
  }
  return runs;
}

}  // namespace sim
