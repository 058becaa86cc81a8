// Whole runs of bradok on the test machine: the command line, the screens and their
// texts, the passes of practice and test blocks with errors, the results file, the
// date, the shuffle, and the results file's safeguards.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <set>

#include "machine_fixture.hpp"
#include "support/scratch.hpp"
#include "kit/exit_status.hpp"
#include "results/results.hpp"

namespace {

using pc98::Duration;
namespace keys = pc98::keys;

// The count is in text columns, of which a kanji or kana takes two and an ASCII character one.
std::string spaces(int n) { return std::string(static_cast<size_t>(n), ' '); }

// The date field as the header should hold it for a DOS date and time.
std::string date_field(const pc98::CivilTime& t) {
  // Indexed by weekday with Sunday as 0, while the month counts from 1 and needs the - 1 below.
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  char s[64];
  // Day and time are padded with zeros to two digits, which keeps the field at 24 characters, as
  // in "Tue Mar 08 14:05:09 1988".
  snprintf(s, sizeof s, "%s %s %02d %02d:%02d:%02d %04d", kDays[t.weekday], kMonths[t.month - 1], t.day, t.hour,
           t.minute, t.second, t.year);
  return s;
}

// Adds to the machine a way to run the whole program from its command line and a listing of the
// files it left in the test's directory.
class RunTest : public MachineTest {
 protected:
  // Returns the status the machine's run ends with: that of bradok_main, or the one given to
  // stop() when a test halts the machine. Standard output is captured in any case and dropped if
  // the caller passes no string for it.
  int run_bradok(std::vector<std::string> args, std::string* printed = nullptr, std::string* errors = nullptr) {
    // args is passed by value, so the insertion and the writable pointers taken from it below
    // concern this copy, which lives until the run is over.
    args.insert(args.begin(), "bradok");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    testing::internal::CaptureStdout();
    // Captured just on request, so that in the other tests an unexpected message still reaches the
    // test's output.
    if (errors != nullptr) testing::internal::CaptureStderr();
    int status = vm_.machine.run([&] { return bradok_main(static_cast<int>(args.size()), argv.data()); });
    std::string out = testing::internal::GetCapturedStdout();
    if (errors != nullptr) *errors = testing::internal::GetCapturedStderr();
    if (printed != nullptr) *printed = out;
    return status;
  }
  // Sorted, because a directory iterator gives its entries in no particular order and the tests
  // compare whole lists.
  std::vector<std::string> entries() const {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir_)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
};

// An answer other than the right key in good time, with the trial line it gives,
// worked out by hand.
struct OtherAnswer {
  // The key and the time in ms at which it is pressed, counted from the onset of the digits.
  subject::Answer answer;
  // Left digit, right digit, flag, four digits of time and the key's letter: "1200500L" is the
  // pair 1 and 2, flag 0, 500 ms, left key. A key that is no answer key has a blank as its letter.
  std::string line;
};

// Answers as a subject who knows the passes: six practice trials, then the test
// pairs of the pass (72, then the errors of the pass before). A test trial is
// answered with the right key in 300 + 10 * left + right ms (flag 1), or as `other`
// says; practice trials are all answered wrongly, to show that they count for
// nothing.
struct PassPlan {
  // Has to agree with the task chosen on the command line, since right_key judges by it.
  int16_t mode = kModeLarger;
  // Asked for test trials alone; an empty function or an empty result means the right key in good
  // time. The first pass is number 0.
  std::function<std::optional<OtherAnswer>(int pass, char left, char right)> other;

  // position counts the trials of the current pass, practice included; tests is the number of test
  // trials in this pass, and errors collects those that the next pass will repeat.
  int pass = 0, position = 0, tests = 72, errors = 0;
  // Test trials per pass. The first pass is entered beforehand, the later ones as the pass before
  // them ends.
  std::vector<int> test_counts{72};
  std::vector<std::string> lines;  // the trial lines the test trials should give
  std::vector<subject::Trial> practice, test;
  // Runs parallel to test: the pass in which the trial of the same index was presented.
  std::vector<int> test_pass;

