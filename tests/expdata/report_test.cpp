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

TEST(EffectsTsv, OneRowPerUnitAndEffectWithMissingValuesAndTheSelection) {
  expdata::StudyEffects s(expdata::Unit::kRun);
  s.add(hands());
  s.add(flat());  // of no known task: in no row
  s.finish();
  // hands' values worked in effects_test.cpp: -3740/230, -4579/278, 1345/278, 35/3, 5, -15.
  const std::string sel = "\trun\tall\t100-3000\tnone\tnone\t0\n";
  EXPECT_EQ(expdata::effects_tsv(s),
            "subject\tfile\ttask\truns\teffect\testimate\tn\tunit\ttrials\twindow_ms\ttrim\texclusions\tn_excluded\n"
            "subject HAN1.EXP\tHAN1.EXP\tlarger\t1\tdistance_slope\t-16.26086957\t9" + sel +
            "subject HAN1.EXP\tHAN1.EXP\tlarger\t1\tsize_distance\t-16.47122302\t9" + sel +
            "subject HAN1.EXP\tHAN1.EXP\tlarger\t1\tsize_smaller\t4.838129496\t9" + sel +
            "subject HAN1.EXP\tHAN1.EXP\tlarger\t1\tsnarc_slope\t11.66666667\t7" + sel +
            "subject HAN1.EXP\tHAN1.EXP\tlarger\t1\tsnarc_trial\t5\t8" + sel +
            "subject HAN1.EXP\tHAN1.EXP\tlarger\t1\thand\t-15\t8" + sel +
            "subject HAN1.EXP\tHAN1.EXP\tlarger\t1\tcongruity\t\t9" + sel +
            // The error effects, over its 9 lines, none of them an error.
            "subject HAN1.EXP\tHAN1.EXP\tlarger\t1\terror_distance_slope\t0\t9" + sel +
            "subject HAN1.EXP\tHAN1.EXP\tlarger\t1\terror_snarc\t0\t9" + sel +
            "subject HAN1.EXP\tHAN1.EXP\tlarger\t1\terror_hand\t0\t9" + sel +
            "subject HAN1.EXP\tHAN1.EXP\tlarger\t1\terror_congruity\t\t9" + sel);
}

TEST(EffectsTsv, AFieldWithTabsOrQuotesIsQuoted) {
  expdata::Run run = hands();
  run.subject = "Ono\tKen \"K\"\r\n";
  expdata::StudyEffects s(expdata::Unit::kSubject);
  s.add(run);
  s.finish();
  EXPECT_NE(expdata::effects_tsv(s).find("\n\"Ono\tKen \"\"K\"\"\r\n\"\t\tlarger\t1\t"), std::string::npos)
      << expdata::effects_tsv(s);
  EXPECT_EQ(expdata::tsv_row({"a", "b c", ""}), "a\tb c\t\n");
}

TEST(EffectsTsv, NamesThatHoldTabsQuotesOrLineEndsAreQuoted) {
  expdata::Run run = hands();
  run.subject = "Ono\tKen\r\n";
  run.file = "\"Quo\"te1.EXP";
  expdata::StudyEffects s(expdata::Unit::kRun);
  s.add(run);
  s.finish();
  EXPECT_NE(expdata::effects_tsv(s).find("\n\"Ono\tKen\r\n\"\t\"\"\"Quo\"\"te1.EXP\"\tlarger\t1\tdistance_slope\t"),
            std::string::npos)
      << expdata::effects_tsv(s);
}

// Two subjects, both tasks each: a row per effect and scope with n, df = subjects - 1,
// the CI and d_z; congruity NA within a task, a number in "both".
expdata::StudyEffects two_subjects() {
  expdata::StudyEffects s(expdata::Unit::kSubject);
  for (const char* name : {"A", "B"}) {
    expdata::Run lin = linear(), han = hands();
    lin.subject = han.subject = name;
    if (name[0] == 'B') {
      for (expdata::Trial& t : lin.trials) t.rt_ms += t.left > t.right ? 20 : 0;  // smaller on the right slower
    }
    s.add(lin);
    s.add(han);
  }
  s.finish();
  return s;
}

