/*
 * Turns the text of the selection options into the fields of a Selection or its Exclusion,
 * describes those settings in words, and computes the RT bounds of a trim. The parsers share one
 * contract: on success they set their fields and return true; on bad text they write a message to
 * *error, return false and leave *out as it was. The names of the enum values serve both
 * directions, since the parsers compare the text with the same words that the descriptions print.
 * The bounds come from counted times, so their cost follows the number of distinct values.
 */
#include "expdata/selection.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "kit/options.hpp"

namespace expdata {

// parse_attempts accepts exactly these words, so changing one changes the command line as well as
// the descriptions.
const char* attempts_name(Attempts a) {
  switch (a) {
    case Attempts::kAll: return "all";
    case Attempts::kFirst: return "first";
    case Attempts::kPass1: return "pass1";
  }
  return "all";
}

const char* trim_name(Trim t) {
  switch (t) {
    case Trim::kNone: return "none";
    case Trim::kSd: return "sd";
    case Trim::kMad: return "mad";
  }
  return "none";
}

// Gives, for example, "trials all, window 300-2000 ms, trim sd 2.5". K appears only with a trim,
// and the last two parts only when they are set, so that an unused setting is not reported.
std::string describe(const Selection& s) {
  char buf[128];
  std::snprintf(buf, sizeof buf, "trials %s, window %d-%d ms, trim %s", attempts_name(s.attempts), s.window_lo,
                s.window_hi, trim_name(s.trim));
  std::string r = buf;
  if (s.trim != Trim::kNone) {
    std::snprintf(buf, sizeof buf, " %g", s.trim_k);
    r += buf;
  }
  if (s.subject_by_age_sex) r += ", subjects by name, age and sex";
  if (s.exclude.any()) r += ", excluding " + describe(s.exclude);
  return r;
}

std::string describe(const Exclusion& e) {
  std::string r;
  char buf[96];
  // Parts are joined by semicolons because describe(Selection) puts this text into a list
  // separated by commas.
  auto add = [&r](const std::string& part) { r += (r.empty() ? "" : "; ") + part; };
  if (e.min_accuracy) {
    std::snprintf(buf, sizeof buf, "accuracy below %g", *e.min_accuracy);
    add(buf);
  }
  if (e.above_chance) add("accuracy not above chance (one-sided binomial test, p >= .05)");
  if (e.rt != Trim::kNone) {
    std::snprintf(buf, sizeof buf, "mean RT beyond %g %s of the task's units", e.rt_k,
                  e.rt == Trim::kSd ? "SD" : "scaled MADs");
    add(buf);
  }
  if (e.min_kept) add("fewer than " + std::to_string(*e.min_kept) + " kept answers");
  return r.empty() ? "none" : r;
}

bool parse_exclude_accuracy(const std::string& text, Exclusion* out, std::string* error) {
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  // The end check refuses trailing text such as "0.7x". The range is tested in the negated form so
  // that "nan", which strtod accepts, fails too.
  if (text.empty() || end == nullptr || *end != '\0' || !(v > 0 && v <= 1)) {
    *error = kit::bad_option_value("--exclude-accuracy", "a share above 0 and at most 1", text);
    return false;
  }
  out->min_accuracy = v;
  return true;
}

bool parse_exclude_rt(const std::string& text, Exclusion* out, std::string* error) {
  Selection scratch;
  // The same forms as --trim: K alone is SD.
  const bool bare = !text.empty() && text.find(':') == std::string::npos && text != "sd" && text != "mad";
  // Lets parse_trim do the checking, on a scratch Selection so that the real trim is not touched.
  // "2" is read as "sd:2"; "none" becomes "sd:none" and fails, as its K is not a number.
  if (!parse_trim(bare ? "sd:" + text : text, &scratch, error) || scratch.trim == Trim::kNone) {
    *error = kit::bad_option_value("--exclude-rt", "K, sd:K or mad:K (K > 0)", text);
    return false;
  }
  out->rt = scratch.trim;
  // A name without K means 3 here, not the 2.5 that parse_trim fills in: "mad" gives 3, "mad:2.5"
  // and a bare "2.5" give 2.5.
  out->rt_k = text.find(':') == std::string::npos && !bare ? 3 : scratch.trim_k;
  return true;
}

bool parse_min_trials(const std::string& text, Exclusion* out, std::string* error) {
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  // The upper limit makes the cast to int below lossless, and also catches numbers too long for
  // strtol, which returns the largest long for them.
  if (text.empty() || end == nullptr || *end != '\0' || v < 1 || v > 1000000) {
    *error = kit::bad_option_value("--min-trials", "a whole number from 1", text);
    return false;
  }
  out->min_kept = static_cast<int>(v);
  return true;
}

bool parse_attempts(const std::string& text, Attempts* out, std::string* error) {
  for (Attempts a : {Attempts::kAll, Attempts::kFirst, Attempts::kPass1}) {
    if (text == attempts_name(a)) {
      *out = a;
      return true;
    }
  }
  *error = kit::bad_option_value("--trials", "all, first or pass1", text);
  return false;
}

namespace {

bool whole_number(const std::string& s, int* out) {
  // At most six digits, so atoi cannot overflow. Signs and spaces are refused below, which strtol
  // would let through.
  if (s.empty() || s.size() > 6) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  *out = std::atoi(s.c_str());
  return true;
}

}  // namespace

bool parse_window(const std::string& text, Selection* out, std::string* error) {
  size_t dash = text.find('-');
  int lo = 0, hi = 0;
  // Splits at the first dash, so "-200-900" has an empty LO and "200-900-" a HI with a dash in it;
  // whole_number refuses both.
  if (dash == std::string::npos || !whole_number(text.substr(0, dash), &lo) ||
      !whole_number(text.substr(dash + 1), &hi) || lo >= hi || lo < facts::kMinValidRtMs ||
      hi > facts::kMaxValidRtMs) {
    *error = kit::bad_option_value("--window",
                                    "LO-HI in ms with " + std::to_string(facts::kMinValidRtMs) + " <= LO < HI <= " +
                                        std::to_string(facts::kMaxValidRtMs),
                                    text);
    return false;
  }
  out->window_lo = lo;
  out->window_hi = hi;
  return true;
}

bool parse_trim(const std::string& text, Selection* out, std::string* error) {
  std::string name = text, k;
  size_t colon = text.find(':');
  if (colon != std::string::npos) {
    name = text.substr(0, colon);
    k = text.substr(colon + 1);
  }
  Trim t = Trim::kNone;
  bool known = false;
  for (Trim x : {Trim::kNone, Trim::kSd, Trim::kMad}) {
    if (name == trim_name(x)) {
      t = x;
      known = true;
    }
  }
  // The K of a plain "sd" or "mad".
  double kv = 2.5;
  bool k_ok = true;
  if (colon != std::string::npos) {
    char* end = nullptr;
    kv = std::strtod(k.c_str(), &end);
    // An explicit K must be a finite number above 0, which rules out "sd:", "sd:inf" and "sd:nan".
    // "none:2" is refused as well, since no trim has no K.
    k_ok = !k.empty() && end != nullptr && *end == '\0' && std::isfinite(kv) && kv > 0 && t != Trim::kNone;
  }
  if (!known || !k_ok) {
    *error = kit::bad_option_value("--trim", "none, sd, mad, sd:K or mad:K (K > 0)", text);
    return false;
  }
  out->trim = t;
  out->trim_k = kv;
  return true;
}

namespace {

// The value at 0-based rank r of the counted values.
double at_rank(const std::vector<std::pair<double, int>>& v, long r) {
  long seen = 0;
  for (const auto& [x, n] : v) {
    seen += n;
    if (r < seen) return x;
  }
  return v.back().first;
}

// Expects values in ascending order and n as the sum of their counts, at least 1. For odd n both
// ranks are the same and the middle value comes back unchanged.
double median_of(const std::vector<std::pair<double, int>>& sorted, long n) {
  return (at_rank(sorted, (n - 1) / 2) + at_rank(sorted, n / 2)) / 2;
}

}  // namespace

std::optional<RtBounds> trim_bounds(const RtCounts& counts, Trim trim, double k) {
  if (trim == Trim::kNone) return std::nullopt;
  long n = 0;
  double sum = 0;
  for (const auto& [rt, c] : counts) {
    n += c;
    sum += static_cast<double>(rt) * c;
  }
  // Fewer than three answers give no bounds, which also keeps n - 1 and the medians below well
  // defined.
  if (n < 3) return std::nullopt;
  if (trim == Trim::kSd) {
    double mean = sum / n, ss = 0;
    for (const auto& [rt, c] : counts) ss += (rt - mean) * (rt - mean) * c;
    // The sample SD, with n - 1. For 400, 500 and 600 ms it is 100, so k = 2 gives bounds of 300
    // and 700.
    double sd = std::sqrt(ss / (n - 1));
    if (sd == 0) return std::nullopt;
    return RtBounds{mean - k * sd, mean + k * sd};
  }
  std::vector<std::pair<double, int>> sorted(counts.begin(), counts.end());
  double median = median_of(sorted, n);
  std::vector<std::pair<double, int>> dev;
  for (const auto& [rt, c] : counts) dev.push_back({std::fabs(rt - median), c});
  // Deviations do not come in order: 400, 500 and 600 around 500 give 100, 0, 100. Equal ones from
  // both sides stay separate entries, which at_rank adds up.
  std::sort(dev.begin(), dev.end());
  // The factor 1.4826 makes the MAD comparable to an SD for normally distributed times, so K means
  // about the same in both trims.
  double mad = 1.4826 * median_of(dev, n);
  // Happens when most times equal the median, as in 400, 500, 500, 500, 900. Bounds of zero width
  // would leave room for nothing but 500, so none are given.
  if (mad == 0) return std::nullopt;
  return RtBounds{median - k * mad, median + k * mad};
}

}  // namespace expdata