  // Keeps its own count of where the run stands, so it must be called once for each trial, in the
  // order of presentation. A second call for the same trial would shift the pass boundaries and
  // all expected lines after it.
  subject::Answer answer(const subject::Trial& t) {
    uint16_t right_key = subject::right_key(mode, t.left, t.right);
    // The time repeats the pair: 4 and 7 give 300 + 40 + 7 = 347 ms. A line whose time belongs to
    // another trial is therefore noticed, and such times stay between the too fast 99 ms and the
    // too slow 3001 ms used below.
    subject::Answer a{right_key, 300 + 10 * (t.left - '0') + (t.right - '0')};
    bool is_practice = position < 6;
    if (is_practice) {
      // The wrong key on purpose. If practice errors were counted, the next pass would have more
      // test trials than tests says, and the comparison of the lines would fail.
      a.key = right_key == keys::kNfer ? keys::kXfer : keys::kNfer;
      practice.push_back(t);
    } else {
      std::optional<OtherAnswer> o = other ? other(pass, t.left, t.right) : std::nullopt;
      bool correct = true;
      if (o) {
        a = o->answer;
        // The flag is the third character of the line, so the hand-written line itself decides
        // whether the pair comes back.
        correct = o->line[2] == '1';
        lines.push_back(o->line);
      } else {
        char line[16];
        // With 347 ms and the larger digit on the right, 4 and 7 become "4710347R".
        snprintf(line, sizeof line, "%c%c1%04d%c", t.left, t.right, a.ticks, right_key == keys::kNfer ? 'L' : 'R');
        lines.push_back(line);
      }
      test.push_back(t);
      test_pass.push_back(pass);
      if (!correct) errors++;
    }
    // The first pass ends after 6 + 72 = 78 trials. After five errors the next one ends after 6 +
    // 5 = 11.
    if (++position == 6 + tests) {
      pass++;
      position = 0;
      // The errors become the next pass's test trials before their counter is cleared; the other
      // way round the next pass would seem empty.
      tests = errors;
      errors = 0;
      // A pass without errors is the last, so no zero is entered: the counts end as 72, 5, 1.
      if (tests > 0) test_counts.push_back(tests);
    }
    return a;
  }
};

// Makes one error of each kind in the first pass and repeats one in the second, then checks the
// file, the pairs of each pass and the practice trials against the plan.
TEST_F(RunTest, RunWithErrorsRepeatsTheErrorPairsUntilAPassHasNone) {
  PassPlan plan;
  // The task asks for the larger digit: NFER when it is on the left.
  plan.other = [](int pass, char l, char r) -> std::optional<OtherAnswer> {
    // Braces make a string of the two characters, to compare with the pairs below.
    std::string pair{l, r};
    if (pass == 0) {
      if (pair == "12") return OtherAnswer{{keys::kNfer, 500}, "1200500L"};   // the wrong key
      if (pair == "21") return OtherAnswer{{keys::kNfer, 99}, "2100099L"};    // too fast
      if (pair == "98") return OtherAnswer{{keys::kNfer, 3001}, "9803001L"};  // too slow
      if (pair == "56") return OtherAnswer{{keys::kSpace, 500}, "5600500 "};  // not an answer key
      if (pair == "43") return OtherAnswer{{keys::kNfer, 10000}, "4309999L"};  // the time field's largest
    }
    // The larger digit of 98 is on the left, so XFER is wrong and a third pass must follow. The
    // other four pairs fall through to the right answer.
    if (pass == 1 && pair == "98") return OtherAnswer{{keys::kXfer, 400}, "9800400R"};
    return std::nullopt;
  };
  // The subject refers to plan and the callbacks to locals of the test, so these have to outlive
  // the run.
  subject::Subject s([&](int, const subject::Trial& t) { return plan.answer(t); });
  std::string date;
  // Read at the first ready prompt, because the header's date is taken from the machine's clock
  // during the run and is not known beforehand.
  s.on_ready = [&](int n) {
    if (n == 0) date = date_field(vm_.machine.dos_date_time());  // no time passes from the header to here
  };
  s.attach(vm_.host);
  // The answers are queued before the run starts; the last one, "2", ends up in the file name and
  // not in the header.
  subject::answer_questions(vm_.host, "Yamada", "21", "1", "2");
  ASSERT_EQ(run_bradok({}), 0);

  EXPECT_EQ(plan.test_counts, (std::vector<int>{72, 5, 1}));
  std::vector<std::string> lines = lines_of("Yam2.exp");
  // An assertion, because the lines are indexed from here on. The six extra trial lines are the
  // five repeats of the second pass and the one of the third.
  ASSERT_EQ(lines.size(), 1u + 72 + 6);
  // The two bytes are the Shift-JIS code of 大, "large", for the task of choosing the larger digit.
  EXPECT_EQ(lines[0], "\x91\xe5," + date + ",Yamada,21,1");
  // Lines stand in the order of presentation, and no practice trial has one.
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()), plan.lines);

  // Every pair has one line with flag 1, its last; the earlier ones have flag 0.
  std::map<std::string, std::vector<char>> flags;
  // Starts at 1 to pass over the header.
  for (size_t i = 1; i < lines.size(); i++) {
    results::trial t;
    // The results library must be able to read the lines as well, beyond their matching the
    // expected text.
    ASSERT_TRUE(results::parse_trial(lines[i].data(), lines[i].size(), &t)) << lines[i];
    flags[lines[i].substr(0, 2)].push_back(lines[i][2]);
  }
  // The first pass has 72 test trials and the later ones bring no new pairs, so 72 different pairs
  // mean that none was missing or given twice.
  EXPECT_EQ(flags.size(), 72u);
  for (const auto& [pair, f] : flags) {
    EXPECT_EQ(f.back(), '1') << pair;
    // A pair answered rightly must not come back, so flag 1 occurs once. For 98 the flags are 0,
    // 0, 1.
    EXPECT_EQ(std::count(f.begin(), f.end(), '1'), 1) << pair;
  }
  // The second pass presents the five error pairs, the third the one left.
  std::multiset<std::string> second, expected{"12", "21", "98", "56", "43"};
  // A multiset leaves the order open but would still show a pair that was presented twice in the
  // second pass.
  for (size_t i = 0; i < plan.test.size(); i++) {
    if (plan.test_pass[i] == 1) second.insert(std::string{plan.test[i].left, plan.test[i].right});
  }
  EXPECT_EQ(second, expected);
  EXPECT_EQ(std::string({plan.test.back().left, plan.test.back().right}), "98");

  // Six practice trials in their fixed order before every test block.
  ASSERT_EQ(plan.practice.size(), 18u);
  for (size_t i = 0; i < plan.practice.size(); i++) {
    // The fixed practice pairs are read down the two strings: 47, 78, 31, 96, 18 and 52.
    EXPECT_EQ(plan.practice[i].left, "473915"[i % 6]) << i;
    EXPECT_EQ(plan.practice[i].right, "781682"[i % 6]) << i;
  }
  // Three passes of six practice trials, then 72, 5 and 1 test trials: 96 in all.
  EXPECT_EQ(s.trials().size(), 18u + 72 + 5 + 1);
}

