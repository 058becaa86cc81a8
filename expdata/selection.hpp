// Which trial lines the effects use: the attempts (every line, first attempts of each
// pair, or the first pass), the RT window that scores an answer correct, and an optional
// trim of each cell's correct RTs (a unit's answers in one task). Every output names the
// selection by describe().
#pragma once
#include <map>
#include <optional>
#include <string>

#include "kit/task_facts.hpp"

namespace expdata {

enum class Attempts {
  kAll,    // every line, re-presented pairs included: telvar's rule
  kFirst,  // the first line of each ordered pair
  kPass1,  // the lines of the first pass (needs the file's passes)
};
enum class Trim {
  kNone,
  kSd,   // beyond k SD of the cell's mean
  kMad,  // beyond k times the scaled MAD (1.4826 MAD) of the cell's median
};

// The subject rules a paper states: a subject (a unit) is left out of every scope when
// in any task it breaks one of them.
struct Exclusion {
  std::optional<double> min_accuracy;  // the share of selected lines scored correct below this
  bool above_chance = false;           // accuracy not above 1/2 by a one-sided binomial test at .05
  Trim rt = Trim::kNone;               // mean kept RT beyond rt_k SD (kSd) or scaled MADs (kMad)
  double rt_k = 3;                     //   of the task's units' mean (median)
  std::optional<int> min_kept;         // fewer kept correct answers than this
  bool any() const { return min_accuracy || above_chance || rt != Trim::kNone || min_kept; }
};

struct Selection {
  Attempts attempts = Attempts::kAll;
  int window_lo = facts::kMinValidRtMs;  // inclusive, ms
  int window_hi = facts::kMaxValidRtMs;
  Trim trim = Trim::kNone;
  double trim_k = 2.5;
  // A subject is the name as typed, or (true) the name, age and sex together: two people
  // of one name told apart.
  bool subject_by_age_sex = false;
  Exclusion exclude;
};

// The rules in words: "accuracy below 0.8; mean RT beyond 3 SD of the task's subjects"
// ("none" without rules).
std::string describe(const Exclusion& e);
// --exclude-accuracy P (0 < P <= 1), --exclude-rt K | sd:K | mad:K, --min-trials N.
bool parse_exclude_accuracy(const std::string& text, Exclusion* out, std::string* error);
bool parse_exclude_rt(const std::string& text, Exclusion* out, std::string* error);
bool parse_min_trials(const std::string& text, Exclusion* out, std::string* error);

const char* attempts_name(Attempts a);  // "all", "first", "pass1"
const char* trim_name(Trim t);          // "none", "sd", "mad"
// "trials all, window 100-3000 ms, trim none" / "... trim sd 2.5" (", subjects by name,
// age and sex" when they are)
std::string describe(const Selection& s);

// Parsers for the options; false with a message in *error.
bool parse_attempts(const std::string& text, Attempts* out, std::string* error);
// "LO-HI" in ms, inside the recorded valid window, LO < HI.
bool parse_window(const std::string& text, Selection* out, std::string* error);
// "none", "sd", "mad", or "sd:K" / "mad:K" with K > 0.
bool parse_trim(const std::string& text, Selection* out, std::string* error);

// The correct RTs of one cell, counted by value (RTs are whole ms inside the window, so
// the counts stay small whatever the number of trials).
using RtCounts = std::map<int, int>;

struct RtBounds {
  double lo = 0, hi = 0;  // kept when lo <= rt <= hi
};
// The trim's range for a cell; none when the trim is off or the cell cannot give one
// (fewer than 3 RTs, or no spread).
std::optional<RtBounds> trim_bounds(const RtCounts& counts, Trim trim, double k);

}  // namespace expdata
