// The LIO functions on arbitrary parameter blocks and buffers: the graphics layer's
// operations with any arguments, raw blocks of any bytes, and blocks anywhere in
// memory (any DS:BX). Checks after every call, by comparing the memory and both pages
// with their copies from before it:
//   - memory changes only in the parameter block (the layer's own fields) and, for
//     a GGET that succeeded, in the image it wrote: exactly the bytes of the image
//     the block describes, inside the buffer the block names, within the 1 MiB;
//   - a call that fails (non-zero status) changes no page and no LIO state;
//   - drawing changes only the active page; GGET and GSCREEN change no page;
//   - GGET then GPUT1 of the same area at the same place gives back the same dots,
//     and GPUT1 then GGET gives back the image (its unused low bits cleared).
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bradok/display/lio.hpp"
#include "fuzz/support.hpp"
#include "host/headless/headless.hpp"
#include "pc98/lio_image.hpp"
#include "pc98/machine.hpp"

namespace {

using pc98::Graphics;
using pc98::LioRom;
using pc98::Memory;

constexpr uint16_t kBufferSizes[] = {20, 1541, 9000, 64};
constexpr size_t kPageBytes = Graphics::kPlanes * Graphics::kPlaneBytes;

const fuzz::Check check{"LIO check failed"};

// The state one call may change, taken before it.
struct Before {
  std::vector<uint8_t> memory;
  std::vector<uint8_t> pages[2];
  uint8_t active, display, mode;
};

class Harness {
 public:
  Harness(pc98::Machine& m, FuzzedDataProvider& in) : m_(m), in_(in) {
    lio_setup();
    for (uint16_t size : kBufferSizes) buffers_.push_back(static_cast<uint8_t*>(dseg_alloc(size)));
    lio_init();
  }

