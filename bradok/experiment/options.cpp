// The command line: -p names the pattern file, -e chooses the task, -a the dots'
// shape (-a0 the picture at 4:3, as the PC-9801's monitors showed it; -a1 square).
#include <cctype>
#include <cstdio>
#include <cstring>

#include "bradok/experiment/experiment.hpp"
#include "bradok/experiment/texts.hpp"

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
  if (n >= 4 && pattern_file_name[n - 4] == '.') return;
  if (n > sizeof pattern_file_name - 5) n = sizeof pattern_file_name - 5;
  memcpy(pattern_file_name + n, ".ptn", 5);
}

int16_t parse_options(int argc, char** argv) {
  for (int i = 1; i < argc; i++) {
    const char* arg = argv[i];
    if (arg[0] != '-') return print_usage();
    char letter = static_cast<char>(tolower(static_cast<unsigned char>(arg[1])));
    if (letter == 'e') {
      char task = static_cast<char>(tolower(static_cast<unsigned char>(arg[2])));
      if (task == 's') {
        task_mode = 5;
      } else if (task == 'l') {
        task_mode = 6;
      } else {
        return print_usage();
      }
    } else if (letter == 'p') {
      set_pattern_name(arg + 2);
    } else if (letter == 'a') {
      if ((arg[2] != '0' && arg[2] != '1') || arg[3] != '\0') return print_usage();
      square_dots = static_cast<int16_t>(arg[2] - '0');
    }
  }
  if (pattern_file_name[0] == '\0') strcpy(pattern_file_name, "symnum.ptn");
  if (task_mode == 0) task_mode = 6;
  return 0;
}
