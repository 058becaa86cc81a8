/*
 * Gathers the kernel's time stamps of response key presses, so that a press that came through the
 * window can be given an earlier, closer time. Sources enter through open_devices or add; drain
 * reads them into one list in time order, and take removes the entry that fits a press. time_press
 * combines that entry with the stamper's bounds and sees only what an earlier drain has gathered.
 * Presses refer to their source by index, so a source must keep its position once added.
 */
#include "host/sdl/evdev_keys.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <linux/input.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "pc98/keys.hpp"

namespace host {
namespace {

// The kernel fills the bitmap as an array of unsigned long. With 64-bit longs, code 100 (Right
// Alt) is bit 36 of element 1.
bool has_key(const unsigned long* bits, int code) {
  constexpr int kBits = static_cast<int>(8 * sizeof(unsigned long));
  return (bits[code / kBits] >> (code % kBits)) & 1UL;
}

}  // namespace

EvdevKeys::~EvdevKeys() {
  for (Source& s : sources_) close(s.fd);
}

uint16_t EvdevKeys::word_of(uint16_t code) {
  switch (code) {
    case KEY_MUHENKAN:
    case KEY_LEFTALT:
      return pc98::keys::kNfer;
    case KEY_HENKAN:
    case KEY_RIGHTALT:
      return pc98::keys::kXfer;
    default:
      return 0;
  }
}

bool EvdevKeys::is_response_key(uint16_t word) { return word == pc98::keys::kNfer || word == pc98::keys::kXfer; }

int EvdevKeys::open_devices(const std::string& dir) {
  DIR* d = opendir(dir.c_str());
  if (!d) return 0;
  std::vector<std::string> paths;
  while (const dirent* e = readdir(d))
    if (std::strncmp(e->d_name, "event", 5) == 0) paths.push_back(dir + "/" + e->d_name);
  closedir(d);
  // readdir promises no order; sorting keeps the order of the sources steady. It is by text, so
  // event10 comes before event2.
  std::sort(paths.begin(), paths.end());
  int opened = 0;
  for (const std::string& path : paths) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    unsigned long keys[(KEY_MAX + 1) / (8 * sizeof(unsigned long)) + 1] = {};
    const bool response_keys = ioctl(fd, EVIOCGBIT(EV_KEY, sizeof keys), keys) >= 0 &&
                               (has_key(keys, KEY_MUHENKAN) || has_key(keys, KEY_HENKAN) ||
                                has_key(keys, KEY_LEFTALT) || has_key(keys, KEY_RIGHTALT));
    if (!response_keys) {
      close(fd);
      continue;
    }
    // From here add owns the descriptor and closes it itself on refusal, so it must not be closed
    // again here.
    opened += add(fd, path);
  }
  return opened;
}

bool EvdevKeys::add(int fd, const std::string& name) {
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    close(fd);
    return false;
  }
  if (S_ISCHR(st.st_mode)) {
    // Event devices stamp with CLOCK_REALTIME by default, which cannot be compared with the
    // monotonic read times.
    int clock = CLOCK_MONOTONIC;
    if (ioctl(fd, EVIOCSCLOCKID, &clock) != 0) {
      close(fd);
      return false;
    }
  }
  // read_source reads until nothing is left, so a blocking pipe would hang drain there.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  sources_.push_back(Source{fd, name, {}, true});
  return true;
}

std::vector<std::string> EvdevKeys::names() const {
  std::vector<std::string> out;
  for (const Source& s : sources_)
    if (s.trusted) out.push_back(s.name);
  return out;
}

bool EvdevKeys::any() const {
  return std::any_of(sources_.begin(), sources_.end(), [](const Source& s) { return s.trusted; });
}

void EvdevKeys::read_source(size_t index, int64_t now_ns) {
  Source& s = sources_[index];
  unsigned char buf[64 * sizeof(input_event)];
  for (;;) {
    const size_t have = s.partial.size();
    std::copy(s.partial.begin(), s.partial.end(), buf);
    const ssize_t n = read(s.fd, buf + have, sizeof buf - have);
    if (n <= 0) return;  // nothing more now, the end of a recording, or an error
    const size_t total = have + static_cast<size_t>(n);
    size_t off = 0;
    for (; off + sizeof(input_event) <= total; off += sizeof(input_event)) {
      input_event ev;
      std::memcpy(&ev, buf + off, sizeof ev);
      // value 1 is a press; 0 a release and 2 the key's own repeat.
      if (ev.type != EV_KEY || ev.value != 1) continue;
      const uint16_t word = word_of(ev.code);
      if (word == 0) continue;
      const int64_t at = static_cast<int64_t>(ev.input_event_sec) * 1'000'000'000 +
                         static_cast<int64_t>(ev.input_event_usec) * 1000;
      // One stamp from the future discredits the source's clock, so its presses already queued go
      // too, and drain skips it from now on.
      if (at > now_ns) {
        s.trusted = false;
        std::erase_if(presses_, [&](const Press& p) { return p.source == index; });
        return;
      }
      presses_.push_back(Press{word, at, index});
    }
    // Keeps the tail of a record cut off by the read. With 24-byte records, 30 bytes give one
    // record and leave 6 for the next read. The tail is always shorter than a record, so buf has
    // room for more.
    s.partial.assign(buf + off, buf + total);
  }
}

void EvdevKeys::drain(int64_t now_ns) {
  for (size_t i = 0; i < sources_.size(); ++i)
    if (sources_[i].trusted) read_source(i, now_ns);
  // Several devices: in time order.
  std::stable_sort(presses_.begin(), presses_.end(), [](const Press& a, const Press& b) { return a.at_ns < b.at_ns; });
}

std::optional<int64_t> EvdevKeys::take(uint16_t word, int64_t upper_ns, int64_t pairing_ns) {
  // Both ends of the window count: with upper at 500 ms and a pairing of 100 ms, a press at 399 is
  // dropped, 400 to 500 can match and 501 stays. The first match is the oldest because drain left
  // the list sorted.
  const int64_t lower = upper_ns - pairing_ns;
  // Presses of this key too old for it were never given to the window.
  std::erase_if(presses_, [&](const Press& p) { return p.word == word && p.at_ns < lower; });
  for (auto it = presses_.begin(); it != presses_.end(); ++it) {
    if (it->word != word || it->at_ns > upper_ns) continue;
    const int64_t at = it->at_ns;
    presses_.erase(it);
    return at;
  }
  return std::nullopt;
}

// The X bound can lie after the read: a stamp of 1000 ms gives 1001 ms for a press read at 1000.4.
// The kernel stamp is therefore sought before the earlier of the two, the same limit choose then
// applies.
KeyStamp time_press(KeyStamper& stamper, EvdevKeys& kernel, uint16_t word, int64_t read_ns,
                    std::optional<uint32_t> x_ms) {
  const std::optional<int64_t> x = stamper.x_bound(read_ns, x_ms);
  std::optional<int64_t> k;
  if (stamper.rule() == KeyRule::kEarliestStamp && EvdevKeys::is_response_key(word))
    k = kernel.take(word, x ? std::min(*x, read_ns) : read_ns, KeyStamper::kKernelPairing_ns);
  return stamper.choose(read_ns, x, k);
}

}  // namespace host
