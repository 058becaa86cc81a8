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

// Turns the raw bytes of a results file's header line and file name into fields that other code
// can print and compare. decode_header cuts the line at its commas, passes the date to iso_date
// and the typed text to sjis_to_utf8; host_text picks between keeping bytes and converting them by
// asking valid_utf8. run_number works on the name's recorded bytes, not the UTF-8 form, because it
// compares them with the file name byte by byte. No state is kept between calls, and unreadable
// dates or numbers come back empty.
bool is_digit(char c) { return c >= '0' && c <= '9'; }

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

Header decode_header(std::string_view line) {
  Header h;
  // Splitting comes before decoding. This cannot cut a character in two, since a comma's byte is
  // never the second byte of a CP932 character.
  size_t c1 = line.find(',');
  std::string_view task = line.substr(0, c1);  // the whole line when it has no comma
  if (task == results::kTaskCharSmaller) h.task = facts::Task::kSmaller;
  if (task == results::kTaskCharLarger) h.task = facts::Task::kLarger;
  if (c1 == std::string_view::npos) return h;
  std::string_view rest = line.substr(c1 + 1);
  size_t c2 = rest.find(',');
  h.date = iso_date(rest.substr(0, c2));
  if (c2 == std::string_view::npos) return h;
  rest = rest.substr(c2 + 1);
  // name,age,sex: age and sex are the last two fields.
  size_t c4 = rest.rfind(',');
  // Without the test for 0, c4 - 1 would wrap round to npos and rfind would find the same comma
  // again. For "A,B,20,M" c4 is 6 and c3 is 3, giving the name "A,B", age "20" and sex "M".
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
  results::header_date d;
  if (!results::parse_date(s.data(), s.size(), &d)) return {};
  // yyyy-mm-ddThh:mm:ss, digit by digit (once per file; printf costs more than the
  // rest of the header): the parsed fields are 4 and 2 digits wide.
  std::string out = "0000-00-00T00:00:00";
  // Fills a field from its last digit back, so short values keep leading zeros: month 3 at offset
  // 5 with width 2 gives "03".
  auto put = [&out](size_t at, unsigned value, int width) {
    for (int i = width - 1; i >= 0; --i, value /= 10)
      out[at + static_cast<size_t>(i)] = static_cast<char>('0' + value % 10);
  };
  put(0, d.year, 4);
  put(5, d.month, 2);
  put(8, d.day, 2);
  put(11, d.hour, 2);
  put(14, d.minute, 2);
  put(17, d.second, 2);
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
  // Each iconv call moves src and left past what it converted, so a full buffer (E2BIG) just means
  // another round with an empty one.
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

bool valid_utf8(std::string_view s) {
  // As Unicode defines it: no overlong forms, no surrogates, nothing beyond U+10FFFF.
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t more = 0;
    // Only the second byte's range depends on the lead byte. E0 80 would be an overlong form, ED
    // A0 a surrogate and F4 90 a value past U+10FFFF.
    unsigned char lo = 0x80, hi = 0xbf;  // the range of the second byte
    if (c >= 0xc2 && c <= 0xdf) {
      more = 1;
    } else if (c >= 0xe0 && c <= 0xef) {
      more = 2;
      if (c == 0xe0) lo = 0xa0;
      if (c == 0xed) hi = 0x9f;
    } else if (c >= 0xf0 && c <= 0xf4) {
      more = 3;
      if (c == 0xf0) lo = 0x90;
      if (c == 0xf4) hi = 0x8f;
    } else {
      return false;
    }
    // i + more is the index of the sequence's last byte, so a sequence cut off by the end of the
    // text is refused before it is read.
    if (i + more >= s.size()) return false;
    for (size_t k = 1; k <= more; ++k) {
      const unsigned char b = static_cast<unsigned char>(s[i + k]);
      if (k == 1 ? b < lo || b > hi : (b & 0xc0) != 0x80) return false;
    }
    i += more + 1;
  }
  return true;
}

std::string host_text(std::string_view bytes) {
  return valid_utf8(bytes) ? std::string(bytes) : sjis_to_utf8(bytes);
}

std::optional<int> run_number(std::string_view file_name, std::string_view name_sjis) {
  std::string_view stem = file_name;
  size_t slash = stem.find_last_of("/\\");
  if (slash != std::string_view::npos) stem.remove_prefix(slash + 1);
  if (size_t dot = stem.rfind('.'); dot != std::string_view::npos && dot > 0) stem = stem.substr(0, dot);

  auto digits = [](std::string_view s) -> std::optional<int> {
    // Nine digits at most keep the value within a 32-bit int.
    if (s.empty() || s.size() > 9) return std::nullopt;
    int v = 0;
    for (char c : s) {
      if (!is_digit(c)) return std::nullopt;
      v = v * 10 + (c - '0');
    }
    return v;
  };
  // Tries prefixes of 3, 2, 1 and then 0 bytes, moving to a shorter one when what follows is not
  // all digits. With the name "TARO", "tar12.dat" gives 12 at k = 3; at k = 0 the whole stem must
  // be digits.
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