// Reads the file from outside the program at each ready prompt, while the run is still going, so a
// line held back in a buffer until a later trial would be missing from the count.
TEST_F(RunTest, EachTrialLineIsOnTheDiskWhenItsTrialEnds) {
  PassPlan plan;
  subject::Subject s([&](int, const subject::Trial& t) { return plan.answer(t); });
  std::vector<size_t> on_disk;
  s.on_ready = [&](int) { on_disk.push_back(lines_of("Yam2.exp").size()); };
  s.attach(vm_.host);
  subject::answer_questions(vm_.host, "Yamada", "21", "1", "2");
  ASSERT_EQ(run_bradok({}), 0);
  // One reading for each of the 6 + 72 trials; a prompt left out would shift the counts below.
  ASSERT_EQ(on_disk.size(), 78u);
  // At the prompts 0 to 6 just the header is there. At 7 the first test line has been added, and
  // at 77, the last prompt, the file has 1 + 71 = 72 lines.
  for (size_t n = 0; n < on_disk.size(); n++) EXPECT_EQ(on_disk[n], 1 + (n > 6 ? n - 6 : 0)) << n;
}

// The answers are typed as given, an empty string being Return alone. The header is expected as
// header_task, a comma, the date and header_tail, which begins with its own comma.
struct CompleteCase {
  std::vector<std::string> args;
  int16_t mode;
  std::string name, age, sex, run;
  const char* file;
  std::string header_task;
  std::string header_tail;
  const texts::language* language = &texts::kJapanese;
};

class CompleteRunTest : public RunTest, public testing::WithParamInterface<CompleteCase> {};

// Has every test trial answered rightly, so the run must end after one pass, whatever the options
// and answers were.
TEST_P(CompleteRunTest, NoErrorsGivesHeaderAnd72Lines) {
  const CompleteCase& c = GetParam();
  PassPlan plan;
  // The plan does not read the arguments, so the row states the task a second time for it.
  plan.mode = c.mode;
  subject::Subject s([&](int, const subject::Trial& t) { return plan.answer(t); });
  std::string date;
  s.on_ready = [&](int n) {
    if (n == 0) date = date_field(vm_.machine.dos_date_time());
  };
  s.attach(vm_.host);
  subject::answer_questions(vm_.host, c.name, c.age, c.sex, c.run, *c.language);
  ASSERT_EQ(run_bradok(c.args), 0);
  // The whole listing is compared: a run without an earlier file must leave neither a backup nor a
  // working file behind.
  EXPECT_EQ(entries(), std::vector<std::string>{c.file});
  std::vector<std::string> lines = lines_of(c.file);
  ASSERT_EQ(lines.size(), 73u);
  EXPECT_EQ(lines[0], c.header_task + "," + date + c.header_tail);
  for (size_t i = 1; i < lines.size(); i++) EXPECT_EQ(lines[i][2], '1') << lines[i];
  EXPECT_EQ(s.trials().size(), 6u + 72);
  EXPECT_EQ(read_file(c.file).substr(read_file(c.file).size() - 2), "\r\n");  // nothing after the last line
}

// The file name takes up to three bytes of the name and then the run number: "Li" and "12" give
// Li12.exp, and two empty answers give .exp. The tests are named by index, because test names may
// hold no dots.
INSTANTIATE_TEST_SUITE_P(
    Answers, CompleteRunTest,
    testing::Values(CompleteCase{{}, kModeLarger, "Yamada", "21", "1", "2", "Yam2.exp", "\x91\xe5", ",Yamada,21,1"},
                    CompleteCase{{"-es"}, kModeSmaller, "Li", "30", "0", "12", "Li12.exp", "\x8f\xac", ",Li,30,0"},
                    CompleteCase{{"-EL", "-x"}, kModeLarger, "Li", "", "5", "", "Li.exp", "\x91\xe5", ",Li,,5"},
                    CompleteCase{{"-eS"}, kModeSmaller, "", "", "", "3", "3.exp", "\x8f\xac", ",,,"},
                    CompleteCase{{}, kModeLarger, "", "", "", "", ".exp", "\x91\xe5", ",,,"},
                    // English screens write the same file: the task character stays Shift-JIS.
                    CompleteCase{{"-len"}, kModeLarger, "Yamada", "21", "1", "2", "Yam2.exp", "\x91\xe5",
                                 ",Yamada,21,1", &texts::kEnglish},
                    CompleteCase{{"-LEnglish", "-es"}, kModeSmaller, "Li", "30", "0", "12", "Li12.exp", "\x8f\xac",
                                 ",Li,30,0", &texts::kEnglish},
                    CompleteCase{{"-len", "-lja"}, kModeLarger, "Li", "", "5", "", "Li.exp", "\x91\xe5", ",Li,,5"}),
    [](const testing::TestParamInfo<CompleteCase>& p) { return "File" + std::to_string(p.index); });

// Builds the text of a whole screen, 25 rows with a line end after each, with the rows that are
// not given left empty. Comparing against it also finds text where there should be none.
std::string screen(const std::map<int, std::string>& rows) {
  std::string out;
  for (int r = 0; r < 25; r++) out += (rows.count(r) ? rows.at(r) : "") + "\n";
  return out;
}

