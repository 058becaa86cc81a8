/*
 * Feeds hand-made input_event records to EvdevKeys through pipes or a file and checks which
 * presses come back, and at what time. add() gives it a descriptor, drain() reads what has arrived
 * and is told the time of that reading, and take() hands out a press of the wanted key, limited by
 * a latest time and a pairing window. Tests drain first and take afterwards, since the presses
 * come from what was drained. The last test joins this source with KeyStamper through time_press()
 * and compares both the time and its origin.
 */
#include "host/sdl/evdev_keys.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/input.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "pc98/keys.hpp"
#include "support/scratch.hpp"

namespace host {
namespace {

using pc98::keys::kNfer;
using pc98::keys::kXfer;

constexpr int64_t kMs = 1'000'000;
constexpr int64_t kT = 3'600'000 * kMs;  // an hour of uptime, CLOCK_MONOTONIC ns

// Anything below a microsecond is cut off, so a time expected back exactly must be whole
// microseconds: kT + 5 ms + 250'000 ns becomes 3600 s and 5250 us.
input_event record(int64_t at_ns, uint16_t type, uint16_t code, int32_t value) {
  input_event ev{};
  ev.input_event_sec = static_cast<decltype(ev.input_event_sec)>(at_ns / 1'000'000'000);
  ev.input_event_usec = static_cast<decltype(ev.input_event_usec)>(at_ns % 1'000'000'000 / 1000);
  ev.type = type;
  ev.code = code;
  ev.value = value;
  return ev;
}
input_event press(int64_t at_ns, uint16_t code) { return record(at_ns, EV_KEY, code, 1); }

// The length is passed explicitly because the records contain zero bytes, which would end a C
// string.
std::string bytes_of(const std::vector<input_event>& evs) {
  return std::string(reinterpret_cast<const char*>(evs.data()), evs.size() * sizeof(input_event));
}

// A fake device: records written into a pipe that EvdevKeys reads.
class FakeDevice : public ::testing::Test {
 protected:
  // The write end stays open during the test, so drain() meets an empty pipe, not an end of file,
  // and has to return from it all the same.
  void SetUp() override {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    write_fd_ = fds[1];
    ASSERT_TRUE(keys_.add(fds[0], "fake"));
  }
  void TearDown() override { close(write_fd_); }
  // The few records sent fit in the pipe's buffer, so write() takes them whole and does not wait
  // for a reader, which would be this same thread.
  void send(const std::string& bytes) {
    ASSERT_EQ(write(write_fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void send(const std::vector<input_event>& evs) { send(bytes_of(evs)); }

  EvdevKeys keys_;
  int write_fd_ = -1;
};

TEST_F(FakeDevice, OnlyPressesOfTheResponseKeysAreKept) {
  send({
      record(kT, EV_MSC, MSC_SCAN, 0x7b),
      press(kT + 1 * kMs, KEY_MUHENKAN),
      record(kT + 2 * kMs, EV_KEY, KEY_MUHENKAN, 2),  // the key's own repeat
      record(kT + 3 * kMs, EV_KEY, KEY_MUHENKAN, 0),  // its release
      record(kT + 3 * kMs, EV_SYN, SYN_REPORT, 0),
      press(kT + 4 * kMs, KEY_A),
      press(kT + 5 * kMs + 250'000, KEY_HENKAN),
      press(kT + 6 * kMs, KEY_RIGHTALT),
  });
  keys_.drain(kT + 10 * kMs);
  // Wide enough to drop nothing here: the window reaches back to kT - 40 ms, before the first
  // record.
  const int64_t pairing = 50 * kMs;
  EXPECT_EQ(keys_.take(kNfer, kT + 10 * kMs, pairing), kT + 1 * kMs);
  EXPECT_EQ(keys_.take(kNfer, kT + 10 * kMs, pairing), std::nullopt) << "no press of its own for the repeat";
  EXPECT_EQ(keys_.take(kXfer, kT + 10 * kMs, pairing), kT + 5 * kMs + 250'000) << "to the us";
  EXPECT_EQ(keys_.take(kXfer, kT + 10 * kMs, pairing), kT + 6 * kMs) << "Right Alt is XFER too";
  EXPECT_EQ(keys_.take(kXfer, kT + 10 * kMs, pairing), std::nullopt);
}

TEST_F(FakeDevice, ARecordSplitAcrossReadsIsReadWhole) {
  const std::string b = bytes_of({press(kT + 2 * kMs, KEY_MUHENKAN)});
  // Ten bytes are less than one input_event, so the first drain() gets no complete record and must
  // keep the piece for the next one.
  send(b.substr(0, 10));
  keys_.drain(kT + 5 * kMs);
  EXPECT_EQ(keys_.take(kNfer, kT + 5 * kMs, 50 * kMs), std::nullopt);
  send(b.substr(10));
  keys_.drain(kT + 5 * kMs);
  EXPECT_EQ(keys_.take(kNfer, kT + 5 * kMs, 50 * kMs), kT + 2 * kMs);
}

TEST_F(FakeDevice, PressesTheWindowWasNotGivenAreDroppedLaterOnesWait) {
  // With the bound at +505 ms and a window of 100 ms, a press must lie between +405 and +505 ms.
  // The one at +0 is too old and is discarded, +500 is returned, and +520 stays queued until the
  // bound moves to +525.
  send({press(kT, KEY_MUHENKAN), press(kT + 500 * kMs, KEY_MUHENKAN), press(kT + 520 * kMs, KEY_MUHENKAN)});
  keys_.drain(kT + 530 * kMs);
  // The window is given a press with its bound at +505 ms: the first is long before.
  EXPECT_EQ(keys_.take(kNfer, kT + 505 * kMs, 100 * kMs), kT + 500 * kMs);
  EXPECT_EQ(keys_.take(kNfer, kT + 505 * kMs, 100 * kMs), std::nullopt) << "+520 ms belongs to a later press";
  EXPECT_EQ(keys_.take(kNfer, kT + 525 * kMs, 100 * kMs), kT + 520 * kMs);
}

TEST_F(FakeDevice, AStampAfterTheReadingShowsAnotherClockAndEndsTheSource) {
  // Stamped with the wall clock, as a device left at its default would be.
  const int64_t wall = int64_t{1'766'000'000} * 1'000'000'000;
  // The first press has a valid stamp, yet it is lost too: one stamp later than the reading
  // discredits the whole source, including what was read before it.
  send({press(kT + kMs, KEY_MUHENKAN), press(wall, KEY_HENKAN)});
  keys_.drain(kT + 10 * kMs);
  EXPECT_FALSE(keys_.any());
  EXPECT_TRUE(keys_.names().empty());
  EXPECT_EQ(keys_.take(kNfer, kT + 10 * kMs, 100 * kMs), std::nullopt) << "nothing of that source is used";
  send({press(kT + 11 * kMs, KEY_MUHENKAN)});
  keys_.drain(kT + 20 * kMs);
  EXPECT_EQ(keys_.take(kNfer, kT + 20 * kMs, 100 * kMs), std::nullopt);
}

TEST(EvdevKeys, ARecordingInAFileIsReadToItsEnd) {
  testsupport::ScratchDir dir;
  ASSERT_TRUE(dir.ok());
  const auto path = dir.path() / "keys.rec";
  ASSERT_TRUE(testsupport::write_file(path, bytes_of({press(kT, KEY_LEFTALT), press(kT + 3 * kMs, KEY_HENKAN)})));
  EvdevKeys keys;
  ASSERT_TRUE(keys.add(open(path.c_str(), O_RDONLY | O_CLOEXEC), path.string()));
  keys.drain(kT + 4 * kMs);
  keys.drain(kT + 4 * kMs);  // at the end: nothing more, nothing twice
  EXPECT_EQ(keys.take(kNfer, kT + 4 * kMs, 10 * kMs), kT);
  EXPECT_EQ(keys.take(kXfer, kT + 4 * kMs, 10 * kMs), kT + 3 * kMs);
  EXPECT_EQ(keys.take(kXfer, kT + 4 * kMs, 10 * kMs), std::nullopt);
}

TEST(EvdevKeys, AFolderWithoutDevicesOpensNone) {
  testsupport::ScratchDir dir;
  ASSERT_TRUE(dir.ok());
  // The name is like that of an event device, but the content is plain text in a regular file, so
  // the name alone must not be enough to open it.
  ASSERT_TRUE(testsupport::write_file(dir.path() / "event0", "not a device"));
  EvdevKeys keys;
  EXPECT_EQ(keys.open_devices(dir.path().string()), 0);
  EXPECT_FALSE(keys.any());
}

// The whole choice for one press, from the bounds the host has when it reads it.
TEST(TimePress, ThePressIsTimedByTheEarliestBoundThatBelongsToIt) {
  const int64_t read = kT + 40 * kMs + 300'000;  // read 0.3 ms into its ms
  const uint32_t read_ms = static_cast<uint32_t>(read / kMs);
  // x_ms is the X server's stamp in ms, word the key asked for. The X bound is the end of the
  // stamp's ms: read_ms - 8 is kT + 32 ms, so the bound is kT + 33 ms, and a kernel record at
  // +31.6 ms beats it. With x_ms equal to read_ms the bound is +41 ms, after the reading at +40.3
  // ms, so the reading wins.
  struct Case {
    const char* what;
    std::vector<input_event> kernel;
    std::optional<uint32_t> x_ms;
    uint16_t word;
    KeyRule rule;
    KeyStamp want;
  } cases[] = {
      {"read late, stamped by the kernel", {press(kT + 31 * kMs + 600'000, KEY_MUHENKAN)}, read_ms - 8, kNfer,
       KeyRule::kEarliestStamp, {kT + 31 * kMs + 600'000, StampSource::kKernel}},
      {"read late, no device record", {}, read_ms - 8, kXfer, KeyRule::kEarliestStamp,
       {(read / kMs - 7) * kMs, StampSource::kXServer}},
      {"read promptly, no device record", {}, read_ms, kNfer, KeyRule::kEarliestStamp, {read, StampSource::kRead}},
      {"the other key's record", {press(kT + 39 * kMs, KEY_HENKAN)}, read_ms, kNfer, KeyRule::kEarliestStamp,
       {read, StampSource::kRead}},
      {"not a response key", {press(kT + 39 * kMs, KEY_MUHENKAN)}, read_ms - 3, pc98::keys::kReturn,
       KeyRule::kEarliestStamp, {(read / kMs - 2) * kMs, StampSource::kXServer}},
      {"read-time rule", {press(kT + 31 * kMs, KEY_MUHENKAN)}, read_ms - 8, kNfer, KeyRule::kReadTime,
       {read, StampSource::kRead}},
  };
  for (const Case& c : cases) {
    EvdevKeys kernel;
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_TRUE(kernel.add(fds[0], "fake"));
    const std::string b = bytes_of(c.kernel);
    ASSERT_EQ(write(fds[1], b.data(), b.size()), static_cast<ssize_t>(b.size()));
    // Records already written stay readable after the close; drain() then finds the end of the
    // stream.
    close(fds[1]);
    // Drained 1 ms after the reading, later than every record in the table, so no stamp looks like
    // another clock's.
    kernel.drain(read + kMs);
    KeyStamper stamper;
    // Without this the stamper gives no X bound, and the cases that expect kXServer would fall
    // back to the reading.
    stamper.trust_x(true);
    stamper.set_rule(c.rule);
    const KeyStamp k = time_press(stamper, kernel, c.word, read, c.x_ms);
    EXPECT_EQ(k.at_ns, c.want.at_ns) << c.what;
    EXPECT_EQ(k.source, c.want.source) << c.what;
  }
}

}  // namespace
}  // namespace host
