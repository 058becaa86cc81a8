// Header lines and file names decoded: task, date, Shift-JIS name, fields, run number.
#include "expdata/header.hpp"

#include <gtest/gtest.h>

namespace {

using facts::Task;

struct HeaderCase {
  const char* line;
  std::optional<Task> task;
  const char* date;
  const char* name;  // UTF-8
  const char* age;
  const char* sex;
};

TEST(HeaderTest, FieldsDecoded) {
  static const HeaderCase cases[] = {
      {"\x91\xe5,Tue Mar 08 14:05:09 1988,Yamada,21,1", Task::kLarger, "1988-03-08T14:05:09",
       "Yamada", "21", "1"},
      {"\x8f\xac,Wed Mar 09 10:31:47 1988,Li,24,0", Task::kSmaller, "1988-03-09T10:31:47", "Li",
       "24", "0"},
      // Shift-JIS name: 山田 (8E 52 93 63), and 表 whose second byte is 5Ch.
      {"\x8f\xac,Sun Jan 01 00:00:00 2006,\x8e\x52\x93\x63\x95\x5c,3,2", Task::kSmaller,
       "2006-01-01T00:00:00", "山田表", "3", "2"},
      // All answers empty.
      {"\x8f\xac,Tue Mar 08 14:05:09 1988,,,", Task::kSmaller, "1988-03-08T14:05:09", "", "", ""},
      // A comma inside the name: age and sex are the last two fields.
      {"\x91\xe5,Tue Mar 08 14:05:09 1988,O,Neil,30,1", Task::kLarger, "1988-03-08T14:05:09",
       "O,Neil", "30", "1"},
      // Unknown task character, an unreadable date.
      {"XX,Tue Mar 32 14:05:09 1988,Ann,20,0", std::nullopt, "", "Ann", "20", "0"},
      {"\x91\xe5", Task::kLarger, "", "", "", ""},
      {"", std::nullopt, "", "", "", ""},
      // A byte that starts no Shift-JIS character becomes U+FFFD.
      {"\x91\xe5,Tue Mar 08 14:05:09 1988,A\x80" "B,1,1", Task::kLarger, "1988-03-08T14:05:09",
       "A\xef\xbf\xbd" "B", "1", "1"},
  };
  for (const HeaderCase& c : cases) {
    expdata::Header h = expdata::decode_header(c.line);
    EXPECT_EQ(h.task, c.task) << c.line;
    EXPECT_EQ(h.date, c.date) << c.line;
    EXPECT_EQ(h.name, c.name) << c.line;
    EXPECT_EQ(h.age, c.age) << c.line;
    EXPECT_EQ(h.sex, c.sex) << c.line;
  }
}

// Names from the host or a DOS disk as UTF-8 text: UTF-8 kept, Shift-JIS decoded, a
// byte that is neither a U+FFFD.
TEST(HeaderTest, HostNamesBecomeUtf8Text) {
  static const struct {
    const char* bytes;
    const char* text;
  } cases[] = {
      {"data/YAM2.EXP", "data/YAM2.EXP"},
      {"data/\xe9\x88\xb4" "1.exp", "data/鈴1.exp"},                     // UTF-8 already
      {"data/\x97\xe9" "1.exp", "data/鈴1.exp"},                         // Shift-JIS
      {"\xb1\xb2.exp", "ｱｲ.exp"},                                         // half-width katakana
      {"\xff\xfe" "1.exp", "\xef\xbf\xbd\xef\xbf\xbd" "1.exp"},          // neither
      {"\x97\xe9\xff" "1.exp", "鈴\xef\xbf\xbd" "1.exp"},                // Shift-JIS with a bad byte
      {"\xed\xa0\x80.exp", "恝\xef\xbf\xbd.exp"},  // a UTF-16 surrogate is no UTF-8: read as Shift-JIS
      {"\x97", "\xef\xbf\xbd"},                                           // a lead byte at the end
  };
  for (const auto& c : cases) {
    const std::string text = expdata::host_text(c.bytes);
    EXPECT_EQ(text, c.text) << c.bytes;
    EXPECT_TRUE(expdata::valid_utf8(text)) << c.bytes;
  }
  // Forms UTF-8 does not allow: overlong, surrogates, beyond U+10FFFF, cut short.
  for (const char* bad : {"\xc0\xaf", "\xe0\x80\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xf5\x80\x80\x80",
                          "\xe9\x88", "\x80"}) {
    EXPECT_FALSE(expdata::valid_utf8(bad)) << bad;
  }
  for (const char* good : {"", "A", "\xc2\x80", "\xed\x9f\xbf", "\xf0\x90\x80\x80", "\xf4\x8f\xbf\xbf"}) {
    EXPECT_TRUE(expdata::valid_utf8(good)) << good;
  }
}

TEST(HeaderTest, DateNeedsTheCtimeLayoutAndRanges) {
  static const std::pair<const char*, const char*> cases[] = {
      {"Sat Dec 31 23:59:59 1999", "1999-12-31T23:59:59"},
      {"Mon Feb 29 12:00:60 2016", "2016-02-29T12:00:60"},  // a leap second is kept
      {"Mon Feb 29 24:00:00 2016", ""},
      {"Mon Feb 29 12:60:00 2016", ""},
      {"Mon Feb 00 12:00:00 2016", ""},
      {"Mon Fev 01 12:00:00 2016", ""},
      {"Xyz Feb 01 12:00:00 2016", ""},
      {"Mon Feb  1 12:00:00 2016", ""},   // the day has two digits in the recorded layout
      {"Mon Feb 01 12:00:00 16", ""},
      {"Mon Feb 01 12:00:00 2016 ", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(expdata::iso_date(in), out) << in;
}

struct RunCase {
  const char* file;
  const char* name;
  std::optional<int> run;
};

TEST(HeaderTest, RunNumberFollowsTheNamesFirstCharacters) {
  static const RunCase cases[] = {
      {"Yam2.exp", "Yamada", 2},
      {"data/YAM2.EXP", "Yamada", 2},  // letter case from a DOS disk
      {"Li12.exp", "Li", 12},
      {"AB12.exp", "AB1", 2},          // the name's own digit is not the run's
      {"R2D2.exp", "R2D2", 2},
      {"3.exp", "", 3},
      {"Li.exp", "Li", std::nullopt},  // no run number typed
      {"Renamed7.exp", "Yamada", 7},   // the name does not fit: the digits at the end
      {"Yam2.exp.1", "Yamada", std::nullopt},
      {"\x8e\x52" "5.exp", "\x8e\x52\x93\x63", 5},  // 山 of 山田: a character is not split
  };
  for (const RunCase& c : cases) EXPECT_EQ(expdata::run_number(c.file, c.name), c.run) << c.file;
}

}  // namespace
