// The keyboard's layout as the X server gives it, and the key names it calls for.
#include "host/sdl/keyboard_layout.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <string>

#include "support/xserver.hpp"

namespace host {
namespace {

using namespace std::string_literals;

TEST(KeyboardLayout, FirstGroupOfTheRulesNames) {
  struct Case {
    std::string value;
    std::string layout;
  };
  const Case cases[] = {
      {"evdev\0pc105\0us\0\0\0"s, "us"},
      {"evdev\0jp106\0jp\0\0\0"s, "jp"},
      {"evdev\0pc105\0us,jp\0,\0grp:alt_shift_toggle\0"s, "us"},  // the first group is the one in use at start
      {"evdev\0pc105\0jp,us\0\0\0"s, "jp"},
      {"evdev\0pc105\0de"s, "de"},  // the last zero byte missing
      {"evdev\0pc105\0\0\0\0"s, ""},
      {"evdev\0pc105"s, ""},
      {""s, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(first_layout(c.value), c.layout) << c.value;
}

TEST(KeyboardLayout, NferAndXferNamedOnlyForAJapaneseLayout) {
  EXPECT_STREQ(key_label_option(std::string("jp")), "-kn");
  EXPECT_STREQ(key_label_option(std::string("us")), "-ka");
  EXPECT_STREQ(key_label_option(std::string("jp(kana)")), "-ka");  // a variant is not in the layout field
  EXPECT_STREQ(key_label_option(std::nullopt), "-ka");
}

TEST(KeyboardLayout, ReadFromTheServerAndFollowsSetxkbmap) {
  EXPECT_EQ(x_keyboard_layout(":99999"), std::nullopt);  // no server there
  if (!testsupport::on_path("Xvfb") || !testsupport::on_path("setxkbmap")) GTEST_SKIP() << "no Xvfb or setxkbmap";
  testsupport::XServer x;
  std::string why;
  ASSERT_TRUE(x.start(640, 480, &why, false)) << why;
  EXPECT_EQ(x_keyboard_layout(x.display().c_str()), "us");  // Xvfb's own
  const pid_t p = testsupport::spawn({"setxkbmap", "-display", x.display(), "jp"}, {});
  int status = -1;
  ASSERT_EQ(waitpid(p, &status, 0), p);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(x_keyboard_layout(x.display().c_str()), "jp");
}

}  // namespace
}  // namespace host
