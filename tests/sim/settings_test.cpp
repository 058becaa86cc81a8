// bradok-sim --settings FILE: the file's options under the command line's, a study's
// manifest read back as the study's parameters, and the files it refuses.
#include "sim/settings.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "sim/sim_cli.hpp"
#include "sim/simulation.hpp"
#include "support/scratch.hpp"

namespace {

// Parses a command line (the program's name added); *error set when refused.
bool parse(std::vector<std::string> args, sim::SimConfig* c, std::string* error) {
  // The name goes in before the pointers are taken, because inserting moves the strings and would
  // leave earlier pointers stale. The vector is the function's own copy, so it can be changed and
  // outlives the call.
  args.insert(args.begin(), "bradok-sim");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // The closing null pointer is not counted in argc. Any result other than kRun, not only an
  // error, comes back as false.
  return sim::parse_sim_args(static_cast<int>(args.size()), argv.data(), c, error) == sim::ParseResult::kRun;
}

// What a parsed command line sets: the manifest's parameters and the answers.
nlohmann::json set_by(const sim::SimConfig& c) {
  // Both sides of a comparison go through this one JSON form, so a failed check prints the
  // differing values.
  return {{"parameters", sim::sim_parameters(c)},
          {"answers", {c.answers.name, c.answers.age, c.answers.sex, c.answers.run}},
          {"bradok", c.bradok_args}};
}

// A word "@" in `with` marks where --settings and the path go; without it they go last.
struct Same {
  const char* file;
  std::vector<std::string> with;  // the command line beside --settings FILE
  std::vector<std::string> as;    // the command line it amounts to
};

// In the fourth row the file's bradok options come before the command line's, giving -es -len -el
// in that order. In the last row the object has "parameters", so its options are taken from there:
// the seed is 7, not the outer 4.
const Same kSame[] = {
    {R"({"rt-mean": 700, "snarc": -5})", {}, {"--rt-mean", "700", "--snarc", "-5"}},
    // The command line's own value wins, before --settings as after it.
    {R"({"rt-mean": 700, "snarc": -5})", {"--rt-mean", "650"}, {"--rt-mean", "650", "--snarc", "-5"}},
    {R"({"rt-mean": 700, "snarc": -5})", {"@", "--snarc=2"}, {"--rt-mean", "700", "--snarc", "2"}},
    {R"({"bradok-options": ["-es", "-len"], "seed": 9})", {"-el"}, {"-es", "-len", "-el", "--seed", "9"}},
    {R"({"start": "1999-12-31 23:59:50", "name": "Abe", "error-rate": 0.125})", {},
     {"--start", "1999-12-31 23:59:50", "--name", "Abe", "--error-rate", "0.125"}},
    {R"({"generator": "bradok-sim", "seed": 4, "parameters": {"subjects": 3, "design": "within", "seed": 7}})",
     {"--jobs", "2"}, {"--subjects", "3", "--design", "within", "--seed", "7", "--jobs", "2"}},
};

class SettingsSame : public ::testing::TestWithParam<Same> {};

TEST_P(SettingsSame, AsTheCommandLineWithTheFilesOptions) {
  const Same& k = GetParam();
  testsupport::ScratchDir dir;
  const std::string path = (dir.path() / "settings.json").string();
  ASSERT_TRUE(testsupport::write_file(path, k.file));
  std::vector<std::string> args;
  bool placed = false;
  // The second row becomes --rt-mean 650 --settings PATH and the third --settings PATH --snarc=2,
  // so the table tries an overriding option on either side of the file.
  for (const std::string& a : k.with) {
    if (a == "@") {
      args.insert(args.end(), {"--settings", path});
      placed = true;
    } else {
      args.push_back(a);
    }
  }
  if (!placed) args.insert(args.end(), {"--settings", path});
  sim::SimConfig got, want;
  std::string error;
  ASSERT_TRUE(parse(args, &got, &error)) << error;
  ASSERT_TRUE(parse(k.as, &want, &error)) << error;
  // Two separate configurations are parsed and compared, so the test needs no knowledge of
  // defaults: an option that neither side sets is equal on both.
  EXPECT_EQ(set_by(got), set_by(want));
}

INSTANTIATE_TEST_SUITE_P(Table, SettingsSame, ::testing::ValuesIn(kSame));

// A study's manifest, read back, gives the study's parameters, whatever they were.
TEST(Settings, AManifestGivesItsStudysParametersBack) {
  // The values are chosen to be easy to lose on the way through text: a seed above 2147483647, the
  // largest signed 32-bit number, fractions such as 0.1 and 0.0001 that binary cannot hold
  // exactly, a negative one, and an explicit 0.
  const std::vector<std::vector<std::string>> studies = {
      {"--subjects", "4"},
      {"--subjects", "12", "--design", "within", "--seed", "3000000000", "--snarc", "-7.25", "--subject-sd-snarc",
       "3.5", "--congruity", "15", "--rt-tau", "0.1"},
      {"--subjects", "2", "-es", "-len", "--start", "2001-02-03 04:05:06", "--error-rate", "0.3", "--too-fast",
       "0", "--other-keys", "0.0001"},
  };
  for (const auto& args : studies) {
    sim::SimConfig study;
    std::string error;
    ASSERT_TRUE(parse(args, &study, &error)) << error;
    testsupport::ScratchDir dir;
    const std::string path = (dir.path() / "simulation.json").string();
    // Only the parameters object carries the study; no other option is given when it is read back.
    const nlohmann::json manifest = {{"generator", "bradok-sim"}, {"parameters", sim::sim_parameters(study)}};
    ASSERT_TRUE(testsupport::write_file(path, manifest.dump(2)));
    sim::SimConfig again;
    ASSERT_TRUE(parse({"--settings", path}, &again, &error)) << error;
    EXPECT_EQ(sim::sim_parameters(again), sim::sim_parameters(study));
    // Since the manifest was built from sim_parameters alone, equal lists here show that the
    // bradok options, such as -es and -len, are carried inside it.
    EXPECT_EQ(again.bradok_args, study.bradok_args);
  }
}

// Each row must fail to parse with a message containing `error`. Only a part is matched, so the
// rest of the wording, such as the path, can vary.
struct Refused {
  const char* file;  // nullptr: no file at the path
  std::vector<std::string> args;  // @ is the file's path
  const char* error;              // a part of the message
};

// The rows cover different stages: text that is not a JSON object, keys or value types a settings
// file may not have, and values of a legal type that the option itself refuses, such as an rt-mean
// of 5000. The row with "name" is refused only in combination, because the command line asks for
// two subjects. The last three are faults of the command line, with a file that is a valid empty
// object.
const Refused kRefused[] = {
    {"{", {"--settings", "@"}, "is not a JSON object"},
    {"[1, 2]", {"--settings", "@"}, "is not a JSON object"},
    {nullptr, {"--settings", "@"}, "cannot read"},
    {R"({"rt-men": 1})", {"--settings", "@"}, "unknown option '--rt-men' (with the options of --settings)"},
    {R"({"--rt-mean": 1})", {"--settings", "@"}, "without their dashes"},
    {R"({"settings": "other.json"})", {"--settings", "@"}, "is not an option"},
    {R"({"rt-mean": null})", {"--settings", "@"}, "neither a number, a string nor true or false"},
    {R"({"rt-mean": [700]})", {"--settings", "@"}, "neither a number"},
    {R"({"rt-mean": 5000})", {"--settings", "@"}, "(with the options of --settings)"},
    {R"({"seed": 1.5})", {"--settings", "@"}, "--seed"},
    {R"({"bradok-options": ["--jobs"]})", {"--settings", "@"}, "is not a list of bradok's options"},
    {R"({"bradok-options": "-es"})", {"--settings", "@"}, "is not a list of bradok's options"},
    {R"({"parameters": 3})", {"--settings", "@"}, "\"parameters\" is not an object"},
    {R"({"name": "Abe"})", {"--subjects", "2", "--settings", "@"}, "--name is for a single run"},
    {"{}", {"--settings", "@", "--settings=@"}, "--settings is given twice"},
    {"{}", {"--settings"}, "option '--settings' needs a value (FILE)"},
    {"{}", {"--settings="}, "option '--settings' must be a file, not ''"},
};

class SettingsRefused : public ::testing::TestWithParam<Refused> {};

TEST_P(SettingsRefused, WithOneLine) {
  const Refused& k = GetParam();
  testsupport::ScratchDir dir;
  const std::string path = (dir.path() / "settings.json").string();
  // With a null `file` the directory exists but the path in it does not, which gives the "cannot
  // read" case.
  if (k.file != nullptr) {
    ASSERT_TRUE(testsupport::write_file(path, k.file));
  }
  std::vector<std::string> args;
  for (const std::string& a : k.args) {
    // The path is known only at run time, so it is filled in here, as a word of its own or joined
    // to --settings=. The last two rows have neither form: the file is written but never named.
    if (a == "@") args.push_back(path);
    else if (a == "--settings=@") args.push_back("--settings=" + path);
    else args.push_back(a);
  }
  sim::SimConfig c;
  std::string error;
  EXPECT_FALSE(parse(args, &c, &error));
  EXPECT_NE(error.find(k.error), std::string::npos) << error;
  // The message must be a single line, whatever the file held.
  EXPECT_EQ(error.find('\n'), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(Table, SettingsRefused, ::testing::ValuesIn(kRefused));

// Without --settings the command line is left as it is, words that only look like it
// included.
TEST(Settings, ACommandLineWithoutItStaysAsItIs) {
  // This calls expand_settings directly, so the program's name is part of the list and must come
  // back too. The value "settings" has no dashes and must not be taken for the option, and
  // --rt-mean=700 must keep its joined form instead of being split in two.
  const std::vector<std::string> args = {"bradok-sim", "--name", "settings", "--rt-mean=700", "-es"};
  std::vector<std::string> out;
  std::string error;
  ASSERT_TRUE(sim::expand_settings(args, &out, &error)) << error;
  EXPECT_EQ(out, args);
}

}  // namespace