// Each language's screens as the subject sees them, with the cells whose attributes
// show the colours: the task line, the paragraph's plain, underlined and reversed
// parts, then a question and its field.
struct ScreenCase {
  // The number of attr_cells and their order are fixed by expected_attrs in the test: the cell at
  // an index is checked against the entry of the same index there.
  std::vector<std::string> args;
  const texts::language* language;
  std::map<int, std::string> questions;
  std::vector<std::pair<int, int>> attr_cells;  // (row, column)
  std::string notice, ready;  // rows 10 and 16
  std::string thanks;         // row 8
  int thanks_column;
};

class ScreensTest : public RunTest, public testing::WithParamInterface<ScreenCase> {};

// Takes copies of three screens while the run goes on, as they are gone by its end, and compares
// them afterwards. The thank-you screen is the last one and is read from the machine itself.
TEST_P(ScreensTest, ScreensShowTheirTextsAtTheirPlaces) {
  const ScreenCase& c = GetParam();
  PassPlan plan;
  subject::Subject s([&](int, const subject::Trial& t) { return plan.answer(t); });
  std::string questions, notice, ready;
  bool ready_on_white = false, ready_black = false;
  std::vector<uint8_t> attrs;
  // Called again and again as the machine runs. Each copy is taken at the first match alone: a
  // snapshot holds at least its line ends, so the empty() test fails from then on.
  s.watch = [&](pc98::Machine& m) {
    const pc98::TextScreen& t = m.text();
    // The fourth question stands for the complete screen: by then the first three answers are in
    // their fields, and the run number's field still shows its two underscores.
    if (questions.empty() && t.shows(subject::question(3, *c.language))) {
      questions = host::HeadlessHost::text_snapshot(m);
      for (auto [row, col] : c.attr_cells) attrs.push_back(t.cell(row, col).attr);
    }
    // The question screen also has text in row 10, so the row is compared as a whole.
    if (notice.empty() && t.row_utf8(10) == c.notice) notice = host::HeadlessHost::text_snapshot(m);
    if (ready.empty() && t.row_utf8(16) == c.ready) {
      ready = host::HeadlessHost::text_snapshot(m);
      // The prompt belongs to page 1, and the dot read there must be white; its letters, checked
      // next, are colour 0, black. Either one alone would leave the prompt unreadable or unproved.
      ready_on_white = m.shown_page() == 1 && m.graphics().dot(1, 300, 270) == 7;
      ready_black = pc98::attr::colour_of(t.cell(16, 32).attr) == 0;
    }
  };
  s.attach(vm_.host);
  subject::answer_questions(vm_.host, "Yamada", "21", "1", "2", *c.language);
  ASSERT_EQ(run_bradok(c.args), 0);

  EXPECT_EQ(questions, screen(c.questions));
  namespace a = pc98::attr;
  const int white = 7, cyan = 5, green = 4, blue = 1;
  // In the order of attr_cells. In Japanese, row 6 gives four of them: plain text at column 10,
  // the underlined phrase at 38, the reversed key name at 57 and the plain closing quote at 61.
  const struct { int colour; uint8_t flags; } expected_attrs[] = {
      {white, 0},  {cyan, 0}, {cyan, 0}, {cyan, a::kUnderline}, {blue, a::kUnderline | a::kReverse}, {cyan, 0},
      {cyan, 0}, {cyan, a::kUnderline}, {cyan, 0}, {green, 0}, {green, 0}};
  // Stops here if the question screen was not seen, when attrs is empty, or if a row has too many
  // cells, which would read past the table.
  ASSERT_EQ(attrs.size(), std::size(expected_attrs));
  for (size_t i = 0; i < attrs.size(); i++) {
    EXPECT_EQ(a::colour_of(attrs[i]), expected_attrs[i].colour) << i;
    // Other bits of the attribute are masked out, so a mismatch here means the underline or the
    // reversal.
    EXPECT_EQ(attrs[i] & (a::kUnderline | a::kReverse), expected_attrs[i].flags) << i;
  }
  // The other 24 rows must be blank, so the questions have to be cleared before the notice is
  // shown.
  EXPECT_EQ(notice, screen({{10, c.notice}}));
  EXPECT_EQ(ready, screen({{16, c.ready}}));
  EXPECT_TRUE(ready_on_white);
  EXPECT_TRUE(ready_black);

  // The thank-you screen, in white, over the cleared page 0, with the console back.
  EXPECT_EQ(vm_.row(8), c.thanks);
  EXPECT_EQ(pc98::attr::colour_of(vm_.cell(8, c.thanks_column).attr), white);
  // The run hides neither for good: whoever uses the console next finds the function keys and the
  // cursor again.
  EXPECT_TRUE(vm_.machine.text().function_keys_shown());
  EXPECT_TRUE(vm_.machine.text().cursor_visible());
  EXPECT_EQ(vm_.machine.shown_page(), 0);
  EXPECT_EQ(vm_.dot(0, 250, 170), 0);
}

