// The trials table: each column of a hand-made run, missing values, quoting.
#include "expdata/table.hpp"

#include <gtest/gtest.h>

namespace {


using expdata::Separator;
using expdata::Trial;

Trial trial(int line, int left, int right, int flag, int rt, char hand) {
  Trial t;
  t.line = line;
  t.left = left;
  t.right = right;
  t.flag = flag;
  t.rt_ms = rt;
  t.hand = hand;
  return t;
}

expdata::Run larger_run() {
  expdata::Run r;
  r.file = "data/YAM2.EXP";
  r.subject = "Yamada";
  r.task = facts::Task::kLarger;
  r.date = "1988-03-08T14:05:09";
  r.age = "21";
  r.sex = "1";
  r.run = 2;
  return r;
}

TEST(TableTest, HeaderNamesTheColumnsInOrder) {
  EXPECT_EQ(expdata::table_header(Separator::kTab),
            "file\tsubject\ttask\tdate\tage\tsex\trun\tline\tpass\tattempt\tleft\tright\tdistance\t"
            "target_side\tresponse\tcorrect\trt_ms\tin_window\tscored_correct\n");
  EXPECT_EQ(expdata::table_header(Separator::kComma).substr(0, 18), "file,subject,task,");
}

TEST(TableTest, EveryColumnOfKnownTrials) {
  expdata::Run r = larger_run();
  r.trials = {
      trial(1, 3, 7, 1, 512, 'R'),   // larger 7 on the right, answered right, in the window
      trial(2, 9, 2, 0, 45, 'L'),    // too fast: recorded error
      trial(4, 2, 8, 1, 3001, ' '),  // flag 1 outside the window: not scored correct
      trial(5, 3, 7, 1, 100, 'x'),   // another letter; the pair's second line
  };
  std::string out;
  expdata::append_rows(r, Separator::kTab, &out);
  const std::string common = "data/YAM2.EXP\tYamada\tlarger\t1988-03-08T14:05:09\t21\t1\t2\t";
  EXPECT_EQ(out, common + "1\t\t1\t3\t7\t4\tright\tright\t1\t512\t1\t1\n" +
                     common + "2\t\t1\t9\t2\t7\tleft\tleft\t0\t45\t0\t0\n" +
                     common + "4\t\t1\t2\t8\t6\tright\tother\t1\t3001\t0\t0\n" +
                     common + "5\t\t2\t3\t7\t4\tright\tother\t1\t100\t1\t1\n");
}

TEST(TableTest, MissingValuesAreEmptyFields) {
  expdata::Run r;
  r.file = "x.exp";
  r.trials = {trial(1, 4, 4, -16, 600, 'L'), trial(2, 1, 2, 1, 600, 'R')};
  std::string out;
  expdata::append_rows(r, Separator::kTab, &out);
  // No header fields, no task (so no target side), a flag that is not a digit, and
  // no target side for a pair of equal digits either.
  EXPECT_EQ(out,
            "x.exp\t\t\t\t\t\t\t1\t\t1\t4\t4\t0\t\tleft\t\t600\t1\t0\n"
            "x.exp\t\t\t\t\t\t\t2\t\t1\t1\t2\t1\t\tright\t1\t600\t1\t1\n");
}

TEST(TableTest, PassesOfAWholeRunAreNumbered) {
  expdata::Run r = larger_run();
  int line = 0;
  facts::for_each_pair([&](int left, int right) {
    r.trials.push_back(trial(++line, left, right, left == 1 && right == 2 ? 0 : 1, 500, 'R'));
  });
  r.trials.push_back(trial(++line, 1, 2, 1, 500, 'R'));
  std::string out;
  expdata::append_rows(r, Separator::kComma, &out);
  // run, line, pass, attempt, left, right, distance, ...
  EXPECT_NE(out.find(",2,1,1,1,1,2,1,right,right,0,500,1,0\n"), std::string::npos) << "line 1: pass 1";
  EXPECT_NE(out.find(",2,73,2,2,1,2,1,right,right,1,500,1,1\n"), std::string::npos) << "line 73: pass 2";
}

struct QuoteCase {
  const char* field;
  const char* tsv;
  const char* csv;
};

TEST(TableTest, FieldsAreQuotedOnlyWhenTheyMustBe) {
  static const QuoteCase cases[] = {
      {"Yamada", "Yamada", "Yamada"},
      {"O,Neil", "O,Neil", "\"O,Neil\""},
      {"a\tb", "\"a\tb\"", "a\tb"},
      {"say \"hi\"", "\"say \"\"hi\"\"\"", "\"say \"\"hi\"\"\""},
      {"\"", "\"\"\"\"", "\"\"\"\""},
      {"line\nend", "\"line\nend\"", "\"line\nend\""},
      {"cr\r", "\"cr\r\"", "\"cr\r\""},
      {"山田", "山田", "山田"},
      {"", "", ""},
  };
  for (const QuoteCase& c : cases) {
    std::string tsv, csv;
    expdata::append_field(c.field, Separator::kTab, &tsv);
    expdata::append_field(c.field, Separator::kComma, &csv);
    EXPECT_EQ(tsv, c.tsv) << c.field;
    EXPECT_EQ(csv, c.csv) << c.field;
  }
}

TEST(TableTest, HeaderFieldsAreQuotedInRows) {
  expdata::Run r = larger_run();
  r.subject = "O'Neil, \"Jr\"";
  r.trials = {trial(1, 3, 7, 1, 512, 'R')};
  std::string out;
  expdata::append_rows(r, Separator::kComma, &out);
  EXPECT_EQ(out.rfind("data/YAM2.EXP,\"O'Neil, \"\"Jr\"\"\",larger,1988-03-08T", 0), 0u) << out;
}

}  // namespace

