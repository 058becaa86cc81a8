// Which keys answer on this PC's keyboard, for the screens that name them: a Japanese
// keyboard has Muhenkan and Henkan, the PC-98's NFER and XFER, beside the space bar;
// any other has Left Alt and Right Alt there (both answer on every keyboard).
// Told from the X server's keyboard layout (the first group of _XKB_RULES_NAMES on
// the root window, which setxkbmap and the server's configuration set): "jp" is a
// Japanese keyboard. The keymap itself cannot tell: the usual evdev layouts bind
// Muhenkan and Henkan on every keyboard, US ones too.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace host {

// The layout of the first group in the property's value: rules, model, layout,
// variant and options, each ended by a zero byte ("evdev\0pc105\0us,jp\0\0\0" gives
// "us"). Empty when the value holds no layout.
std::string first_layout(std::string_view rules_names);

// The first group's layout on `display` (nullptr: $DISPLAY) through a connection of
// its own; nullopt when there is no X server to ask or it does not say.
std::optional<std::string> x_keyboard_layout(const char* display);

// The option that makes the English screens name this keyboard's answer keys: "-kn"
// (NFER and XFER) for the layout "jp", "-ka" (Left Alt and Right Alt) for any other
// or none known.
const char* key_label_option(const std::optional<std::string>& layout);

}  // namespace host
