// A simulated study written by bradok-sim's study mode into a scratch folder and read
// back as `expdata effects` reads it (telvar.cfg or another of its lists, the subject
// as the unit). Header only;
// a test that includes it links sim and expdata's reader and effects.
#pragma once
#include <gtest/gtest.h>

#include <sstream>

#include "expdata/effects.hpp"
#include "expdata/study.hpp"
#include "sim/study.hpp"
#include "support/scratch.hpp"

namespace testsupport {

inline expdata::StudyEffects simulated_study_effects(const sim::SimConfig& config, const char* list = "telvar.cfg") {
  ScratchDir dir(ScratchDir::kEnter);  // telvar.cfg's folder is "."
  EXPECT_TRUE(dir.ok());
  sim::SimConfig c = config;
  c.out_dir = dir.path().string();
  const sim::StudyOutcome out = sim::run_study(c, nullptr);
  EXPECT_EQ(out.status, 0) << out.error;
  std::ostringstream warnings;
  expdata::Study study(warnings);
  std::string error;
  expdata::Inputs inputs;
  inputs.config = list;
  EXPECT_EQ(study.open(inputs, &error), 0) << error;
  expdata::StudyEffects effects(expdata::Unit::kSubject);
  expdata::Run r;
  while (study.next(&r)) effects.add(r);
  effects.finish();
  EXPECT_EQ(study.status(), 0) << study.error();
  EXPECT_EQ(warnings.str(), "");
  return effects;
}

}  // namespace testsupport