std::vector<std::string> tsv_line(const std::string& text, const std::string& start) {
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(start, 0) != 0) continue;
    std::vector<std::string> f;
    size_t from = 0;
    for (size_t tab; (tab = line.find('\t', from)) != std::string::npos; from = tab + 1) {
      f.push_back(line.substr(from, tab - from));
    }
    f.push_back(line.substr(from));
    return f;
  }
  return {};
}

TEST(SummaryTsv, ARowPerEffectAndTaskWithItsCounts) {
  const std::string tsv = expdata::summary_tsv(two_subjects());
  EXPECT_EQ(tsv.substr(0, tsv.find('\n')),
            "effect\ttask\tunit_of_measure\tn_subjects\tn_runs\tmean\tsd\tse\tt\tdf\tp\tci_low\tci_high\td_z\t"
            "note\tunit\ttrials\twindow_ms\ttrim\tp_holm\td_z_ci_low\td_z_ci_high\tbf10\texclusions\tn_excluded");
  // Congruity of A: (-15 + -4) / 2 = -9.5; of B, whose smaller-on-the-right answers in
  // the smaller task are 20 ms slower: (5 + -4) / 2 = 0.5. Mean -4.5, SD sqrt(50),
  // SE 5, t -0.9, 1 df: p = 1 - (2/pi) atan 0.9; CI -4.5 -+ 12.7062047362 * 5.
  const auto both = tsv_line(tsv, "congruity\tboth\t");
  ASSERT_EQ(both.size(), 25u) << tsv;
  EXPECT_EQ(both[3], "2");
  EXPECT_EQ(both[4], "4");
  EXPECT_EQ(std::stod(both[5]), -4.5);
  EXPECT_NEAR(std::stod(both[6]), std::sqrt(50.0), 1e-8);
  EXPECT_NEAR(std::stod(both[8]), -0.9, 1e-9);
  EXPECT_EQ(both[9], "1");
  EXPECT_NEAR(std::stod(both[10]), 1 - 2 / std::acos(-1.0) * std::atan(0.9), 1e-9);
  EXPECT_NEAR(std::stod(both[11]), -4.5 - 12.7062047362 * 5, 1e-6);
  EXPECT_NEAR(std::stod(both[12]), -4.5 + 12.7062047362 * 5, 1e-6);
  EXPECT_NEAR(std::stod(both[13]), -4.5 / std::sqrt(50.0), 1e-9);
  EXPECT_EQ(both[14], "");
  EXPECT_EQ(both[15], "subject");
  const auto within = tsv_line(tsv, "congruity\tsmaller\t");
  ASSERT_EQ(within.size(), 25u);
  EXPECT_EQ(within[3], "");
  EXPECT_EQ(within[5], "");
  EXPECT_EQ(within[14], "confounded with the hand");
  // The hand in the smaller task: A 470 - 1390/3; B's XFER answers (smaller on the
  // right) 20 ms slower: 490 - 1390/3. Mean 480 - 1390/3, df 1.
  const auto hand = tsv_line(tsv, "hand\tsmaller\t");
  EXPECT_NEAR(std::stod(hand[5]), 480 - 1390.0 / 3, 1e-8);
  EXPECT_EQ(hand[9], "1");
}

TEST(ByDistanceTsv, EachTasksRtAndErrorRows) {
  const std::string tsv = expdata::by_distance_tsv(two_subjects());
  // Error rate at distance 4 in the smaller task: both subjects' linear runs, 1 each.
  const auto e4 = tsv_line(tsv, "smaller\terror_rate\t4\t");
  ASSERT_EQ(e4.size(), 16u) << tsv;
  EXPECT_EQ(e4[3], "2");
  EXPECT_EQ(e4[5], "1");
  EXPECT_EQ(e4[7], "0");
  // RT at distance 1 in the larger task: hands (560 + 530 + 600) / 3 for both.
  const auto rt1 = tsv_line(tsv, "larger\trt_ms\t1\t");
  EXPECT_NEAR(std::stod(rt1[5]), 1690.0 / 3, 1e-7);
  EXPECT_EQ(tsv_line(tsv, "larger\trt_ms\t6\t")[3], "0");
}

