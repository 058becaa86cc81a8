// A simulated study's manifest: read whole, refused with a reason when malformed.
#include "expdata/manifest.hpp"

#include <gtest/gtest.h>

#include "support/scratch.hpp"

namespace {

// Input of ReadsEveryField. It has no "state" member, and its parameters mix a whole number, a
// negative fraction, a zero, a string and a list, so the summary has to format each kind. The
// newline after the closing brace belongs to the text.
const char kManifest[] = R"({
  "generator": "bradok-sim",
  "kit_version": "1.4.0",
  "date": "2026-12-20T18:00:00Z",
  "seed": 7,
  "subjects": 40,
  "design": "within",
  "parameters": {"rt_mean": 620, "distance_effect": -18.5, "hand_effect": 0, "error_share": 0.05, "name": "pilot", "bradok-options": ["-el", "-p"]},
  "files": ["Sub1.exp", "Sub2.exp"]
}
)";

TEST(Manifest, ReadsEveryField) {
  testsupport::ScratchDir dir;
  ASSERT_TRUE(testsupport::write_file(dir.path() / "simulation.json", kManifest));
  expdata::Manifest m;
  std::string error;
  // read_manifest takes the study's folder and finds simulation.json in it. The assertion stops
  // the test here on failure, because the checks below need a filled m.
  ASSERT_EQ(expdata::read_manifest(dir.path().string(), &m, &error), expdata::ManifestFound::kRead) << error;
  // The text is kept byte for byte, final newline included, not written out again from the parsed
  // values.
  EXPECT_EQ(m.text, kManifest);
  EXPECT_EQ(m.generator, "bradok-sim");
  EXPECT_EQ(m.kit_version, "1.4.0");
  EXPECT_EQ(m.seed, 7u);
  EXPECT_EQ(m.subjects, 40);
  EXPECT_TRUE(m.finished()) << "a manifest without a state was written at its study's end";
  EXPECT_EQ(m.files, (std::vector<std::string>{"Sub1.exp", "Sub2.exp"}));
  // Parameters come in the file's order, not sorted: rt_mean stands before distance_effect.
  // Strings keep their quotes, and a list is printed as compact JSON, without the blank the file
  // has after its comma.
  EXPECT_EQ(expdata::manifest_summary(m),
            "Simulated subjects, not people: bradok-sim 1.4.0, 40 subjects, design within, seed 7, made "
            "2026-12-20T18:00:00Z; parameters: rt_mean = 620, distance_effect = -18.5, hand_effect = 0, "
            "error_share = 0.05, name = \"pilot\", bradok-options = [\"-el\",\"-p\"].");
  // The folder "none" was never created: that is kNone, a result apart from kMalformed.
  EXPECT_EQ(expdata::read_manifest((dir.path() / "none").string(), &m, &error), expdata::ManifestFound::kNone);
}

// A between-subjects study's subjects are the number in each group, and said so.
TEST(Manifest, ABetweenStudysSubjectsAreAGroups) {
  testsupport::ScratchDir dir;
  // There is no "date", "state" or "files" here, and the read must still succeed.
  ASSERT_TRUE(testsupport::write_file(dir.path() / "simulation.json",
                                      R"({"generator": "bradok-sim", "kit_version": "1.4.0", "seed": 3, "subjects": 30,
                                          "design": "between", "parameters": {}})"));
  expdata::Manifest m;
  std::string error;
  ASSERT_EQ(expdata::read_manifest(dir.path().string(), &m, &error), expdata::ManifestFound::kRead) << error;
  // The settings text leaves out the summary's opening words and the date. With design "between"
  // the count reads "30 subjects in each task's group", and an empty parameters object reads
  // "none".
  EXPECT_EQ(expdata::manifest_settings(m),
            "bradok-sim 1.4.0, 30 subjects in each task's group, design between, seed 3; parameters: none");
}

TEST(Manifest, AMalformedOneIsRefusedWithItsReason) {
  struct Case {
    const char* text;
    const char* reason;
  };
  // Each row that is a JSON object has one bad member, so its reason does not depend on the order
  // of the checks. "date", "state", "files" and "moved_aside" may be absent, as in the earlier
  // rows, but are refused when present with a wrong value.
  static const Case cases[] = {
      {"", "not JSON"},
      {"{\"generator\": \"bradok-sim\",", "not JSON"},
      {"[1, 2]", "not a JSON object"},
      {R"({"kit_version": "1", "seed": 1, "subjects": 1, "parameters": {}})", "\"generator\" is missing or not a string"},
      {R"({"generator": 3, "kit_version": "1", "seed": 1, "subjects": 1, "parameters": {}})",
       "\"generator\" is missing or not a string"},
      {R"({"generator": "g", "kit_version": "1", "seed": -1, "subjects": 1, "parameters": {}})",
       "\"seed\" is missing or not a whole number"},
      {R"({"generator": "g", "kit_version": "1", "seed": 1.5, "subjects": 1, "parameters": {}})",
       "\"seed\" is missing or not a whole number"},
      {R"({"generator": "g", "kit_version": "1", "seed": 1, "subjects": 0, "parameters": {}})",
       "\"subjects\" is missing or not a positive whole number"},
      {R"({"generator": "g", "kit_version": "1", "seed": 1, "subjects": 2, "parameters": [1]})",
       "\"parameters\" is missing or not an object"},
      {R"({"generator": "g", "kit_version": "1", "seed": 1, "subjects": 2, "parameters": {}, "date": 5})",
       "\"date\" is not a string"},
      {R"({"generator": "g", "kit_version": "1", "seed": 1, "subjects": 2, "parameters": {}, "state": "done"})",
       "\"state\" is not \"running\", \"finished\" or \"not finished\""},
      {R"({"generator": "g", "kit_version": "1", "seed": 1, "subjects": 2, "parameters": {}, "files": "a.exp"})",
       "\"files\" is not a list of names"},
      {R"({"generator": "g", "kit_version": "1", "seed": 1, "subjects": 2, "parameters": {}, "moved_aside": [1]})",
       "\"moved_aside\" is not a list of names"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // A new folder, manifest and error string for each row, so nothing from the row before can
    // satisfy the checks.
    testsupport::ScratchDir dir;
    ASSERT_TRUE(testsupport::write_file(dir.path() / "simulation.json", c.text));
    expdata::Manifest m;
    std::string error;
    EXPECT_EQ(expdata::read_manifest(dir.path().string(), &m, &error), expdata::ManifestFound::kMalformed);
    // The whole message is compared: the file's path, the fixed words, then the reason with
    // nothing after it. Any detail added to a reason fails here.
    EXPECT_EQ(error, (dir.path() / "simulation.json").string() + ": not a simulation manifest: " + c.reason);
  }
}

}  // namespace
