// Whole pictures: see pictures.hpp.
#include "expdata/pictures.hpp"

#include <expat.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>

namespace expdata {
namespace {

// The caller must leave four bytes from `at` on. The cast stops a byte of 0x80 or more from being
// sign-extended; the bytes 00 00 01 02 give 258.
uint32_t big_endian(std::string_view b, size_t at) {
  uint32_t v = 0;
  for (size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
  return v;
}

// Elements start in document order, so the first name stored is the root's and later calls change
// nothing.
void XMLCALL on_element(void* data, const XML_Char* name, const XML_Char** /*attributes*/) {
  auto* root = static_cast<std::string*>(data);
  if (root->empty()) *root = name;
}

}  // namespace

bool whole_png(std::string_view b) {
  static constexpr std::string_view kSignature("\x89PNG\r\n\x1a\n", 8);
  if (!b.starts_with(kSignature)) return false;
  // Each chunk: length, type, data, CRC.
  for (size_t at = kSignature.size(); at + 12 <= b.size();) {
    uint32_t length = big_endian(b, at);
    // The loop's condition keeps this subtraction from wrapping, and nothing is added to a length
    // not yet checked. With `at` 8 in a file of 30 bytes, at most 10 bytes of data fit.
    if (length > b.size() - at - 12) return false;
    std::string_view type = b.substr(at + 4, 4);
    at += 12 + length;
    // Bytes after IEND fail the check, as does running out of chunks before it.
    if (type == "IEND") return at == b.size();
  }
  return false;
}

bool whole_svg(std::string_view b) {
  XML_Parser parser = XML_ParserCreate(nullptr);
  if (parser == nullptr) return false;
  std::string root;
  XML_SetUserData(parser, &root);
  XML_SetStartElementHandler(parser, on_element);
  bool ok = true;
  // In pieces, since expat takes an int length.
  constexpr size_t kPiece = size_t{1} << 20;
  for (size_t at = 0; ok && at < b.size(); at += kPiece) {
    size_t n = std::min(kPiece, b.size() - at);
    ok = XML_Parse(parser, b.data() + at, static_cast<int>(n), 0) == XML_STATUS_OK;
  }
  // The closing call lets expat report an element left open, or no element at all in an empty
  // file.
  ok = ok && XML_Parse(parser, nullptr, 0, 1) == XML_STATUS_OK;
  XML_ParserFree(parser);
  // An element name may carry its namespace prefix.
  return ok && (root == "svg" || root.ends_with(":svg"));
}

bool whole_pdf(std::string_view bytes) {
  if (!bytes.starts_with("%PDF-")) return false;
  const std::string_view tail = bytes.substr(bytes.size() > 64 ? bytes.size() - 64 : 0);
  return tail.find("%%EOF") != std::string_view::npos;
}

bool whole_picture(const std::string& path, std::string* why) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *why = "missing";
    return false;
  }
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    *why = "cannot be read";
    return false;
  }
  std::string_view name = path;
  // "a.png.part" is judged as "a.png"; a name with none of the three endings is never whole.
  if (name.ends_with(".part")) name.remove_suffix(5);
  bool whole = name.ends_with(".png")   ? whole_png(bytes)
               : name.ends_with(".svg") ? whole_svg(bytes)
                                        : name.ends_with(".pdf") && whole_pdf(bytes);
  if (!whole) *why = bytes.empty() ? "empty" : "cut short or broken";
  return whole;
}

}  // namespace expdata
