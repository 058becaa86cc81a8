/*
 * Reads the font files into two maps by character code, one for each glyph width, and answers
 * lookups from them. Each directory is read once, and its set is then shared by later callers.
 */
#include "pc98/glyphs.hpp"

#include <cstdio>
#include <map>
#include <memory>
#include <mutex>

namespace pc98 {

namespace {
int hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}
}  // namespace

const GlyphSet& GlyphSet::load(const std::string& dir) {
  // The lock is held while the files are read, so a second thread waits for a full set. Sets are
  // never removed, which keeps the returned references valid.
  static std::mutex mu;
  static std::map<std::string, std::unique_ptr<GlyphSet>> sets;
  std::lock_guard<std::mutex> lock(mu);
  auto& slot = sets[dir];
  if (!slot) {
    slot = std::make_unique<GlyphSet>();
    slot->read_file(dir + "/unifont_jp.hex", true);
    slot->read_file(dir + "/unifont.hex", false);
  }
  return *slot;
}

// Lines "XXXX:" and 32 (8 wide) or 64 (16 wide) hex digits. An earlier file wins.
void GlyphSet::read_file(const std::string& path, bool prefer) {
  FILE* f = std::fopen(path.c_str(), "r");
  if (!f) return;
  char line[512];
  while (std::fgets(line, sizeof line, f)) {
    char* colon = nullptr;
    uint32_t cp = 0;
    for (char* p = line; *p; ++p) {
      if (*p == ':') { colon = p; break; }
      int h = hex(*p);
      // A non-digit before the colon leaves colon null, and the line is skipped.
      if (h < 0) break;
      cp = cp << 4 | static_cast<uint32_t>(h);
    }
    if (!colon) continue;
    const char* d = colon + 1;
    size_t n = 0;
    while (hex(d[n]) >= 0) ++n;
    Glyph g;
    if (n == 32) {
      g.width = 8;
      // The byte moves to the high half to put the leftmost dot in bit 15: digits "18" become
      // 1800h.
      for (int r = 0; r < 16; ++r) g.rows[r] = static_cast<uint16_t>((hex(d[2 * r]) << 4 | hex(d[2 * r + 1])) << 8);
    } else if (n == 64) {
      g.width = 16;
      for (int r = 0; r < 16; ++r) {
        const char* q = d + 4 * r;
        g.rows[r] = static_cast<uint16_t>(hex(q[0]) << 12 | hex(q[1]) << 8 | hex(q[2]) << 4 | hex(q[3]));
      }
    } else {
      continue;
    }
    auto& map = g.width == 16 ? wide_ : narrow_;
    if (prefer) {
      // Here a later line replaces an earlier one with the same code and width; emplace below
      // keeps what is already there.
      map[cp] = g;
    } else {
      map.emplace(cp, g);
    }
  }
  std::fclose(f);
}

const Glyph* GlyphSet::find(char32_t c, bool wide) const {
  const auto& first = wide ? wide_ : narrow_;
  const auto& second = wide ? narrow_ : wide_;
  auto it = first.find(c);
  if (it != first.end()) return &it->second;
  // Any glyph is better than none, so the other width is tried; callers must not rely on the width
  // asked for.
  it = second.find(c);
  if (it != second.end()) return &it->second;
  return nullptr;
}

}  // namespace pc98