// The columns count two per kanji or kana. Japanese row 6 starts at 10 and has 14 such characters
// before the underlined phrase, hence 10 + 28 = 38. A change to a text moves the columns listed
// after it.
INSTANTIATE_TEST_SUITE_P(
    Languages, ScreensTest,
    testing::Values(
        ScreenCase{{},
                   &texts::kJapanese,
                   {
                       {0, spaces(20) + "課題：大きい値の方を選択する"},
                       {4, spaces(10) + "  画面の中央に１桁の数字が左右に２つあらわれます。こ"},
                       {6, spaces(10) + "の２つの数字の値を比較して、左側が大きいときは'NFER'"},
                       {8, spaces(10) + "キーを、右側が大きいときは'XFER'キーを押して下さい。"},
                       {10, spaces(10) + "反応は、できるだけ速くかつ正確に行って下さい。"},
                       {12, spaces(2) + "お名前をローマ字でタイプしていただけますか。Yamada____"},
                       {14, spaces(16) + "お歳はおいくつですか。" + spaces(8) + "21"},
                       {16, spaces(12) + "性別は？（0:女,1:男,2:その他）" + spaces(4) + "1"},
                       {18, spaces(14) + "実験は何回目になりますか。" + spaces(6) + "__"},
                   },
                   {{0, 20}, {4, 12}, {6, 10}, {6, 38}, {6, 57}, {6, 61}, {8, 10}, {8, 18}, {10, 10}, {12, 2},
                    {12, 46}},
                   spaces(24) + "最初の６試行は練習です。",
                   spaces(32) + "用意はいいですか",
                   spaces(18) + "ご協力ありがとうございました。",
                   18},
        ScreenCase{{"-len"},
                   &texts::kEnglish,
                   {
                       {0, spaces(20) + "Task: select the larger digit"},
                       {4, spaces(10) + "  Two one-digit numbers will appear side by side in the middle of"},
                       {6, spaces(10) + "the screen. Compare them: if the left one is larger, press 'NFER'"},
                       {8, spaces(10) + "and if the right one is larger, press 'XFER'."},
                       {10, spaces(10) + "Answer as quickly and as accurately as you can."},
                       {12, spaces(6) + "Please type your name in Roman letters. Yamada____"},
                       {14, spaces(6) + "How old are you?" + spaces(24) + "21"},
                       {16, spaces(6) + "Sex? (0: female, 1: male, 2: other)" + spaces(5) + "1"},
                       {18, spaces(6) + "Run number (1 = your first time):" + spaces(7) + "__"},
                   },
                   {{0, 20}, {4, 12}, {6, 10}, {6, 36}, {6, 70}, {6, 74}, {8, 10}, {8, 14}, {10, 10}, {12, 6},
                    {12, 46}},
                   spaces(24) + "The first 6 trials are practice.",
                   spaces(32) + "Are you ready?",
                   spaces(26) + "Thank you for taking part.",
                   26},
        // The keys' names longer by half, the field positions the same.
        ScreenCase{{"-len", "-ka"},
                   &texts::kEnglishAltKeys,
                   {
                       {0, spaces(20) + "Task: select the larger digit"},
                       {4, spaces(10) + "  Two one-digit numbers will appear side by side in the middle of"},
                       {6, spaces(10) + "the screen. Compare: if the left one is larger, press 'Left Alt'"},
                       {8, spaces(10) + "and if the right one is larger, press 'Right Alt'."},
                       {10, spaces(10) + "Answer as quickly and as accurately as you can."},
                       {12, spaces(6) + "Please type your name in Roman letters. Yamada____"},
                       {14, spaces(6) + "How old are you?" + spaces(24) + "21"},
                       {16, spaces(6) + "Sex? (0: female, 1: male, 2: other)" + spaces(5) + "1"},
                       {18, spaces(6) + "Run number (1 = your first time):" + spaces(7) + "__"},
                   },
                   {{0, 20}, {4, 12}, {6, 10}, {6, 31}, {6, 65}, {6, 73}, {8, 10}, {8, 14}, {10, 10}, {12, 6},
                    {12, 46}},
                   spaces(24) + "The first 6 trials are practice.",
                   spaces(32) + "Are you ready?",
                   spaces(26) + "Thank you for taking part.",
                   26}),
    [](const testing::TestParamInfo<ScreenCase>& p) {
      // The names go by position, so a row added or moved above needs a change here.
      return p.index == 0 ? "Japanese" : p.index == 1 ? "English" : "EnglishAltKeys";
    });

// Asking wrongly for options ends with status 0 and the usage text, a pattern file that is not
// found with 1 and its message.
struct EarlyEndCase {
  std::vector<std::string> args;
  int status;
  std::string printed;
};

class EarlyEndTest : public RunTest, public testing::WithParamInterface<EarlyEndCase> {};

// Checks that the command line and the pattern file are dealt with before the program draws,
// writes to port 68h or creates a file, so the user's screen is as it was.
TEST_P(EarlyEndTest, EndsBeforeTheScreenIsTouched) {
  const EarlyEndCase& c = GetParam();
  // Taken before the run, since the fixture may already have counted frames; what matters is that
  // the number does not change.
  uint64_t serial = vm_.machine.frame_serial();
  std::string printed;
  EXPECT_EQ(run_bradok(c.args, &printed), c.status);
  EXPECT_EQ(printed, c.printed);
  EXPECT_EQ(vm_.machine.frame_serial(), serial);
  EXPECT_EQ(vm_.machine.port68_writes(), 0u);
  EXPECT_TRUE(vm_.presentations().empty());
  EXPECT_TRUE(entries().empty());
}

// Kept separately from the one in options_test.cpp, as both are local to their files; a new usage
// text has to be entered in both.
const char kUsage[] =
    "\nusage BRADOK [-pPtnFile] [-e{s|l}]\n"
    "  PtnFile: Stimu. PaternFile name, SYMNUM.PTN(default)\n"
    "  s: select smaller, l: select larger(default)\n";

// "-pmissing" gets the extension .ptn before the file is looked for, while "B.PAT" keeps its own.
// Of two -p options the message names the last.
INSTANTIATE_TEST_SUITE_P(
    Cases, EarlyEndTest,
    testing::Values(EarlyEndCase{{"-e"}, 0, kUsage}, EarlyEndCase{{"-ex"}, 0, kUsage},
                    EarlyEndCase{{"symnum.ptn"}, 0, kUsage}, EarlyEndCase{{"-pmissing", "-x"}, 1,
                                                                          "\nstimu.patern file missing.ptn open error.\n"},
                    EarlyEndCase{{"-pA", "-pB.PAT"}, 1, "\nstimu.patern file B.PAT open error.\n"}));

