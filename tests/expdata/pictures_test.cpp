// Whole pictures told from empty, cut and broken ones.
#include "expdata/pictures.hpp"

#include <gtest/gtest.h>

#include <string>

#include "support/scratch.hpp"

namespace {

const std::string kSignature("\x89PNG\r\n\x1a\n", 8);
// A chunk with a length, a type and its data; the CRC is not checked.
std::string chunk(const std::string& type, const std::string& data) {
  std::string c;
  // The length goes out as four bytes, highest first, and counts the data alone, not the type or
  // CRC: 300 bytes of data give 00 00 01 2C.
  for (int shift = 24; shift >= 0; shift -= 8) c += static_cast<char>((data.size() >> shift) & 0xff);
  return c + type + data + std::string("\x12\x34\x56\x78", 4);
}
const std::string kHeader = chunk("IHDR", std::string(13, '\x01'));
const std::string kEnd = chunk("IEND", "");
// The parts take 8 + 25 + 312 + 12 = 357 bytes, as each chunk adds 12 bytes to its data. These
// constants build on one another and are initialised in order of definition, so this one must stay
// last.
const std::string kPng = kSignature + kHeader + chunk("IDAT", std::string(300, 'z')) + kEnd;

TEST(Pictures, PngWholeOnlyWhenItsChunksEndWithIend) {
  struct Case {
    const char* about;
    std::string bytes;
    bool whole;
  };
  // The cut at 200 falls inside the IDAT data, which spans offsets 41 to 340. Dropping kEnd leaves
  // 345 bytes of complete chunks with no IEND. The overlong chunk joins three zero length bytes to
  // FF, claiming 255 bytes of data where none follow.
  const Case cases[] = {
      {"whole", kPng, true},
      {"empty", "", false},
      {"the signature alone", kSignature, false},
      {"cut inside a chunk", kPng.substr(0, 200), false},
      {"cut before IEND", kPng.substr(0, kPng.size() - kEnd.size()), false},
      {"IEND's CRC cut", kPng.substr(0, kPng.size() - 2), false},
      {"bytes after IEND", kPng + "x", false},
      {"a chunk longer than the file", kSignature + chunk("IDAT", "ab").substr(0, 3) + "\xff" + "IDAT", false},
      {"no signature", kPng.substr(8), false},
  };
  for (const Case& c : cases) EXPECT_EQ(expdata::whole_png(c.bytes), c.whole) << c.about;
}

TEST(Pictures, SvgWholeOnlyWhenItIsWellFormedWithAnSvgRoot) {
  struct Case {
    const char* about;
    const char* text;
    bool whole;
  };
  // The root is accepted with a namespace prefix. The case with a hole ends in the right tag while
  // text and g are still open, so looking only at the end of the file would not catch it.
  static const Case cases[] = {
      {"whole", "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\"><g><text>a &amp; b</text></g></svg>\n", true},
      {"prefixed root", "<s:svg xmlns:s=\"http://www.w3.org/2000/svg\"/>", true},
      {"empty", "", false},
      {"cut inside", "<?xml version=\"1.0\"?>\n<svg><g><path d=\"M 1 2", false},
      {"cut before the end tag", "<svg><g></g>\n", false},
      {"ends with </svg> but a hole inside", "<svg><g><text>a</svg>", false},
      {"another root", "<html></html>", false},
      {"text after the root", "<svg/>junk", false},
  };
  for (const Case& c : cases) EXPECT_EQ(expdata::whole_svg(c.text), c.whole) << c.about;
}

TEST(Pictures, AFileIsCheckedByItsExtension) {
  testsupport::ScratchDir dir;
  std::string why;
  // The added .part does not hide the kind of picture: the name is still taken as a PNG and the
  // whole bytes pass.
  ASSERT_TRUE(testsupport::write_file(dir.path() / "a.png.part", kPng));
  ASSERT_TRUE(testsupport::write_file(dir.path() / "b.svg", ""));
  EXPECT_TRUE(expdata::whole_picture((dir.path() / "a.png.part").string(), &why)) << why;
  EXPECT_FALSE(expdata::whole_picture((dir.path() / "b.svg").string(), &why));
  // A file of no bytes and a file that does not exist both fail, but with different reasons.
  EXPECT_EQ(why, "empty");
  EXPECT_FALSE(expdata::whole_picture((dir.path() / "none.png").string(), &why));
  EXPECT_EQ(why, "missing");
}

}  // namespace
