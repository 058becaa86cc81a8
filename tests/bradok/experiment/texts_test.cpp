// Every Japanese text of the experiment, converted back from its Shift-JIS bytes.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bradok/experiment/experiment.hpp"
#include "bradok/experiment/texts.hpp"
#include "pc98/text_console.hpp"

namespace {

// Checks the experiment's screen texts in four ways. The stored Shift-JIS bytes are converted to
// UTF-8 and compared with a readable table; the placed texts of each language are printed on a
// simulated console to see where the cursor stops; the English versions are reduced to lists of
// marks that must equal the Japanese list; and a few texts are compared with what pc98::shown_text
// makes of them. The tests share only constants and helpers, so their order does not matter.
std::string cp932_to_utf8(const char* sjis) {
  iconv_t cd = iconv_open("UTF-8", "CP932");
  EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
  std::string in(sjis);
  // No CP932 byte grows to more than three bytes of UTF-8 (a half-width katakana byte does grow to
  // three), so four per byte is enough; the extra four leave some room even for an empty text.
  std::string out(in.size() * 4 + 4, '\0');
  char* ip = in.data();
  size_t il = in.size();
  char* op = out.data();
  size_t ol = out.size();
  size_t r = iconv(cd, &ip, &il, &op, &ol);
  iconv_close(cd);
  EXPECT_NE(r, static_cast<size_t>(-1)) << "not valid Shift-JIS";
  out.resize(out.size() - ol);
  return out;
}

struct TextCase {
  const char* sjis;
  const char* utf8;
};

// Escape sequences and %s are ASCII, so they come through the conversion unchanged and stand in
// both columns; the texts are compared before any word is filled in.
const TextCase kTexts[] = {
    {texts::kTaskWordSmaller, "小さい"},
    {texts::kTaskWordLarger, "大きい"},
    {texts::kInstructionTask, "\x1b[37m課題：%s値の方を選択する"},
    {texts::kInstruction1, "\x1b[36m  画面の中央に１桁の数字が左右に２つあらわれます。こ"},
    {texts::kInstruction2, "の２つの数字の値を比較して、\x1b[4;36m左側が%sときは'\x1b[7;18mNFER\x1b[0;36m'"},
    {texts::kInstruction3,
     "\x1b[36mキーを、\x1b[4;36m右側が%sときは'\x1b[7;18mXFER\x1b[0;36m'キーを押して下さい。"},
    {texts::kInstruction4, "反応は、できるだけ速くかつ正確に行って下さい。"},
    {texts::kQuestionName, "お名前をローマ字でタイプしていただけますか。"},
    {texts::kQuestionAge, "お歳はおいくつですか。"},
    {texts::kQuestionSex, "性別は？（0:女,1:男,2:その他）"},
    {texts::kQuestionRun, "実験は何回目になりますか。"},
    {texts::kPracticeNotice, "最初の６試行は練習です。"},
    {texts::kReadyPrompt, "\x1b[30m用意はいいですか"},
    {texts::kThanks, "\x1b[37mご協力ありがとうございました。"},
    {texts::kCreateFailed, "\x1b[37m結果ファイル「%s」を作成できません。"},
    {texts::kWriteFailed, "\x1b[37m結果ファイル「%s」に書き込めません。"},
};

TEST(TextsTest, ShiftJisBytesSayTheTexts) {
  for (const TextCase& c : kTexts) EXPECT_EQ(cp932_to_utf8(c.sjis), c.utf8);
}

TEST(TextsTest, TaskCharacterIsTheFirstTwoBytes) {
  EXPECT_EQ(std::string(texts::kTaskWordSmaller, 2), "\x8f\xac");
  EXPECT_EQ(std::string(texts::kTaskWordLarger, 2), "\x91\xe5");
}

// Where the console leaves the cursor after `text` (with the task word for %s) is
// printed at (column, row) of an empty screen: (column after it, row).
std::pair<int, int> end_of(const texts::placed& p, const char* word) {
  pc98::TextScreen screen;
  screen.set_function_keys_shown(false);
  pc98::Console console(screen);
  char line[256];
  // A text without %s ignores the extra argument. Anything past 255 bytes would be cut off here,
  // and the cursor would then stop too early.
  snprintf(line, sizeof line, p.text, word);
  screen.set_cursor(p.column, p.row);
  for (const char* c = line; *c != '\0'; ++c) console.write(static_cast<uint8_t>(*c));
  return {screen.cursor_column(), screen.cursor_row()};
}

TEST(TextsTest, EveryLanguagesTextsStayOnTheirRowsAndClearOfTheFields) {
  for (const texts::language* l : texts::kLanguages) {
    for (const char* word : {l->task_word_smaller, l->task_word_larger}) {
      std::vector<texts::placed> lines(std::begin(l->instructions), std::end(l->instructions));
      lines.push_back(l->practice_notice);
      lines.push_back(l->ready_prompt);
      lines.push_back(l->thanks);
      for (const texts::placed& p : lines) {
        auto [column, row] = end_of(p, word);
        EXPECT_EQ(row, p.row) << p.text;
        EXPECT_LT(column, 80) << p.text;
      }
      for (const texts::placed& q : l->questions) {
        auto [column, row] = end_of(q, word);
        EXPECT_EQ(row, q.row) << q.text;
        EXPECT_LE(column, texts::kFieldColumn) << q.text;  // ends where its field begins, at most
      }
    }
  }
  EXPECT_LE(texts::kFieldColumn + kNameLength, 80);
}

// The English screens show the same colours and keys in the same order, and are
// single-width text throughout.
// The marks of a text, in order: escape sequences ESC [ [0-9;>]* letter, the key
// names NFER and XFER (Left Alt and Right Alt stand for them), and the task word's %s.
void add_marks(const std::string& text, std::vector<std::string>* out) {
  // Going byte by byte works for the Japanese too: the second byte of a Shift-JIS character is
  // 0x40 or above, so neither ESC nor % can turn up inside one.
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\x1b' && i + 1 < text.size() && text[i + 1] == '[') {
      size_t j = i + 2;
      while (j < text.size() && (std::isdigit(static_cast<unsigned char>(text[j])) || text[j] == ';' || text[j] == '>'))
        ++j;
      if (j < text.size() && std::isalpha(static_cast<unsigned char>(text[j]))) {
        // For ESC [4;36m at i = 0, j starts at 2 and stops on the m at 6: seven bytes are taken,
        // and the loop's ++i goes on at 7.
        out->push_back(text.substr(i, j + 1 - i));
        i = j;
      }
      continue;
    }
    const std::pair<const char*, const char*> words[] = {
        {"NFER", "NFER"}, {"XFER", "XFER"}, {"Left Alt", "NFER"}, {"Right Alt", "XFER"}, {"%s", "%s"}};
    for (const auto& [word, mark] : words) {
      if (text.compare(i, std::strlen(word), word) == 0) {
        out->push_back(mark);
        // One less than the length, because the loop adds the last step: Left Alt has eight
        // characters, so i moves seven here.
        i += std::strlen(word) - 1;
        break;
      }
    }
  }
}

