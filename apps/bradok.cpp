// bradok for a subject at this computer: the experiment runs on the virtual
// PC-9801, shown in a full-screen window with the PC's keyboard and sound.
// Exit status: the program's own (0 complete or usage text, 1 pattern file or
// results file), 1 without a display, 2 when the run was stopped from outside.
#include <cstdio>
#include <string>
#include <vector>

#include "bradok/experiment/experiment.hpp"
#include "bradok/experiment/pattern_format.hpp"
#include "host/digit_size.hpp"
#include "host/sdl/keyboard_layout.hpp"
#include "host/sdl/sdl_host.hpp"
#include "kit/exit_status.hpp"
#include "pc98/machine.hpp"

int main(int argc, char** argv) {
  host::SdlHost host;
  pc98::Machine machine(host);
  // The window opens after the options and the pattern file have been read.
  host.set_picture([] {
    host::PictureChoice choice;
    choice.shape = square_dots == 1 ? host::DotShape::kSquare : host::DotShape::kOriginal;
    if (digit_images == nullptr) return choice;
    for (int d = 1; d <= 9; ++d) {  // the digits the trials show
      const uint8_t* image = digit_images + static_cast<size_t>(d) * pattern_format::kSlotBytes;
      choice.digits = host::union_box(choice.digits, host::ink_box(image, pattern_format::kSlotBytes));
    }
    return choice;
  });
  // The English screens name the keys this keyboard answers with, unless a -k of the
  // command line (read after this one) says otherwise.
  std::vector<char*> args(argv, argv + argc);
  std::string key_labels = host::key_label_option(host::x_keyboard_layout(nullptr));
  args.insert(args.begin() + (argc > 0 ? 1 : 0), key_labels.data());
  args.push_back(nullptr);
  const int status = machine.run(
      [&] { return static_cast<int>(bradok_main(static_cast<int>(args.size()) - 1, args.data())); });
  if (status == kit::kExitStopped) {
    // The answered trials reach the file as each is scored, so the file holds them all.
    if (results_file_made && results_trials_written > 0) {
      const std::string trials = results_trials_written == 1
                                     ? std::string("the one test trial answered so far is")
                                     : "all " + std::to_string(results_trials_written) + " test trials answered so far are";
      std::fprintf(stderr, "bradok: run stopped (%s); %s in %s\n", host.stop_reason(), trials.c_str(),
                   results_file_name);
    } else if (results_file_made) {
      std::fprintf(stderr,
                   "bradok: run stopped (%s) before the first test trial was answered; %s holds only its header "
                   "(practice trials are not recorded)\n",
                   host.stop_reason(), results_file_name);
    } else {
      std::fprintf(stderr, "bradok: run stopped (%s) before the results file was made; nothing was recorded\n",
                   host.stop_reason());
    }
  }
  report_kept_backup("bradok");
  return status;
}
