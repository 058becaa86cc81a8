// The experiment's screen texts as the console receives them: Shift-JIS bytes with
// the PC-9801 console's escape sequences. Each byte string has its text beside it.
// The screens in Japanese (the default) and in English, each language as one record
// of texts and places, which the simulated subject and the tests read too.
#pragma once
#include <cstdint>

namespace texts {

inline constexpr char kTaskWordSmaller[] = "\x8f\xac\x82\xb3\x82\xa2";  // 小さい
inline constexpr char kTaskWordLarger[] = "\x91\xe5\x82\xab\x82\xa2";   // 大きい

// The instruction screen; %s is the task word.
// ESC[37m 課題：%s値の方を選択する
inline constexpr char kInstructionTask[] =
    "\x1b[37m\x89\xdb\x91\xe8\x81" "F%s\x92l\x82\xcc\x95\xfb\x82\xf0\x91I\x91\xf0\x82\xb7\x82\xe9";
// ESC[36m   画面の中央に１桁の数字が左右に２つあらわれます。こ
inline constexpr char kInstruction1[] =
    "\x1b[36m  \x89\xe6\x96\xca\x82\xcc\x92\x86\x89\x9b\x82\xc9\x82P\x8c\x85\x82\xcc\x90\x94\x8e\x9a"
    "\x82\xaa\x8d\xb6\x89" "E\x82\xc9\x82Q\x82\xc2\x82\xa0\x82\xe7\x82\xed\x82\xea\x82\xdc\x82\xb7"
    "\x81" "B\x82\xb1";
// の２つの数字の値を比較して、ESC[4;36m左側が%sときは'ESC[7;18mNFERESC[0;36m'
inline constexpr char kInstruction2[] =
    "\x82\xcc\x82Q\x82\xc2\x82\xcc\x90\x94\x8e\x9a\x82\xcc\x92l\x82\xf0\x94\xe4\x8ar\x82\xb5\x82\xc4"
    "\x81" "A\x1b[4;36m\x8d\xb6\x91\xa4\x82\xaa%s\x82\xc6\x82\xab\x82\xcd'\x1b[7;18mNFER\x1b[0;36m'";
// ESC[36mキーを、ESC[4;36m右側が%sときは'ESC[7;18mXFERESC[0;36m'キーを押して下さい。
inline constexpr char kInstruction3[] =
    "\x1b[36m\x83L\x81[\x82\xf0\x81" "A\x1b[4;36m\x89" "E\x91\xa4\x82\xaa%s\x82\xc6\x82\xab\x82\xcd'"
    "\x1b[7;18mXFER\x1b[0;36m'\x83L\x81[\x82\xf0\x89\x9f\x82\xb5\x82\xc4\x89\xba\x82\xb3\x82\xa2\x81"
    "B";
// 反応は、できるだけ速くかつ正確に行って下さい。
inline constexpr char kInstruction4[] =
    "\x94\xbd\x89\x9e\x82\xcd\x81" "A\x82\xc5\x82\xab\x82\xe9\x82\xbe\x82\xaf\x91\xac\x82\xad\x82\xa9"
    "\x82\xc2\x90\xb3\x8am\x82\xc9\x8ds\x82\xc1\x82\xc4\x89\xba\x82\xb3\x82\xa2\x81" "B";

// The four questions.
// お名前をローマ字でタイプしていただけますか。
inline constexpr char kQuestionName[] =
    "\x82\xa8\x96\xbc\x91O\x82\xf0\x83\x8d\x81[\x83}\x8e\x9a\x82\xc5\x83^\x83" "C\x83v\x82\xb5\x82\xc4"
    "\x82\xa2\x82\xbd\x82\xbe\x82\xaf\x82\xdc\x82\xb7\x82\xa9\x81" "B";
// お歳はおいくつですか。
inline constexpr char kQuestionAge[] =
    "\x82\xa8\x8d\xce\x82\xcd\x82\xa8\x82\xa2\x82\xad\x82\xc2\x82\xc5\x82\xb7\x82\xa9\x81" "B";
// 性別は？（0:女,1:男,2:その他）
inline constexpr char kQuestionSex[] =
    "\x90\xab\x95\xca\x82\xcd\x81H\x81i0:\x8f\x97,1:\x92j,2:\x82\xbb\x82\xcc\x91\xbc\x81j";
// 実験は何回目になりますか。
inline constexpr char kQuestionRun[] =
    "\x8e\xc0\x8c\xb1\x82\xcd\x89\xbd\x89\xf1\x96\xda\x82\xc9\x82\xc8\x82\xe8\x82\xdc\x82\xb7\x82\xa9"
    "\x81" "B";

// 最初の６試行は練習です。
inline constexpr char kPracticeNotice[] =
    "\x8d\xc5\x8f\x89\x82\xcc\x82U\x8e\x8e\x8ds\x82\xcd\x97\xfb\x8fK\x82\xc5\x82\xb7\x81" "B";
// ESC[30m用意はいいですか
inline constexpr char kReadyPrompt[] = "\x1b[30m\x97p\x88\xd3\x82\xcd\x82\xa2\x82\xa2\x82\xc5\x82\xb7\x82\xa9";
// ESC[37mご協力ありがとうございました。
inline constexpr char kThanks[] =
    "\x1b[37m\x82\xb2\x8b\xa6\x97\xcd\x82\xa0\x82\xe8\x82\xaa\x82\xc6\x82\xa4\x82\xb2\x82\xb4\x82\xa2"
    "\x82\xdc\x82\xb5\x82\xbd\x81" "B";

// When the results file cannot be created; %s is its name.
// ESC[37m結果ファイル「%s」を作成できません。
inline constexpr char kCreateFailed[] =
    "\x1b[37m\x8c\x8b\x89\xca\x83t\x83@\x83" "C\x83\x8b\x81u%s\x81v\x82\xf0\x8d\xec\x90\xac\x82\xc5\x82"
    "\xab\x82\xdc\x82\xb9\x82\xf1\x81" "B";
inline constexpr char kCreateFailedEnglish[] = "The results file \"%s\" cannot be created.";
// Why, when the name answer does not fit a file name (standard error only).
inline constexpr char kNameRefusedReason[] =
    "the first three characters of the name may not hold a blank, *, ?, ., /, \\ or a control character";
// When a line cannot be written to the results file whole (a full disk); %s is its name.
// ESC[37m結果ファイル「%s」に書き込めません。
inline constexpr char kWriteFailed[] =
    "\x1b[37m\x8c\x8b\x89\xca\x83t\x83@\x83" "C\x83\x8b\x81u%s\x81v\x82\xc9\x8f\x91\x82\xab\x8d\x9e\x82"
    "\xdf\x82\xdc\x82\xb9\x82\xf1\x81" "B";
inline constexpr char kWriteFailedEnglish[] = "The results file \"%s\" cannot be written.";

// The English screens, laid out for single-width text: the same fields, colours and keys.
inline constexpr char kEnglishTaskWordSmaller[] = "smaller";
inline constexpr char kEnglishTaskWordLarger[] = "larger";
inline constexpr char kEnglishInstructionTask[] = "\x1b[37mTask: select the %s digit";
inline constexpr char kEnglishInstruction1[] = "\x1b[36m  Two one-digit numbers will appear side by side in the middle of";
inline constexpr char kEnglishInstruction2[] =
    "the screen. Compare them: \x1b[4;36mif the left one is %s, press '\x1b[7;18mNFER\x1b[0;36m'";
inline constexpr char kEnglishInstruction3[] =
    "\x1b[36mand \x1b[4;36mif the right one is %s, press '\x1b[7;18mXFER\x1b[0;36m'.";
inline constexpr char kEnglishInstruction4[] = "Answer as quickly and as accurately as you can.";
// The same for a keyboard without NFER and XFER, naming the keys that answer there;
// "Left Alt" leaves the row no room for "them".
inline constexpr char kEnglishAltInstruction2[] =
    "the screen. Compare: \x1b[4;36mif the left one is %s, press '\x1b[7;18mLeft Alt\x1b[0;36m'";
inline constexpr char kEnglishAltInstruction3[] =
    "\x1b[36mand \x1b[4;36mif the right one is %s, press '\x1b[7;18mRight Alt\x1b[0;36m'.";
inline constexpr char kEnglishQuestionName[] = "Please type your name in Roman letters.";
inline constexpr char kEnglishQuestionAge[] = "How old are you?";
inline constexpr char kEnglishQuestionSex[] = "Sex? (0: female, 1: male, 2: other)";
inline constexpr char kEnglishQuestionRun[] = "Run number (1 = your first time):";
inline constexpr char kEnglishPracticeNotice[] = "The first 6 trials are practice.";
inline constexpr char kEnglishReadyPrompt[] = "\x1b[30mAre you ready?";
inline constexpr char kEnglishThanks[] = "\x1b[37mThank you for taking part.";
inline constexpr char kEnglishCreateFailedShown[] = "\x1b[37mThe results file \"%s\" cannot be created.";
inline constexpr char kEnglishWriteFailedShown[] = "\x1b[37mThe results file \"%s\" cannot be written.";

// A text and the place (column, row) of its first character on the text screen.
struct placed {
  int16_t column, row;
  const char* text;
};

// Every text the experiment shows, in one language.
struct language {
  const char* task_word_smaller;
  const char* task_word_larger;
  placed instructions[5];  // the task line, then the paragraph; %s is the task word
  placed questions[4];     // name, age, sex, run number; each answer's field follows on its row
  placed practice_notice;
  placed ready_prompt;     // on the white page
  placed thanks;
  // The results file cannot be created, or written; %s is its name.
  const char* create_failed;
  const char* write_failed;
  bool english_below;      // the message also in English, two rows lower
};

inline constexpr language kJapanese = {
    kTaskWordSmaller,
    kTaskWordLarger,
    {{20, 0, kInstructionTask}, {10, 4, kInstruction1}, {10, 6, kInstruction2}, {10, 8, kInstruction3},
     {10, 10, kInstruction4}},
    {{2, 12, kQuestionName}, {16, 14, kQuestionAge}, {12, 16, kQuestionSex}, {14, 18, kQuestionRun}},
    {24, 10, kPracticeNotice},
    {32, 16, kReadyPrompt},
    {18, 8, kThanks},
    kCreateFailed,
    kWriteFailed,
    true,
};

inline constexpr language kEnglish = {
    kEnglishTaskWordSmaller,
    kEnglishTaskWordLarger,
    {{20, 0, kEnglishInstructionTask}, {10, 4, kEnglishInstruction1}, {10, 6, kEnglishInstruction2},
     {10, 8, kEnglishInstruction3}, {10, 10, kEnglishInstruction4}},
    {{6, 12, kEnglishQuestionName}, {6, 14, kEnglishQuestionAge}, {6, 16, kEnglishQuestionSex},
     {6, 18, kEnglishQuestionRun}},
    {24, 10, kEnglishPracticeNotice},
    {32, 16, kEnglishReadyPrompt},
    {26, 8, kEnglishThanks},
    kEnglishCreateFailedShown,
    kEnglishWriteFailedShown,
    false,
};

// English for a keyboard whose NFER and XFER are Left Alt and Right Alt.
inline constexpr language kEnglishAltKeys = {
    kEnglishTaskWordSmaller,
    kEnglishTaskWordLarger,
    {{20, 0, kEnglishInstructionTask}, {10, 4, kEnglishInstruction1}, {10, 6, kEnglishAltInstruction2},
     {10, 8, kEnglishAltInstruction3}, {10, 10, kEnglishInstruction4}},
    {kEnglish.questions[0], kEnglish.questions[1], kEnglish.questions[2], kEnglish.questions[3]},
    kEnglish.practice_notice,
    kEnglish.ready_prompt,
    kEnglish.thanks,
    kEnglish.create_failed,
    kEnglish.write_failed,
    kEnglish.english_below,
};

// The languages bradok can show, in the order the simulated subject tries them.
inline constexpr const language* kLanguages[] = {&kJapanese, &kEnglish, &kEnglishAltKeys};

// The answers' fields: the column where each begins, on its question's row.
constexpr int16_t kFieldColumn = 46;

inline constexpr char kUsage1[] = "\nusage BRADOK [-pPtnFile] [-e{s|l}]\n";
inline constexpr char kUsage2[] = "  PtnFile: Stimu. PaternFile name, SYMNUM.PTN(default)\n";
inline constexpr char kUsage3[] = "  s: select smaller, l: select larger(default)\n";
inline constexpr char kPatternOpenError[] = "\nstimu.patern file %s open error.\n";

inline constexpr char kExperimentMode[] = "\x1b[>1h\x1b[2J\x1b[>5h";
inline constexpr char kNormalMode[] = "\x1b[>1l\x1b[2J\x1b[>5l";
inline constexpr char kCursorShown[] = "\x1b[>5l";
inline constexpr char kCursorHidden[] = "\x1b[>5h";
inline constexpr char kQuestionsColour[] = "\x1b[>5l\x1b[32m";

}  // namespace texts