  void step() {
    switch (in_.ConsumeIntegralInRange<int>(0, 10)) {
      case 0: {
        int16_t a = small(), b = small(), c = small(), d = small();
        layer_call(0x1, [&] { return lio_screen(a, b, c, d); });
        break;
      }
      case 1: layer_call(0x5, [] { return lio_clear(); }); break;
      case 2: {
        int16_t v[9];
        for (int16_t& x : v) x = coord();
        const uint8_t* tile = buffer_or_null();
        layer_call(0x7, [&] { return lio_line(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], tile); });
        break;
      }
      case 3: {
        int16_t v[11];
        for (int16_t& x : v) x = coord();
        v[2] = static_cast<int16_t>(v[2] % 50);  // radii mostly small enough to fit a page
        v[3] = static_cast<int16_t>(v[3] % 50);
        const uint8_t* tile = buffer_or_null();
        layer_call(0x8, [&] {
          return lio_circle(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], tile);
        });
        break;
      }
      case 4: {
        int16_t x1 = coord(), y1 = coord(), x2 = coord(), y2 = coord();
        uint8_t* buf = buffer();
        int16_t length = length_for(buf);
        layer_call(0xB, [&] { return lio_get(x1, y1, x2, y2, buf, length); });
        break;
      }
      case 5: {
        int16_t x = coord(), y = coord();
        uint8_t* buf = buffer();
        int16_t length = length_for(buf), mode = small(), cs = small(), fc = small(), bc = small();
        layer_call(0xC, [&] { return lio_put(x, y, buf, length, mode, cs, fc, bc); });
        break;
      }
      case 6: {  // a raw block of any bytes
        std::vector<uint8_t> bytes = in_.ConsumeBytes<uint8_t>(23);
        if (!bytes.empty()) std::memcpy(lio_block, bytes.data(), bytes.size());
        raw_call(in_.ConsumeIntegral<uint8_t>() & 0x0F, dseg(), dseg_offset(lio_block));
        break;
      }
      case 7: {  // a block anywhere in memory
        uint16_t ds = in_.ConsumeIntegral<uint16_t>(), bx = in_.ConsumeIntegral<uint16_t>();
        raw_call(in_.ConsumeIntegral<uint8_t>() & 0x0F, ds, bx);
        break;
      }
      case 8: {  // buffer contents of any bytes, for GPUT1 and as tiles
        uint8_t* buf = buffer();
        size_t size = kBufferSizes[index_of(buf)];
        size_t at = in_.ConsumeIntegralInRange<size_t>(0, size - 1);
        std::vector<uint8_t> bytes = in_.ConsumeBytes<uint8_t>(in_.ConsumeIntegralInRange<size_t>(0, size - at));
        if (!bytes.empty()) std::memcpy(buf + at, bytes.data(), bytes.size());
        break;
      }
      case 9: get_then_put(); break;
      default: put_then_get(); break;
    }
  }

 private:
  int16_t small() { return static_cast<int16_t>(in_.ConsumeIntegralInRange<int>(-2, 20)); }
  // Mostly near the page, sometimes anything.
  int16_t coord() {
    if (in_.ConsumeIntegralInRange<int>(0, 7) == 0) return in_.ConsumeIntegral<int16_t>();
    return static_cast<int16_t>(in_.ConsumeIntegralInRange<int>(-8, 647));
  }
  size_t index_of(const uint8_t* buf) const {
    for (size_t i = 0; i < buffers_.size(); ++i) {
      if (buffers_[i] == buf) return i;
    }
    std::abort();
  }
  uint8_t* buffer() { return buffers_[in_.ConsumeIntegralInRange<size_t>(0, buffers_.size() - 1)]; }
  const uint8_t* buffer_or_null() { return in_.ConsumeBool() ? buffer() : nullptr; }
  // The buffer's size, or any length (the LIO can only trust what it is told).
  int16_t length_for(const uint8_t* buf) {
    int16_t real = static_cast<int16_t>(kBufferSizes[index_of(buf)]);
    return in_.ConsumeBool() ? real : in_.ConsumeIntegral<int16_t>();
  }

  // The copies are kept from call to call: only their contents are taken again.
  const Before& take() {
    Before& b = before_[taken_++ % 2];
    b.memory.assign(m_.memory().data(), m_.memory().data() + Memory::kSize);
    for (int p = 0; p < 2; ++p) b.pages[p].assign(m_.graphics().plane(p, 0), m_.graphics().plane(p, 0) + kPageBytes);
    b.active = m_.lio().active_page();
    b.display = m_.lio().display_code();
    b.mode = m_.lio().mode();
    return b;
  }
  bool page_same(const Before& b, int p) const {
    return std::memcmp(b.pages[p].data(), m_.graphics().plane(p, 0), kPageBytes) == 0;
  }

  // Memory outside [from, from + n) (wrapping at 1 MiB) and outside the image a
  // successful GGET with the block at `block` wrote is unchanged.
  // `block_bytes`: the memory the block is read from as the LIO saw it.
  void check_memory(const Before& b, uint32_t from, uint32_t n, int k, uint8_t status, uint32_t block,
                    const uint8_t* block_bytes) {
    uint32_t image = 0, image_n = 0;
    if (k == 0xB && status == 0) {
      auto word = [&](int off) {
        uint32_t at = block + off;
        return static_cast<int16_t>(block_bytes[at & (Memory::kSize - 1)] |
                                    block_bytes[(at + 1) & (Memory::kSize - 1)] << 8);
      };
      const Memory& mem = m_.memory();
      uint32_t w = static_cast<uint32_t>(word(4) - word(0) + 1), h = static_cast<uint32_t>(word(6) - word(2) + 1);
      image = Memory::linear(static_cast<uint16_t>(word(10)), static_cast<uint16_t>(word(8)));
      image_n = lio_image::image_bytes(w, h);
      check(image_n <= static_cast<uint16_t>(word(12)), "GGET image larger than its buffer's length");
      check(Memory::span_ok(image, image_n), "GGET image past the end of memory");
      check(mem.read16(image) == w && mem.read16(image + 2) == h, "GGET image header");
    }
    const uint8_t* now = m_.memory().data();
    constexpr uint32_t kChunk = 4096;
    for (uint32_t i = 0; i < Memory::kSize; ++i) {
      if (i % kChunk == 0 && std::memcmp(now + i, b.memory.data() + i, kChunk) == 0) {
        i += kChunk - 1;
        continue;
      }
      if (now[i] == b.memory[i]) continue;
      bool in_block = ((i - from) & (Memory::kSize - 1)) < n;
      bool in_image = i >= image && i - image < image_n;
      if (!in_block && !in_image) {
        std::fprintf(stderr, "byte %05X changed by LIO function %X\n", static_cast<unsigned>(i), k);
        std::abort();
      }
    }
  }

  void check_pages(const Before& b, int k, uint8_t status) {
    if (status != 0) {
      check(page_same(b, 0) && page_same(b, 1), "a failed call changed a page");
      check(m_.lio().active_page() == b.active && m_.lio().display_code() == b.display &&
                m_.lio().mode() == b.mode,
            "a failed call changed the LIO state");
      return;
    }
    bool draws = k == 0x5 || k == 0x7 || k == 0x8 || k == 0xC;
    int active = m_.lio().active_page();
    for (int p = 0; p < 2; ++p) {
      if (draws && p == active) continue;
      check(page_same(b, p), draws ? "drawing changed the page not active" : "a page changed without drawing");
    }
  }

  template <typename Call>
  uint8_t layer_call(int k, Call call) {
    const Before& b = take();
    uint8_t status = static_cast<uint8_t>(call());
    uint32_t block = Memory::linear(dseg(), dseg_offset(lio_block));
    check_memory(b, block, 23, k, status, block, m_.memory().data());
    check_pages(b, k, status);
    return status;
  }

  void raw_call(int k, uint16_t ds, uint16_t bx) {
    const Before& b = take();
    REGS r{};
    SREGS s{};
    r.x.bx = bx;
    s.ds = s.es = ds;
    int86x(0xA0 + k, &r, &r, &s);
    uint8_t status = r.h.ah;
    bool known = k == 0 || k == 1 || k == 5 || k == 7 || k == 8 || k == 0xB || k == 0xC;
    if (!known) check(status == LioRom::kUnsupported, "an unknown function reports itself");
    // The image may overwrite a block that lies anywhere: read it as it was before.
    check_memory(b, 0, 0, k, status, Memory::linear(ds, bx), b.memory.data());
    check_pages(b, k, status);
  }

  // A rectangle on the page, its image in the 9000-byte buffer.
  bool rectangle(int16_t* x1, int16_t* y1, int16_t* x2, int16_t* y2) {
    *x1 = static_cast<int16_t>(in_.ConsumeIntegralInRange<int>(0, 639));
    *y1 = static_cast<int16_t>(in_.ConsumeIntegralInRange<int>(0, 399));
    *x2 = static_cast<int16_t>(in_.ConsumeIntegralInRange<int>(*x1, std::min(639, *x1 + 150)));
    *y2 = static_cast<int16_t>(in_.ConsumeIntegralInRange<int>(*y1, std::min(399, *y1 + 100)));
    return lio_image::image_bytes(*x2 - *x1 + 1, *y2 - *y1 + 1) <= 9000;
  }

  void get_then_put() {
    int16_t x1, y1, x2, y2;
    if (!rectangle(&x1, &y1, &x2, &y2)) return;
    uint8_t* buf = buffers_[2];
    if (layer_call(0xB, [&] { return lio_get(x1, y1, x2, y2, buf, 9000); }) != 0) return;
    const Before& b = take();
    check(layer_call(0xC, [&] { return lio_put(x1, y1, buf, 9000, 0, 0, 0); }) == 0, "GPUT1 of a GGET image");
    check(page_same(b, m_.lio().active_page()), "GGET then GPUT1 gives back the same dots");
  }

  void put_then_get() {
    int16_t x1, y1, x2, y2;
    if (!rectangle(&x1, &y1, &x2, &y2)) return;
    uint8_t* src = buffers_[2];
    const uint32_t w = x2 - x1 + 1, h = y2 - y1 + 1, n = static_cast<uint32_t>(lio_image::row_bytes(w));
    const size_t size = lio_image::image_bytes(w, h), planes = size - lio_image::kHeaderBytes;
    std::vector<uint8_t> bytes = in_.ConsumeBytes<uint8_t>(planes);
    bytes.resize(planes);
    lio_image::put_header(src, static_cast<uint16_t>(w), static_cast<uint16_t>(h));
    std::memcpy(src + lio_image::kHeaderBytes, bytes.data(), bytes.size());
    if (layer_call(0xC, [&] { return lio_put(x1, y1, src, 9000, 0, 0, 0); }) != 0) return;
    std::vector<uint8_t> want(src, src + size);
    const uint8_t last = lio_image::last_byte_mask(w);
    for (uint32_t row = 0; row < lio_image::kPlanes * h; ++row) want[lio_image::kHeaderBytes + row * n + n - 1] &= last;
    uint8_t* dst = buffers_[2];
    std::memset(dst, 0xAA, size);
    check(layer_call(0xB, [&] { return lio_get(x1, y1, x2, y2, dst, 9000); }) == 0, "GGET of a GPUT1 image");
    check(std::memcmp(dst, want.data(), size) == 0, "GPUT1 then GGET gives back the image");
  }

  pc98::Machine& m_;
  FuzzedDataProvider& in_;
  std::vector<uint8_t*> buffers_;
  Before before_[2];  // a round trip holds one while the calls inside it take the other
  unsigned taken_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  host::HeadlessHost host;
  pc98::MachineConfig config;
  config.start = pc98::CivilTime{1990, 4, 1, 9, 0, 0, 0};
  pc98::Machine m(host, config);
  m.run([&] {
    Harness h(m, in);
    for (int i = 0; i < 48 && in.remaining_bytes() > 0; ++i) h.step();
    return 0;
  });
  return 0;
}