// With the name and its .1 both taken, the earlier results must move to .2 and the older backup
// stay as it is. No data of either earlier run may be lost.
TEST_F(RunTest, EarlierResultsFileIsKeptUnderABackupName) {
  write_file("Yam2.exp", "old run\r\n");
  write_file("Yam2.exp.1", "older run\r\n");
  PassPlan plan;
  subject::Subject s([&](int, const subject::Trial& t) { return plan.answer(t); });
  s.attach(vm_.host);
  subject::answer_questions(vm_.host, "Yamada", "21", "1", "2");
  std::string errors;
  // Standard error is captured here to show that the run itself says nothing of the backup.
  ASSERT_EQ(run_bradok({}, nullptr, &errors), 0);
  EXPECT_EQ(entries(), (std::vector<std::string>{"Yam2.exp", "Yam2.exp.1", "Yam2.exp.2"}));
  EXPECT_EQ(read_file("Yam2.exp.1"), "older run\r\n");
  EXPECT_EQ(read_file("Yam2.exp.2"), "old run\r\n");
  EXPECT_EQ(lines_of("Yam2.exp").size(), 73u);
  // Said once, by the program when the run has ended.
  EXPECT_EQ(errors, "");
  testing::internal::CaptureStderr();
  // The first call prints the message and returns 1; the second has nothing left to report and
  // returns 0.
  EXPECT_EQ(report_kept_backup("bradok"), 1);
  EXPECT_EQ(report_kept_backup("bradok"), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "bradok: the earlier Yam2.exp was kept as Yam2.exp.2\n");
}

