// A picture as PNG bytes in memory: the one encoder of the kit's pictures (the headless
// host's screenshots, the pattern writer's preview), through libpng.
#pragma once
#include <cstdint>
#include <string>

namespace kit {

// `pixels` holds height rows of width pixels, each `channels` bytes: 1 grey, 3 RGB,
// 8 bits a sample. The PNG's bytes go to *out. False when libpng cannot make it (a
// width or height of 0, or over libpng's limits); libpng prints nothing: the caller
// tells the failure.
// REQUIRES: channels 1 or 3; pixels holds width * height * channels bytes.
bool encode_png(const uint8_t* pixels, int width, int height, int channels, std::string* out);

}  // namespace kit
