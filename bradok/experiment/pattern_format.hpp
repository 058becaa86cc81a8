// The pattern file: the digit images the experiment shows, as the writer (tools/) makes
// them and the experiment's loader reads them.
//
// Ten text lines; line k holds the image of the digit k as pairs of hexadecimal digits,
// one pair a byte, high digit first. The writer writes capitals and ends each line with
// CR LF; the loader reads the file in DOS text mode (CR dropped, Ctrl-Z ends it).
//
// An image is in the LIO image format (pc98/lio_image.hpp: width word, height word,
// then the B, R and G planes). The kit's images are 64 x 64 dots: kImageBytes, written
// as 2 * kImageBytes hexadecimal digits.
//
// The loader keeps each image in a slot of kSlotBytes, one byte more than an image: it
// reads a line until its line feed or until the slot is full, so a line one byte longer
// than an image still fits, and a longer one runs on into the next slot. A slot is also
// the buffer length the images are put on the screen with.
#pragma once
#include <cstdint>

#include "pc98/lio_image.hpp"

namespace pattern_format {

inline constexpr char kDefaultFile[] = "symnum.ptn";  // read when no -p names one; the kit carries it

constexpr int16_t kDigits = 10;                              // lines, images and slots
constexpr int16_t kSide = 64;                                // dots a side
constexpr int16_t kHeaderBytes = lio_image::kHeaderBytes;                       // 4
constexpr int16_t kRowBytes = lio_image::row_bytes(kSide);                       // 8
constexpr int16_t kPlaneBytes = lio_image::plane_bytes(kSide, kSide);            // 512
constexpr int16_t kImageBytes = lio_image::image_bytes(kSide, kSide);            // 1540
static_assert(kImageBytes == 1540);
constexpr int16_t kSlotBytes = kImageBytes + 1;              // 1541

}  // namespace pattern_format
