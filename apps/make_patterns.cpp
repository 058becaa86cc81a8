// make_patterns: draws the ten digit images of the default pattern file from a font.
//   make_patterns [--font FILE] [--height DOTS] [--png FILE] [OUTPUT] | --help | --version
// OUTPUT defaults to symnum.ptn in the current directory.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bradok/experiment/pattern_format.hpp"
#include "kit/exit_status.hpp"
#include "kit/output_file.hpp"
#include "kit/stream_close.hpp"
#include "kit/version.hpp"
#include "tools/pattern_writer.hpp"

namespace {

// Goes to standard output for --help and to standard error for a bad command line. The side length
// is passed three times: as width, as height and as the upper limit of --height.
void usage(FILE* to) {
  std::fprintf(to,
               "usage: make_patterns [--font FILE] [--height DOTS] [--png FILE] [OUTPUT]\n"
               "  Draws the digits 0-9 as %d x %d black-on-white images and writes them as a\n"
               "  pattern file (ten lines of capital hexadecimal digits, CR LF).\n"
               "  --font FILE     TrueType font (default %s)\n"
               "  --height DOTS   height of the tallest digit, %d-%d (default %d)\n"
               "  --png FILE      also write a preview of the ten images\n"
               "  OUTPUT          the pattern file (default %s)\n"
               "  --help          this text\n"
               "  --version       the program's version\n",
               pattern_format::kSide, pattern_format::kSide, patterns::kDefaultFont, patterns::kMinHeight,
               pattern_format::kSide, patterns::kDefaultHeight, pattern_format::kDefaultFile);
}

}  // namespace

// Reads the options, checks the names, draws all ten digits and only then writes, so a failure in
// an earlier step leaves existing files untouched.
int main(int argc, char** argv) {
  std::string font = patterns::kDefaultFont, png, output = pattern_format::kDefaultFile;
  int height = patterns::kDefaultHeight;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    // An option that needs a value but stands last matches none of the value branches, and its
    // leading dash then sends it to the usage error.
    const bool has_value = i + 1 < argc;
    // Arguments are handled from left to right, so --help acts as soon as it is reached, and an
    // unknown option before it ends the program first.
    if (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0) {
      usage(stdout);
      return kit::close_output(stdout, "make_patterns", "the help", 0, kit::kExitPatternsOutputLost);
    } else if (std::strcmp(a, "--version") == 0) {
      kit::print_version("make_patterns");
      return kit::close_output(stdout, "make_patterns", "the version", 0, kit::kExitPatternsOutputLost);
    } else if (std::strcmp(a, "--font") == 0 && has_value) {
      // The extra step past the value keeps it from being read as OUTPUT on the next round.
      font = argv[++i];
    } else if (std::strcmp(a, "--height") == 0 && has_value) {
      height = std::atoi(argv[++i]);
    } else if (std::strcmp(a, "--png") == 0 && has_value) {
      png = argv[++i];
    } else if (a[0] != '-') {
      // With several plain names the last one wins.
      output = a;
    } else {
      usage(stderr);
      return kit::kExitPatternsUsage;
    }
  }

  // The font is read after the outputs are named: neither may be it.
  for (const std::string& out : {output, png}) {
    // With "--font a.ttf a.ttf" the program stops here, before writing could replace the font.
    if (kit::is_same_file(out, font)) {
      std::fprintf(stderr, "make_patterns: %s: is the font %s; nothing written\n", out.c_str(), font.c_str());
      return kit::kExitPatternsOutputIsInput;
    }
  }
  std::array<patterns::Bitmap, 10> bitmaps;
  std::string error;
  if (!patterns::render_digits(font, height, &bitmaps, &error)) {
    std::fprintf(stderr, "make_patterns: %s\n", error.c_str());
    return kit::kExitPatternsNoFont;
  }
  std::array<patterns::Image, 10> images;
  // The index is the digit itself, so images[3] is drawn from bitmaps[3].
  for (int d = 0; d < 10; ++d) images[d] = patterns::to_image(bitmaps[d]);
  const std::string text = patterns::pattern_file_text(images);

  // Each file by the kit's output rule: a device or a link stays what it is.
  if (!kit::write_file_whole(output, text, &error) ||
      (!png.empty() && !kit::write_file_whole(png, patterns::preview_png(bitmaps, 4), &error))) {
    // Either write can lead here. If the pattern file fails, the preview is not tried; if the
    // preview fails, the pattern file has already been written and stays.
    std::fprintf(stderr, "make_patterns: %s\n", error.c_str());
    return kit::kExitPatternsUnwritten;
  }
  return 0;
}
