// The effects summary and table, and the output files that are never half-written.
#include "expdata/effects_report.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "expdata/effects_fixtures.hpp"

namespace {

using namespace effects_fixtures;

std::vector<std::string> words_of_line(const std::string& text, const std::string& start) {
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(start, 0) != 0) continue;
    std::istringstream w(line);
    std::vector<std::string> words;
    for (std::string x; w >> x;) words.push_back(x);
    return words;
  }
  return {};
}

TEST(EffectsTsv, OneRowPerRunAndEffectWithNA) {
  expdata::StudyEffects s;
  s.add(hands());
  s.add(flat());
  // hands' values worked in effects_test.cpp: -3740/230, -4579/278, 1345/278, 35/3, -4.
  EXPECT_EQ(expdata::effects_tsv(s),
            "file\tsubject\ttask\teffect\testimate\tn\n"
            "HAN1.EXP\tsubject HAN1.EXP\tlarger\tdistance_slope\t-16.26086957\t9\n"
            "HAN1.EXP\tsubject HAN1.EXP\tlarger\tsize_distance\t-16.47122302\t9\n"
            "HAN1.EXP\tsubject HAN1.EXP\tlarger\tsize_smaller\t4.838129496\t9\n"
            "HAN1.EXP\tsubject HAN1.EXP\tlarger\tsnarc_slope\t11.66666667\t7\n"
            "HAN1.EXP\tsubject HAN1.EXP\tlarger\tcongruity\t-4\t9\n"
            "FLAT.EXP\tsubject FLAT.EXP\tNA\tdistance_slope\tNA\t3\n"
            "FLAT.EXP\tsubject FLAT.EXP\tNA\tsize_distance\tNA\t3\n"
            "FLAT.EXP\tsubject FLAT.EXP\tNA\tsize_smaller\tNA\t3\n"
            "FLAT.EXP\tsubject FLAT.EXP\tNA\tsnarc_slope\tNA\t0\n"
            "FLAT.EXP\tsubject FLAT.EXP\tNA\tcongruity\tNA\t3\n");
}

TEST(EffectsTsv, NamesThatHoldTabsQuotesOrLineEndsAreQuoted) {
  expdata::Run run = flat();
  run.subject = "Ono\tKen\r\n";
  run.file = "\"Quo\"te1.EXP";
  expdata::StudyEffects s;
  s.add(run);
  EXPECT_NE(expdata::effects_tsv(s).find("\n\"\"\"Quo\"\"te1.EXP\"\t\"Ono\tKen\r\n\"\tNA\tdistance_slope\t"),
            std::string::npos)
      << expdata::effects_tsv(s);
}

TEST(EffectsSummary, PooledEffectsFirstThenEachRun) {
  std::string text = expdata::effects_summary(three_runs());
  // distance_slope over linear and hands (flat has none): values from effects_test.cpp,
  // mean 17.87, SD 48.27, SE 34.13, t 0.52, 1 df, p 0.6929.
  EXPECT_EQ(words_of_line(text, "distance_slope"),
            (std::vector<std::string>{"distance_slope", "ms/unit", "2", "17.87", "48.27", "34.13", "0.52",
                                      "1", "0.6929"}));
  // snarc_slope from hands alone: a mean, nothing more.
  EXPECT_EQ(words_of_line(text, "snarc_slope"),
            (std::vector<std::string>{"snarc_slope", "ms/digit", "1", "11.67", "NA", "NA", "NA", "NA", "NA"}));
  EXPECT_EQ(words_of_line(text, "FLAT.EXP"),
            (std::vector<std::string>{"FLAT.EXP", "NA", "3", "NA", "NA", "NA", "NA", "NA", "subject",
                                      "FLAT.EXP"}));
  EXPECT_EQ(words_of_line(text, "LIN1.EXP"),
            (std::vector<std::string>{"LIN1.EXP", "smaller", "7", "52.00", "30.00", "10.00", "NA", "-15.00",
                                      "subject", "LIN1.EXP"}));
  EXPECT_LT(text.find("distance_slope"), text.find("LIN1.EXP"));
  // Error rate at distance 4: linear 1, hands 0.
  std::vector<std::string> error = words_of_line(text, "error rate");
  ASSERT_EQ(error.size(), 10u);
  EXPECT_EQ(error[5], "0.500");
}

}  // namespace