TEST(TextsTest, EnglishKeepsTheColoursKeysAndTaskWordsOfTheJapanese) {
  auto marks = [&](const texts::language& l) {
    std::vector<std::string> out;
    for (const texts::placed& p : l.instructions) {
      add_marks(p.text, &out);
      // The bar closes each text, so a mark that moves to a neighbouring line changes the list
      // even if the overall order of marks stays the same.
      out.push_back("|");
    }
    for (const char* t : {l.ready_prompt.text, l.thanks.text, l.create_failed, l.write_failed}) {
      add_marks(t, &out);
      out.push_back("|");
    }
    return out;
  };
  EXPECT_EQ(marks(texts::kEnglish), marks(texts::kJapanese));
  EXPECT_EQ(marks(texts::kEnglishAltKeys), marks(texts::kJapanese));
  // Pinning the size keeps the two comparisons above from passing on lists that hold no marks. By
  // the table at the top it is 9 closing bars (five instruction lines, four other texts), 13
  // escape sequences, 5 %s marks and the two key names.
  EXPECT_EQ(marks(texts::kJapanese).size(), 29u);  // 5 + 5 lines, 14 sequences, 4 task words, NFER, XFER
  for (const texts::language* l : {&texts::kEnglish, &texts::kEnglishAltKeys}) {
    const texts::language& en = *l;
    // The practice notice, the questions and the task words themselves are not in marks, so this
    // is the test's only look at them.
    std::vector<const char*> all = {en.task_word_smaller, en.task_word_larger, en.practice_notice.text,
                                    en.ready_prompt.text, en.thanks.text, en.create_failed, en.write_failed};
    for (const texts::placed& p : en.instructions) all.push_back(p.text);
    for (const texts::placed& p : en.questions) all.push_back(p.text);
    for (const char* t : all)
      for (const char* c = t; *c != '\0'; ++c) EXPECT_LT(static_cast<uint8_t>(*c), 0x80) << t;
  }
}

// The texts as they read on the screen: what the simulated subject looks for.
TEST(TextsTest, ShownTextIsWhatTheConsoleShows) {
  EXPECT_EQ(pc98::shown_text(texts::kReadyPrompt), "用意はいいですか");
  EXPECT_EQ(pc98::shown_text(texts::kInstruction1), "  画面の中央に１桁の数字が左右に２つあらわれます。こ");
  EXPECT_EQ(pc98::shown_text(texts::kEnglishInstruction2),
            "the screen. Compare them: if the left one is %s, press 'NFER'");
  EXPECT_EQ(pc98::shown_text("a\x1b[>5l\x1b[32mb   "), "ab");
}

}  // namespace
