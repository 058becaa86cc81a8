// The command line: -p names the pattern file, -e chooses the task, -l the language
// of the screens, -a the dots' shape (-a0 the picture at 4:3, as the PC-9801's
// monitors showed it; -a1 square), -k the keys the English screens name (-kn NFER
// and XFER, -ka Left Alt and Right Alt; the Japanese screens always name NFER and XFER).
#include <cctype>
#include <cstdio>
#include <cstring>

#include "bradok/experiment/experiment.hpp"
#include "bradok/experiment/texts.hpp"
#include "dos/dosfile.hpp"

static int16_t print_usage() {
  printf("%s", texts::kUsage1);
  printf("%s", texts::kUsage2);
  printf("%s", texts::kUsage3);
  fflush(stdout);
  return -1;
}

// -p: at most 23 characters of the name, and ".ptn" unless the name's fourth
// character from the end is ".". A name that leaves no room for ".ptn" is cut to 19.
static void set_pattern_name(const char* name) {
  size_t n = strlen(name);
  if (n > sizeof pattern_file_name - 1) n = sizeof pattern_file_name - 1;
  memcpy(pattern_file_name, name, n);
  pattern_file_name[n] = '\0';
  if (dos_has_extension(pattern_file_name, n)) return;
  if (n > sizeof pattern_file_name - 5) n = sizeof pattern_file_name - 5;
  memcpy(pattern_file_name + n, ".ptn", 5);
}

// -l: the two letters after it, in either case, name the language; the rest of the
// argument is not looked at (-lenglish is -len), as with -e.
static const texts::language* language_named(const char* name) {
  char a = static_cast<char>(tolower(static_cast<unsigned char>(name[0])));
  char b = a == '\0' ? '\0' : static_cast<char>(tolower(static_cast<unsigned char>(name[1])));
  if (a == 'j' && b == 'a') return &texts::kJapanese;
  if (a == 'e' && b == 'n') return &texts::kEnglish;
  return nullptr;
}

int16_t parse_options(int argc, char** argv) {
  for (int i = 1; i < argc; i++) {
    const char* arg = argv[i];
    if (arg[0] != '-') return print_usage();
    char letter = static_cast<char>(tolower(static_cast<unsigned char>(arg[1])));
    if (letter == 'e') {
      char task = static_cast<char>(tolower(static_cast<unsigned char>(arg[2])));
      if (task == 's') {
        task_mode = kModeSmaller;
      } else if (task == 'l') {
        task_mode = kModeLarger;
      } else {
        return print_usage();
      }
    } else if (letter == 'p') {
      set_pattern_name(arg + 2);
    } else if (letter == 'a') {
      if (arg[2] != '0' && arg[2] != '1') return print_usage();  // as with -e, the next character counts
      square_dots = static_cast<int16_t>(arg[2] - '0');
    } else if (letter == 'k') {
      char keys = static_cast<char>(tolower(static_cast<unsigned char>(arg[2])));
      if (keys != 'a' && keys != 'n') return print_usage();
      alt_key_labels = static_cast<int16_t>(keys == 'a');
    } else if (letter == 'l') {
      const texts::language* named = language_named(arg + 2);
      if (named == nullptr) return print_usage();
      shown_language = named;
    }
  }
  if (shown_language == &texts::kEnglish && alt_key_labels) shown_language = &texts::kEnglishAltKeys;
  if (pattern_file_name[0] == '\0') strcpy(pattern_file_name, pattern_format::kDefaultFile);
  if (task_mode == 0) task_mode = kModeLarger;
  return 0;
}
