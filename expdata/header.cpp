// A results file's header and name, decoded: see header.hpp.
#include "expdata/header.hpp"

#include <iconv.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "results/results.hpp"

namespace expdata {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The value of the decimal digits s[at, at + n), or -1 when one is not a digit.
int number(std::string_view s, size_t at, size_t n) {
  int v = 0;
  for (size_t i = at; i < at + n; ++i) {
    if (!is_digit(s[i])) return -1;
    v = v * 10 + (s[i] - '0');
  }
  return v;
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

Header decode_header(std::string_view line) {
  Header h;
  size_t c1 = line.find(',');
  std::string_view task = line.substr(0, c1);  // the whole line when it has no comma
  if (task == results::kTaskSmaller) h.task = facts::Task::kSmaller;
  if (task == results::kTaskLarger) h.task = facts::Task::kLarger;
  if (c1 == std::string_view::npos) return h;
  std::string_view rest = line.substr(c1 + 1);
  size_t c2 = rest.find(',');
  h.date = iso_date(rest.substr(0, c2));
  if (c2 == std::string_view::npos) return h;
  rest = rest.substr(c2 + 1);
  // name,age,sex: age and sex are the last two fields.
  size_t c4 = rest.rfind(',');
  size_t c3 = c4 == std::string_view::npos || c4 == 0 ? std::string_view::npos : rest.rfind(',', c4 - 1);
  if (c4 == std::string_view::npos) {
    h.name_sjis = rest;
  } else if (c3 == std::string_view::npos) {
    h.name_sjis = rest.substr(0, c4);
    h.age = rest.substr(c4 + 1);
  } else {
    h.name_sjis = rest.substr(0, c3);
    h.age = rest.substr(c3 + 1, c4 - c3 - 1);
    h.sex = rest.substr(c4 + 1);
  }
  h.name = sjis_to_utf8(h.name_sjis);
  h.age = sjis_to_utf8(h.age);
  h.sex = sjis_to_utf8(h.sex);
  return h;
}

std::string iso_date(std::string_view s) {
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  if (s.size() != 24 || s[3] != ' ' || s[7] != ' ' || s[10] != ' ' || s[13] != ':' ||
      s[16] != ':' || s[19] != ' ') {
    return {};
  }
  bool day_name = false;
  for (const char* d : kDays) day_name = day_name || s.substr(0, 3) == d;
  int month = 0;
  for (int m = 0; m < 12; ++m) {
    if (s.substr(4, 3) == kMonths[m]) month = m + 1;
  }
  int day = number(s, 8, 2), hour = number(s, 11, 2), minute = number(s, 14, 2);
  int second = number(s, 17, 2), year = number(s, 20, 4);
  if (!day_name || month == 0 || day < 1 || day > 31 || hour < 0 || hour > 23 || minute < 0 ||
      minute > 59 || second < 0 || second > 60 || year < 0) {
    return {};
  }
  char out[64];
  std::snprintf(out, sizeof out, "%04d-%02d-%02dT%02d:%02d:%02d", year, month, day, hour, minute,
                second);
  return out;
}

std::string sjis_to_utf8(std::string_view sjis) {
  bool ascii = true;
  for (char c : sjis) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii) return std::string(sjis);

  iconv_t cd = iconv_open("UTF-8", "CP932");
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(sjis);
  std::string out;
  std::string in(sjis);
  char* src = in.data();
  size_t left = in.size();
  std::array<char, 256> buf;
  while (left > 0) {
    char* dst = buf.data();
    size_t room = buf.size();
    size_t r = iconv(cd, &src, &left, &dst, &room);
    out.append(buf.data(), static_cast<size_t>(dst - buf.data()));
    if (r != static_cast<size_t>(-1)) continue;
    if (errno == E2BIG) continue;
    // An invalid or incomplete sequence: one byte is replaced and passed over.
    out += "\xef\xbf\xbd";
    ++src;
    --left;
  }
  iconv_close(cd);
  return out;
}

std::optional<int> run_number(std::string_view file_name, std::string_view name_sjis) {
  std::string_view stem = file_name;
  size_t slash = stem.find_last_of("/\\");
  if (slash != std::string_view::npos) stem.remove_prefix(slash + 1);
  if (size_t dot = stem.rfind('.'); dot != std::string_view::npos && dot > 0) stem = stem.substr(0, dot);

  auto digits = [](std::string_view s) -> std::optional<int> {
    if (s.empty() || s.size() > 9) return std::nullopt;
    int v = 0;
    for (char c : s) {
      if (!is_digit(c)) return std::nullopt;
      v = v * 10 + (c - '0');
    }
    return v;
  };
  for (size_t k = std::min<size_t>(3, name_sjis.size()) + 1; k-- > 0;) {
    if (stem.size() < k) continue;
    bool same = true;
    for (size_t i = 0; i < k; ++i) same = same && lower(stem[i]) == lower(name_sjis[i]);
    if (same) {
      if (std::optional<int> run = digits(stem.substr(k))) return run;
    }
  }
  size_t start = stem.size();
  while (start > 0 && is_digit(stem[start - 1])) --start;
  return digits(stem.substr(start));
}

}  // namespace expdata
