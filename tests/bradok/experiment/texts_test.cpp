// Every Japanese text of the experiment, converted back from its Shift-JIS bytes.
#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

#include "bradok/experiment/texts.hpp"

namespace {

std::string cp932_to_utf8(const char* sjis) {
  iconv_t cd = iconv_open("UTF-8", "CP932");
  EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
  std::string in(sjis);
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

}  // namespace
