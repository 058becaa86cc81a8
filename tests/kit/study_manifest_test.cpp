// The study manifest's names, and the fields a study's own files are read from.
#include "kit/study_manifest.hpp"

#include <gtest/gtest.h>

namespace {

TEST(StudyManifest, ItsNamesAndThoseOfTheManifestsMovedAside) {
  // The bare name passes, and so does a dot followed by digits alone, of one digit or more.
  for (const char* name : {"simulation.json", "simulation.json.1", "simulation.json.12"})
    EXPECT_TRUE(kit::is_manifest_name(name)) << name;
  // Near misses: no digits after the dot, a letter after them, another case, an extra letter, a
  // leading dot.
  for (const char* name : {"simulation.json.", "simulation.json.1a", "Simulation.json", "simulation.jsonx", ".simulation.json.part"})
    EXPECT_FALSE(kit::is_manifest_name(name)) << name;
}

TEST(StudyManifest, ARunningStudyListsWhatItMeansToWrite) {
  kit::StudyManifest m;
  std::string why;
  // Stops here on failure, since the checks below read what the parser put in m.
  ASSERT_TRUE(kit::parse_study_manifest(R"({"generator": "bradok-sim", "kit_version": "1", "seed": 1, "subjects": 2,
      "state": "running", "parameters": {}, "files": ["Abe1.exp", "Bab1.exp"], "moved_aside": ["Abe1.exp.1"]})",
                                        &m, &why))
      << why;
  EXPECT_FALSE(m.finished());
  EXPECT_EQ(m.state, kit::kStudyRunning);
  EXPECT_EQ(m.files, (std::vector<std::string>{"Abe1.exp", "Bab1.exp"}));
  // Kept apart from files, which holds Abe1.exp but not Abe1.exp.1.
  EXPECT_EQ(m.moved_aside, std::vector<std::string>{"Abe1.exp.1"});
}

}  // namespace