namespace {

// Rows of every kind of field, short and longer than a row's buffer: what reaches the
// string is each field, quoted where it must be, with one separator between fields.
TEST(TableWriterTest, RowsOfEveryLengthAndKind) {
  const std::string long_text(300, 'a');
  const std::string long_quoted = std::string(200, 'b') + "\t\"" + std::string(100, 'c');
  std::string out;
  {
    expdata::TableWriter w(&out);
    w.header({"a", "b", "c"});
    w.field("x").field(-12).field(std::optional<int>()).end();
    w.field(long_text).field(1234567890123LL).field(std::optional<int>(7)).end();
    w.blank_line();
    for (int i = 0; i < 120; ++i) w.field(i);  // a row of numbers past the buffer's size
    w.end();
    w.field(long_quoted).fields("p\tq").end();
    w.field("tail");  // no end(): it reaches the string when the writer ends
  }
  std::string numbers;
  for (int i = 0; i < 120; ++i) numbers += (i ? "\t" : "") + std::to_string(i);
  EXPECT_EQ(out, "a\tb\tc\n"
                 "x\t-12\t\n" +
                     long_text + "\t1234567890123\t7\n"
                                 "\n" +
                     numbers + "\n\"" + std::string(200, 'b') + "\t\"\"" + std::string(100, 'c') +
                     "\"\tp\tq\ntail");
  std::string csv;
  expdata::TableWriter(&csv, Separator::kComma).field("a,b").field("c\td").end();
  EXPECT_EQ(csv, "\"a,b\",c\td\n");
}

// What the writer writes reads back field for field, in both formats: quotes, the
// separator and line ends inside fields, empty fields; blank lines are skipped.
TEST(TableReader, ReadsBackWhatTheWriterWrites) {
  const std::vector<std::vector<std::string>> rows = {
      {"a", "b", "c"}, {"x\ty", "say \"hi\"", "two\nlines"}, {"NA", "", "1,5"}};
  for (expdata::Separator sep : {expdata::Separator::kTab, expdata::Separator::kComma}) {
    std::string text;
    {
      expdata::TableWriter w(&text, sep);
      for (size_t r = 0; r < rows.size(); ++r) {
        for (const std::string& f : rows[r]) w.field(f);
        w.end();
        if (r == 1) w.blank_line();
      }
    }
    EXPECT_EQ(expdata::parse_table(text, sep), rows) << text;
  }
}

}  // namespace