// The counterpart of the test above: with no file to keep, the report must print nothing, even on
// its first call.
TEST_F(RunTest, ARunWithoutAnEarlierFileSaysNothingOfOne) {
  PassPlan plan;
  subject::Subject s([&](int, const subject::Trial& t) { return plan.answer(t); });
  s.attach(vm_.host);
  subject::answer_questions(vm_.host, "Yamada", "21", "1", "2");
  ASSERT_EQ(run_bradok({}), 0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(report_kept_backup("bradok"), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// The two differ where a character cannot be displayed: a tab is shown as a question mark.
struct RefusedName {
  std::string name;
  std::string shown;  // the file name as the message shows it
};

class RefusedNameTest : public RunTest, public testing::WithParamInterface<RefusedName> {};

// The name is typed and taken as an answer, and the refusal comes when the results file is to be
// made. By then no trial may have been shown and no file left.
TEST_P(RefusedNameTest, NameThatIsNotPlainEndsTheRunBeforeTheFirstBlock) {
  const RefusedName& c = GetParam();
  // Would answer if a block began, so a run that wrongly went on would leave trials behind for the
  // check below and not hang.
  subject::Subject s([](int, const subject::Trial&) { return subject::Answer{keys::kNfer, 500}; });
  s.attach(vm_.host);
  // The empty run number leaves the file name as three bytes and .exp: "Li Wei" becomes "Li .exp".
  subject::answer_questions(vm_.host, c.name, "", "", "");
  std::string errors;
  EXPECT_EQ(run_bradok({}, nullptr, &errors), 1);
  EXPECT_TRUE(s.trials().empty());
  EXPECT_TRUE(entries().empty());
  // Under the Japanese screens the message stands in both languages, two rows apart.
  EXPECT_EQ(vm_.row(10), spaces(10) + "結果ファイル「" + c.shown + "」を作成できません。");
  EXPECT_EQ(vm_.row(12), spaces(10) + "The results file \"" + c.shown + "\" cannot be created.");
  EXPECT_TRUE(vm_.machine.text().function_keys_shown());
  EXPECT_TRUE(vm_.machine.text().cursor_visible());
  // One line on standard error too, with the reason.
  EXPECT_EQ(errors, "bradok: The results file \"" + c.shown + "\" cannot be created. (the first three characters "
                    "of the name may not hold a blank, *, ?, ., /, \\ or a control character)\n");
}

// A refused character counts within the first three bytes: "J.R.Ewing" gives J.R and so "J.R.exp".
// A later one would do no harm, as it is not part of the file name.
INSTANTIATE_TEST_SUITE_P(Names, RefusedNameTest,
                         testing::Values(RefusedName{"a/b", "a/b.exp"}, RefusedName{"a\\b", "a\\b.exp"},
                                         RefusedName{"a\tb", "a?b.exp"}, RefusedName{"Li Wei", "Li .exp"},
                                         RefusedName{" Abe", " Ab.exp"}, RefusedName{"a*b", "a*b.exp"},
                                         RefusedName{"Wh?o", "Wh?.exp"}, RefusedName{"?", "?.exp"},
                                         RefusedName{"J.R.Ewing", "J.R.exp"}, RefusedName{"..", "...exp"}));

// In English the message is shown once, in English, in white; standard error is the same.
TEST_F(RunTest, InEnglishTheRefusedFileIsSaidInEnglishAlone) {
  subject::Subject s([](int, const subject::Trial&) { return subject::Answer{keys::kNfer, 500}; });
  s.attach(vm_.host);
  subject::answer_questions(vm_.host, "Li Wei", "", "", "", texts::kEnglish);
  std::string errors;
  EXPECT_EQ(run_bradok({"-len"}, nullptr, &errors), kit::kExitFileFailed);
  EXPECT_TRUE(s.trials().empty());
  // The whole screen is compared, so a Japanese line beside the English one would fail.
  EXPECT_EQ(vm_.machine.text().utf8(), screen({{10, spaces(10) + "The results file \"Li .exp\" cannot be created."}}));
  EXPECT_EQ(pc98::attr::colour_of(vm_.cell(10, 10).attr), 7);
  EXPECT_EQ(errors, "bradok: The results file \"Li .exp\" cannot be created. (the first three characters "
                    "of the name may not hold a blank, *, ?, ., /, \\ or a control character)\n");
}

// Two-byte names are checked character by character: a second byte of 5Ch is not a
// backslash.
struct TwoByteName {
  // The whole name goes into the header, while file has as many whole characters as fit in three
  // bytes.
  std::string name;  // Shift-JIS bytes
  std::string file;
};

class TwoByteNameTest : public RunTest, public testing::WithParamInterface<TwoByteName> {};

// Types the name byte by byte instead of through answer_questions, then checks both the file's
// name and the name in the header.
TEST_P(TwoByteNameTest, NameWithA5ChSecondByteMakesItsFile) {
  const TwoByteName& c = GetParam();
  PassPlan plan;
  subject::Subject s([&](int, const subject::Trial& t) { return plan.answer(t); });
  s.attach(vm_.host);
  // The name's bytes as the keyboard gives them, each a character code.
  vm_.host.when_text(subject::question(0), keys::word(0, static_cast<uint8_t>(c.name[0])), Duration::ms(800));
  for (size_t i = 1; i < c.name.size(); i++)
    vm_.host.after(Duration::ms(150), keys::word(0, static_cast<uint8_t>(c.name[i])));
  vm_.host.after(Duration::ms(300), keys::kReturn);
  // Return alone leaves age and sex empty, which gives the header its two closing commas.
  vm_.host.when_text(subject::question(1), keys::kReturn, Duration::ms(800));
  vm_.host.when_text(subject::question(2), keys::kReturn, Duration::ms(800));
  vm_.host.when_text(subject::question(3), *keys::for_char('1'), Duration::ms(800));
  vm_.host.after(Duration::ms(300), keys::kReturn);
  ASSERT_EQ(run_bradok({}), 0);
  EXPECT_EQ(entries(), std::vector<std::string>{c.file});
  std::vector<std::string> lines = lines_of(c.file);
  ASSERT_EQ(lines.size(), 73u);
  // Compares the end of the header: for a name of two bytes, the last four, which are the name and
  // two commas.
  EXPECT_EQ(lines[0].substr(lines[0].size() - c.name.size() - 2), c.name + ",,");
}

// The literals are split before the 1 because a hexadecimal escape takes in all hexadecimal digits
// that follow: "\x5c1" would be read as one escape. The third name has four bytes, and its second
// character would be cut in half at three, so the file name has just the first.
INSTANTIATE_TEST_SUITE_P(Names, TwoByteNameTest,
                         testing::Values(TwoByteName{"\x83\x5c", "\x83\x5c" "1.exp"},               // ソ
                                         TwoByteName{"\x95\x5c", "\x95\x5c" "1.exp"},               // 表
                                         TwoByteName{"\x8f\x5c\x94\x5c", "\x8f\x5c" "1.exp"},     // 十能
                                         TwoByteName{"a\x94\x5c", "a\x94\x5c" "1.exp"}));         // a能

// The answered trial is in the file whatever stops the run right after its key (the
// live host makes a closed window, Ctrl+C and SIGTERM all such a stop, status 2),
// and the tones start at the key's tick.
class StopAfterAnswerTest : public RunTest, public testing::WithParamInterface<int> {};

// Halts the machine a given time after the first test answer and expects that answer's line in the
// file, whichever tone or gap the halt falls in.
TEST_P(StopAfterAnswerTest, AnsweredTrialIsInTheFile) {
  // Added to the moment the key was taken, which the watch below works out from the trial's onset.
  const Duration after = Duration::ms(GetParam());  // from the tick that took the key
  PassPlan plan;
  subject::Subject s([&](int, const subject::Trial& t) { return plan.answer(t); });
  // Empty until the seventh trial, the first after six of practice, has its onset. For the pair 4
  // and 7 it then becomes onset + 346 ms.
  std::optional<pc98::Time> taken;
  s.watch = [&](pc98::Machine& m) {
    // The first test trial's key is taken at onset + its ticks - 1 ms.
    if (!taken && s.trials().size() == 7 && s.trials().back().onset != pc98::Time())
      taken = s.trials().back().onset + Duration::ms(300 + 10 * (s.trials().back().left - '0') +
                                                     (s.trials().back().right - '0') - 1);
    // The 2 given here comes back as the status of run_bradok.
    if (taken && m.now() >= *taken + after) m.stop(2);
  };
  s.attach(vm_.host);
  subject::answer_questions(vm_.host, "Yamada", "21", "1", "2");
  ASSERT_EQ(run_bradok({}), 2);
  ASSERT_TRUE(taken);
  // The plan was asked for one test answer, so the halt came before a second one.
  ASSERT_EQ(plan.lines.size(), 1u);
  // The header is compared with itself; what this checks is that one whole trial line follows it
  // and nothing else.
  EXPECT_EQ(lines_of("Yam2.exp"), (std::vector<std::string>{lines_of("Yam2.exp")[0], plan.lines[0]}));
  // The first tone of the answer starts at the tick that took the key.
  int from_taken = 0;
  // The practice answers sounded tones too, so those from the key's moment on are counted apart.
  // The limit lies 1 ms past the halt for a tone that starts at that very moment.
  for (const host::Tone& t : vm_.host.tones_until(vm_.machine.now() + Duration::ms(1)))
    from_taken += t.start >= *taken;
  EXPECT_GE(from_taken, 1);
  const std::vector<host::Tone> tones = vm_.host.tones_until(vm_.machine.now() + Duration::ms(1));
  // Counting back from the end finds the first of these tones: with 20 tones, 3 of them since the
  // key, it is number 17 counted from 0.
  EXPECT_EQ(tones[tones.size() - static_cast<size_t>(from_taken)].start, *taken);
}

// 0 halts at the tick of the key itself, the tightest case for the line to be in the file already.
INSTANTIATE_TEST_SUITE_P(Moments, StopAfterAnswerTest,
                         testing::Values(0, 1, 50, 95, 150, 400),  // at the key, in each tone, in the gap
                         [](const testing::TestParamInfo<int>& p) { return std::to_string(p.param) + "ms"; });

// Makes the creation of the file fail, with a name that is itself in order, and expects the same
// kind of ending as for a refused name.
TEST_F(RunTest, FileThatCannotBeCreatedEndsTheRunBeforeTheFirstBlock) {
  subject::Subject s([](int, const subject::Trial&) { return subject::Answer{keys::kNfer, 500}; });
  // Set when the removal succeeds. remove() takes away a directory just when it is empty, so this
  // also shows that the results file had not been made by the time of the notice.
  bool removed = false;
  s.watch = [&](pc98::Machine& m) {
    // The directory goes away while the practice notice is up.
    if (!removed && m.text().shows("最初の６試行は練習です。")) removed = std::filesystem::remove(dir_);
  };
  s.attach(vm_.host);
  subject::answer_questions(vm_.host, "Yamada", "21", "1", "2");
  std::string errors;
  EXPECT_EQ(run_bradok({}, nullptr, &errors), 1);
  EXPECT_TRUE(removed);
  EXPECT_TRUE(s.trials().empty());
  EXPECT_EQ(vm_.row(10), spaces(10) + "結果ファイル「Yam2.exp」を作成できません。");
  EXPECT_EQ(vm_.row(12), spaces(10) + "The results file \"Yam2.exp\" cannot be created.");
  // The reason in brackets is the system's own, because here the name passed the check and the
  // creation failed.
  EXPECT_EQ(errors, "bradok: The results file \"Yam2.exp\" cannot be created. (No such file or directory)\n");
  EXPECT_TRUE(vm_.machine.text().function_keys_shown());
}

using testsupport::FileSizeLimit;

// The header line of these runs is 41 bytes with its CR LF, a trial line 10.
struct FullDiskCase {
  // The largest size in bytes that a file may reach during the run, which stands in for a full
  // disk.
  rlim_t limit;
  size_t trials_presented;  // practice included
  size_t lines_kept;        // trial lines in the file
};

class FullDiskTest : public RunTest, public testing::WithParamInterface<FullDiskCase> {};

// Whatever part of a line still fits, the file must end with a whole one, and the run must stop at
// the trial whose line could not be written.
TEST_P(FullDiskTest, EndsTheRunWithTheMessageAndWholeLinesOnly) {
  const FullDiskCase& c = GetParam();
  PassPlan plan;
  subject::Subject s([&](int, const subject::Trial& t) { return plan.answer(t); });
  s.attach(vm_.host);
  subject::answer_questions(vm_.host, "Yamada", "21", "1", "2");
  int status;
  {
    // The braces confine the limit to the run, so that it does not outlast it into the checks.
    FileSizeLimit full(c.limit);
    status = run_bradok({});
  }
  EXPECT_EQ(status, 1);
  EXPECT_EQ(s.trials().size(), c.trials_presented);
  std::vector<std::string> lines = lines_of("Yam2.exp");
  // Below 41 bytes the header itself does not fit, and no part of it may remain.
  if (c.lines_kept == 0 && c.limit < 41) {
    EXPECT_TRUE(lines.empty());
  } else {
    ASSERT_EQ(lines.size(), 1 + c.lines_kept);
    // The plan has one line more than the file, the one that failed, so the comparison covers its
    // first lines_kept entries.
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()),
              std::vector<std::string>(plan.lines.begin(), plan.lines.begin() + c.lines_kept));
  }
  EXPECT_EQ(vm_.row(10), spaces(10) + "結果ファイル「Yam2.exp」に書き込めません。");
  EXPECT_EQ(vm_.row(12), spaces(10) + "The results file \"Yam2.exp\" cannot be written.");
  EXPECT_TRUE(vm_.machine.text().function_keys_shown());
  EXPECT_TRUE(vm_.machine.text().cursor_visible());
  EXPECT_EQ(vm_.machine.shown_page(), 0);
  EXPECT_EQ(vm_.dot(0, 275, 197), 0);  // the last digits are gone: white text stands on black
}

// In the last case the header and five lines take 41 + 50 = 91 of the 95 bytes. The sixth line has
// room for 4 of its 10, so five remain, after 6 + 6 = 12 trials presented.
INSTANTIATE_TEST_SUITE_P(Limits, FullDiskTest,
                         testing::Values(FullDiskCase{20, 0, 0},              // the header does not fit
                                         FullDiskCase{41, 7, 0},              // the first trial line does not
                                         FullDiskCase{41 + 5 * 10 + 4, 12, 5}));  // the sixth is cut

}  // namespace