TEST(EffectsSummary, HeaderLinesThenEachTaskThenBothThenEachUnit) {
  const std::string text = expdata::effects_summary(two_subjects());
  EXPECT_EQ(text.substr(0, text.find('\n')), "Effects by subject: 2 subjects, 4 runs (2 smaller, 2 larger)");
  EXPECT_NE(text.find("\nSelection: trials all, window 100-3000 ms, trim none\n"), std::string::npos) << text;
  EXPECT_LT(text.find("Task smaller"), text.find("Task larger"));
  EXPECT_LT(text.find("Task larger"), text.find("Both tasks"));
  EXPECT_EQ(words_of_line(text.substr(text.find("Task smaller")), "congruity"),
            (std::vector<std::string>{"congruity", "ms", "NA", "NA", "NA", "confounded", "with", "the", "hand",
                                      "within", "one", "task"}));
  // distance_slope in the larger task: hands twice, no spread: t and p NA.
  EXPECT_EQ(words_of_line(text.substr(text.find("Task larger")), "distance_slope"),
            (std::vector<std::string>{"distance_slope", "ms/unit", "2", "2", "-16.26", "0.00", "0.00", "NA", "1",
                                      "NA", "-16.26..-16.26", "NA", "NA", "NA", "NA"}));
  EXPECT_EQ(words_of_line(text.substr(text.find("Both tasks")), "congruity"),
            (std::vector<std::string>{"congruity", "ms", "2", "4", "-4.50", "7.07", "5.00", "-0.90", "1", "0.5335",
                                      "-68.03..59.03", "-0.64", "1.0000", "-2.13..1.03", "0.698"}));
}

// No subject did both tasks: congruity is told between the task groups, not within a subject.
TEST(EffectsSummary, ASingleTaskStudySaysCongruityIsConfounded) {
  expdata::StudyEffects s(expdata::Unit::kSubject);
  s.add(linear());
  s.add(hands());
  s.finish();
  const std::string text = expdata::effects_summary(s);
  EXPECT_NE(text.find("no subject did both tasks: congruity is told from the hand effect between the task groups"),
            std::string::npos)
      << text;
  EXPECT_EQ(words_of_line(text.substr(text.find("Between groups")), "hand"),
            (std::vector<std::string>{"hand", "ms", "NA", "NA", "NA", "twice", "congruity", "between", "the",
                                      "groups"}));
  EXPECT_EQ(words_of_line(text.substr(text.find("Both tasks")), "congruity")[2], "0");
}

// The subject rules, each on the same three subjects: A did linear (smaller task: 9
// lines, 7 correct: an error flag and a time outside the window), B and C hands (9 of 9).
// P(X >= 7) of 9 at 1/2 is 46/512 = 0.0898, not below .05; 9 of 9 is 1/512.
struct ExclusionCase {
  const char* name;
  expdata::Exclusion rule;
  const char* excluded;  // the subjects left out, in order, and the first one's reason
  const char* why;
};

