// A simulated subject at the headless host: it reads the screen as a person would
// (the questions and the ready prompt on the text screen, the two digits on the page
// shown) and answers with keys at believable times. Called whenever the machine
// waits; it presses keys through the host, never earlier than the machine's now.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "host/headless/headless.hpp"
#include "sim/model.hpp"

namespace sim {

struct Answers {
  std::string name = "Tanaka";
  std::string age = "21";
  std::string sex = "1";
  std::string run = "1";
};

// What the subject has done so far.
struct SubjectLog {
  int trials = 0;             // trials answered, practice included
  int unrecognised = 0;       // digit displays it could not read (answered by guessing)
  std::vector<std::string> snapshots;  // files written
  bool snapshot_failed = false;       // and no snapshot is tried after it
  std::string snapshot_error;         // which one, and why
};

class Subject {
 public:
  // Snapshots of trial `snapshot_trial` (1 = the first, practice included) go to
  // `snapshot_dir` when it is not empty.
  Subject(const Answers& answers, const ModelParams& model, uint32_t seed, std::string snapshot_dir = {},
          int snapshot_trial = 7);

  void look(pc98::Machine& m, pc98::Time now, host::HeadlessHost& host);
  const SubjectLog& log() const { return log_; }

  // The digit shown with its upper left corner at (x, y) on the page shown: the learned
  // image it matches best, or -1 when none matches well.
  int recognise(const pc98::Machine& m, int x, int y) const;

 private:
  enum class Phase { kEntry, kAwaitPrompt, kAwaitOnset };
  struct Learned {
    int width = 0, height = 0;
    std::vector<uint8_t> bytes;  // the image as loaded: header, then B, R, G planes
  };

  // Learns the ten images of the pattern file the program loaded.
  void learn(const pc98::Machine& m);
  void type_answer(pc98::Time start, const std::string& text, host::HeadlessHost& host);
  void snapshot(pc98::Machine& m, const char* phase);

  Answers answers_;
  ResponseModel model_;
  std::string snapshot_dir_;
  int snapshot_trial_;
  Phase phase_ = Phase::kEntry;
  int next_question_ = 0;
  bool task_smaller_ = false;  // read from the instruction screen
  int language_ = -1;          // of texts::kLanguages: the one whose first question showed
  bool learned_ = false;
  std::array<Learned, 10> images_;
  mutable std::vector<uint8_t> area_;  // recognise()'s working copy of a screen area
  uint64_t text_serial_ = 0;
  bool prompt_shown_ = false;
  bool fixation_taken_ = false;
  SubjectLog log_;
};

}  // namespace sim
