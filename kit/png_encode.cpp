/*
 * Encodes rows of 8-bit pixels through libpng into a local string, which a write callback extends
 * piece by piece; the string moves to the caller only after the last chunk, so a failure leaves
 * *out untouched.
 */
#include "kit/png_encode.hpp"

#include <png.h>

#include <utility>

namespace kit {

bool encode_png(const uint8_t* pixels, int width, int height, int channels, std::string* out) {
  std::string bytes;
  // Errors end the encoding silently (their message would be a second line beside the
  // caller's); warnings are dropped.
  png_structp png = png_create_write_struct(
      PNG_LIBPNG_VER_STRING, nullptr, [](png_structp p, png_const_charp) { png_longjmp(p, 1); },
      [](png_structp, png_const_charp) {});
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // A libpng error in a later call jumps back here with 1, so this branch frees the structs both
  // after a failed creation and after an error midway. The null tests come first because
  // png_jmpbuf needs a valid png.
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(
      png, &bytes,
      [](png_structp p, png_bytep data, png_size_t n) {
        static_cast<std::string*>(png_get_io_ptr(p))->append(reinterpret_cast<const char*>(data), n);
      },
      nullptr);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               channels == 3 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  const size_t row = static_cast<size_t>(width) * channels;
  for (int y = 0; y < height; ++y) png_write_row(png, const_cast<png_bytep>(pixels + y * row));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  *out = std::move(bytes);
  return true;
}

}  // namespace kit