TEST(Exclusions, EachRuleLeavesOutTheSubjectsThatBreakIt) {
  auto with = [](auto set) {
    expdata::Exclusion e;
    set(e);
    return e;
  };
  const ExclusionCase cases[] = {
      {"accuracy", with([](expdata::Exclusion& e) { e.min_accuracy = 0.8; }), "A",
       "accuracy 0.778 below 0.8 in the smaller task"},
      {"accuracy met", with([](expdata::Exclusion& e) { e.min_accuracy = 0.75; }), "", ""},
      {"chance", with([](expdata::Exclusion& e) { e.above_chance = true; }), "A",
       "accuracy 0.778 not above chance (7 of 9, one-sided binomial p 0.0898) in the smaller task"},
      {"kept", with([](expdata::Exclusion& e) { e.min_kept = 8; }), "A", "7 kept answers, fewer than 8 in the smaller task"},
      {"kept by all", with([](expdata::Exclusion& e) { e.min_kept = 10; }), "A B C", "7 kept answers, fewer than 10 in the smaller task"},
  };
  for (const ExclusionCase& c : cases) {
    SCOPED_TRACE(c.name);
    expdata::Selection sel;
    sel.exclude = c.rule;
    expdata::StudyEffects s(expdata::Unit::kSubject, sel);
    expdata::Run a = linear(), b = hands(), cc = hands();
    a.subject = "A";
    b.subject = "B";
    cc.subject = "C";
    for (const expdata::Run* r : {&a, &b, &cc}) s.add(*r);
    s.finish();
    std::string names;
    for (const auto& x : s.excluded()) names += (names.empty() ? "" : " ") + x.unit;
    EXPECT_EQ(names, c.excluded);
    if (!s.excluded().empty()) {
      EXPECT_EQ(s.excluded()[0].why, c.why);
    }
    size_t kept = s.units(expdata::Scope::kSmaller).size() + s.units(expdata::Scope::kLarger).size();
    EXPECT_EQ(kept + s.excluded().size(), 3u);
    const std::string tsv = expdata::summary_tsv(s);
    EXPECT_NE(tsv.find("\t" + expdata::describe(c.rule) + "\t" + std::to_string(s.excluded().size()) + "\n"),
              std::string::npos);
  }
}

// The RT rule on five subjects of the larger task whose mean kept RTs lie 0, 10, 20, 30
// and 400 ms above the first's: worked by hand, deviations from the mean of -92 -82 -72
// -62 +308 with an SD (n - 1) of 172.5, so E lies 1.79 SD out; from the median, 20 10 0
// 10 380 with a scaled MAD of 1.4826 x 10 = 14.8, so A lies 1.35 MADs out and E 25.6.
TEST(Exclusions, TheRtRuleMeasuresEachSubjectAgainstTheTasksSpread) {
  struct Case {
    expdata::Trim rule;
    double k;
    const char* excluded;
  };
  const Case cases[] = {
      {expdata::Trim::kSd, 1.5, "E"}, {expdata::Trim::kSd, 2, ""},      {expdata::Trim::kMad, 3, "E"},
      {expdata::Trim::kMad, 1.3, "A E"}, {expdata::Trim::kMad, 1.4, "E"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.rule == expdata::Trim::kSd ? "sd:" : "mad:") << c.k);
    expdata::Selection sel;
    sel.exclude.rt = c.rule;
    sel.exclude.rt_k = c.k;
    expdata::StudyEffects s(expdata::Unit::kSubject, sel);
    const char* names[] = {"A", "B", "C", "D", "E"};
    const int offsets[] = {0, 10, 20, 30, 400};
    for (int i = 0; i < 5; ++i) {
      expdata::Run r = hands();
      r.subject = names[i];
      for (expdata::Trial& t : r.trials) t.rt_ms += offsets[i];
      s.add(r);
    }
    s.finish();
    std::string excluded;
    for (const auto& x : s.excluded()) excluded += (excluded.empty() ? "" : " ") + x.unit;
    EXPECT_EQ(excluded, c.excluded);
    EXPECT_EQ(s.units(expdata::Scope::kLarger).size() + s.excluded().size(), 5u);
  }
}

// The summary's header counts the lines of task pairs and what became of them.
TEST(Exclusions, TheSummaryCountsTheTrialsDropped) {
  expdata::StudyEffects s(expdata::Unit::kSubject);
  s.add(linear());
  s.add(hands());
  s.finish();
  const std::string text = expdata::effects_summary(s);
  EXPECT_NE(text.find("\nTrials: 18 lines of task pairs; dropped 0 (0.0%) not kept by --trials, 1 (5.6%) errors, 1 "
                      "(5.6%) outside the window, 0 (0.0%) trimmed; kept 16 (88.9%)\n"),
            std::string::npos)
      << text;
}

}  // namespace
