// The BIDS dataset: subject labels, the files of a small study with known values,
// and when OUTDIR may be replaced.
#include "expdata/bids.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "kit/version.hpp"
#include "support/scratch_test.hpp"

namespace {

namespace fs = std::filesystem;

// The cast matters for names in UTF-8: their bytes can be negative as char, and std::tolower is
// undefined for such values.
std::string folded(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// An empty string counts as a failure, so a name that leaves no usable letters cannot pass with an
// empty label.
bool alphanumeric(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (!std::isalnum(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// The two lists run in parallel: labels[i] is what names[i] should get.
struct LabelCase {
  std::vector<std::string> names;
  std::vector<std::string> labels;  // "" where only "suffixed and distinct" is asked
};

// In the last case "L-i" reduces to "Li" and meets the real "Li", so both need a suffix, while
// "Li2" keeps its own spelling. The set is filled with folded labels, so two that differ only in
// letter case count as shared.
TEST(SubjectLabelsTest, AlphanumericFromTheNameAndNeverShared) {
  static const LabelCase cases[] = {
      {{"Yamada", "Li"}, {"Yamada", "Li"}},
      {{"O'Brien", "Jean-Luc", "a b"}, {"OBrien", "JeanLuc", "ab"}},
      {{"Yamada", "YAMADA"}, {"", ""}},    // letter case aside they would meet
      {{"OBrien", "O'Brien"}, {"", ""}},
      {{"山田", "鈴木", ""}, {"", "", ""}},  // no ASCII letters at all
      {{"Li", "Li2", "L-i"}, {"", "Li2", ""}},
  };
  for (const LabelCase& c : cases) {
    std::map<std::string, std::string> labels = expdata::subject_labels(c.names);
    std::set<std::string> seen;
    for (size_t i = 0; i < c.names.size(); ++i) {
      // at() throws when a name has no entry, which fails the test instead of comparing with an
      // empty label.
      const std::string& label = labels.at(c.names[i]);
      EXPECT_TRUE(alphanumeric(label)) << label;
      EXPECT_TRUE(seen.insert(folded(label)).second) << "shared: " << label;
      if (!c.labels[i].empty()) {
        EXPECT_EQ(label, c.labels[i]);
      } else {
        // Shows only that the label is not the bare name; the suffix's form is left open here.
        EXPECT_NE(label, c.names[i]) << "a suffix";
      }
    }
  }
}

// Both lists contain the colliding pair, in opposite orders and with different company, and each
// name has to get the same label in both.
TEST(SubjectLabelsTest, SuffixesDependOnTheNameNotOnTheOrderOrTheRest) {
  auto a = expdata::subject_labels({"Yamada", "YAMADA"});
  auto b = expdata::subject_labels({"Li", "YAMADA", "Yamada", "Suzuki"});
  EXPECT_EQ(a.at("Yamada"), b.at("Yamada"));
  EXPECT_EQ(a.at("YAMADA"), b.at("YAMADA"));
  EXPECT_EQ(expdata::subject_labels({"山田"}).at("山田"), expdata::subject_labels({"鈴木", "山田"}).at("山田"));
}

// The label made for "Yamada" is fed back as a third subject's name. That name is alphanumeric and
// would normally be kept as it is, but here the label is already taken.
TEST(SubjectLabelsTest, ANameThatSpellsAnotherNamesSuffixedLabelStillGetsItsOwn) {
  std::string suffixed = expdata::subject_labels({"Yamada", "YAMADA"}).at("Yamada");
  auto labels = expdata::subject_labels({"Yamada", "YAMADA", suffixed});
  std::set<std::string> seen;
  for (const auto& [name, label] : labels) EXPECT_TRUE(seen.insert(folded(label)).second) << label;
}

// The padding and the sign are the traps: 45 needs a zero after the point, and for -1588 both the
// quotient -1 and the remainder -588 are negative, yet only one minus may appear.
TEST(BidsTest, SecondsWithThreeDecimals) {
  static const std::pair<int, const char*> cases[] = {
      {512, "0.512"}, {45, "0.045"}, {3000, "3.000"}, {9999, "9.999"}, {0, "0.000"}, {-1588, "-1.588"}, {10512, "10.512"},
  };
  for (const auto& [ms, s] : cases) EXPECT_EQ(expdata::seconds(ms), s);
}

TEST(BidsTest, JsonStringsAreEscaped) {
  EXPECT_EQ(expdata::json_string("a\"b\\c\td\x01"), "\"a\\\"b\\\\c\\u0009d\\u0001\"");
  EXPECT_EQ(expdata::json_string("鈴木"), "\"鈴木\"");
}

class BidsDatasetTest : public testsupport::ScratchDirTest {
 protected:
  // Clears err_ first, so a test sees the messages of its latest run only. The tests expect 0 for
  // success, 2 for an input the dataset would overwrite, 3 for a malformed manifest and 4 for an
  // OUTDIR that may not be replaced. Without files the study is found through telvar.cfg.
  int write(const std::string& outdir, std::vector<std::string> files = {}) {
    expdata::Inputs in;
    in.files = std::move(files);
    err_.str("");
    return expdata::write_bids(in, outdir, err_);
  }
  std::ostringstream err_;
};

// The start of a data file's first line, up to the comma before the subject's name. Files that
// begin with it come out as task "larger", acquired 1988-03-08T14:05:09.
const char kLarger[] = "\x91\xe5,Tue Mar 08 14:05:09 1988,";

TEST_F(BidsDatasetTest, FilesOfASmallStudy) {
  // In 3710512R the digits shown are 3 and 7, the next 1 marks a correct answer, 0512 is the time
  // in milliseconds and R the side of the response. The table checked below has these values in
  // its first row.
  write_file("d/Yam1.exp", std::string(kLarger) + "Yamada,21,1\r\n3710512R\r\n9200045L\r\n");
  write_file("d/Yam2.exp", "\x8f\xac,Wed Mar 09 10:31:47 1988,Yamada,22,1\r\n1210600 \r\n");
  // The literal is split because a hex escape takes in every hex digit after it: unsplit, the 3
  // would become part of the escape.
  write_file("d/\x97\xe9" "3.exp", std::string(kLarger) + "\x97\xe9\x96\xd8,,7\r\n");
  write_file("d/Li.exp", "??,Wed Mar 09 10:31:47 1988,Li,30,0\r\n1210600L\r\n");
  // The first line names the folder, the others the files without their ending. Yam1 stands there
  // twice on purpose, to bring up the "listed again" message.
  write_file("telvar.cfg", "d\nYam1\nYam2\n\x97\xe9" "3\nLi\nYam1\n");
  ASSERT_EQ(write("ds"), 0) << err_.str();

  // Subjects appear in the order they are listed, Yamada once despite two files. An empty age
  // becomes n/a; the sex code 7 has no word, so sex is n/a while sex_code keeps the 7. The third
  // row also requires that the label begins with x and equals the one made from the name in UTF-8.
  EXPECT_EQ(read_file("ds/participants.tsv"),
            "participant_id\tage\tsex\tsex_code\n"
            "sub-Yamada\t21\tmale\t1\n"
            "sub-x" + expdata::subject_labels({"鈴木"}).at("鈴木").substr(1) + "\tn/a\tn/a\t7\n"
            "sub-Li\t30\tfemale\t0\n");
  // The second trial answers left with the target on the left and still has 0 under correct: the
  // column follows the digit recorded in the file, not a fresh comparison of the sides.
  EXPECT_EQ(read_file("ds/sub-Yamada/beh/sub-Yamada_task-larger_run-1_beh.tsv"),
            "trial_line\tpass\tattempt\tleft_digit\tright_digit\tdistance\ttarget_side\tresponse\t"
            "correct\tresponse_time\tin_window\tscored_correct\n"
            "1\t1\t1\t3\t7\t4\tright\tright\t1\t0.512\t1\t1\n"
            "2\t1\t1\t9\t2\t7\tleft\tleft\t0\t0.045\t0\t0\n");
  EXPECT_TRUE(fs::exists("ds/sub-Yamada/beh/sub-Yamada_task-smaller_run-2_beh.tsv"));
  // An unknown task character, no run number: written as run 1 of task "unknown".
  EXPECT_TRUE(fs::exists("ds/sub-Li/beh/sub-Li_task-unknown_run-1_beh.tsv"));
  // The times come from the date in each file's first line, not from the file system.
  EXPECT_EQ(read_file("ds/sub-Yamada/sub-Yamada_scans.tsv"),
            "filename\tacq_time\n"
            "beh/sub-Yamada_task-larger_run-1_beh.tsv\t1988-03-08T14:05:09\n"
            "beh/sub-Yamada_task-smaller_run-2_beh.tsv\t1988-03-09T10:31:47\n");
  std::string sidecar = read_file("ds/sub-Yamada/beh/sub-Yamada_task-larger_run-1_beh.json");
  for (const char* part : {"\"OriginalFile\": \"Yam1.exp\"", "\"TaskName\": \"larger\"",
                           "\"response_time\": {", "\"Units\": \"s\"", "\"Levels\": {\"left\""}) {
    EXPECT_NE(sidecar.find(part), std::string::npos) << part;
  }
  std::string description = read_file("ds/dataset_description.json");
  EXPECT_NE(description.find("\"DatasetType\": \"raw\""), std::string::npos);
  EXPECT_NE(description.find(std::string("\"Version\": \"") + kit::kVersion + "\""), std::string::npos);
  EXPECT_TRUE(fs::exists("ds/README"));
  EXPECT_TRUE(fs::exists("ds/participants.json"));
  // The whole text is compared, so an additional message or another order fails the test too.
  EXPECT_EQ(err_.str(),
            "expdata: d/Li.exp: no run number in the file name for sub-Li task-unknown; written as run-1\n"
            "expdata: d/Yam1.exp: listed again; written once\n");
}

// Both files claim run 1 of the same subject and task. The time 0.600 occurs only in b/Yam1.exp,
// so finding it in run-2 shows that the second file was moved on and did not overwrite the first.
TEST_F(BidsDatasetTest, ARunNumberUsedTwiceGetsTheNextFreeOne) {
  write_file("a/Yam1.exp", std::string(kLarger) + "Yamada,21,1\r\n3710512R\r\n");
  write_file("b/Yam1.exp", std::string(kLarger) + "Yamada,21,1\r\n3710600R\r\n");
  ASSERT_EQ(write("ds", {"a/Yam1.exp", "b/Yam1.exp"}), 0) << err_.str();
  EXPECT_NE(read_file("ds/sub-Yamada/beh/sub-Yamada_task-larger_run-2_beh.tsv").find("0.600"), std::string::npos);
  EXPECT_EQ(err_.str(), "expdata: b/Yam1.exp: run number 1 already used for sub-Yamada task-larger; written as run-2\n");
}

// A study folder that holds a simulation's manifest: the dataset says who made the
// data and with what parameters, and keeps the manifest; real data beside it in
// another folder add nothing of it. A malformed manifest stops the dataset.
TEST_F(BidsDatasetTest, ASimulatedStudyIsRecordedAsSuch) {
  const std::string manifest =
      R"({"generator": "bradok-sim", "kit_version": "9.9.9", "date": "2026-12-20T18:00:00Z", "seed": 11,)"
      R"( "subjects": 1, "design": "single", "parameters": {"rt_mean": 600, "hand_effect": 12.5}, "files": ["Sim1.exp"]})";
  write_file("sim/Sim1.exp", std::string(kLarger) + "Sim,20,2\r\n3710512R\r\n");
  write_file("sim/simulation.json", manifest);
  write_file("real/Yam1.exp", std::string(kLarger) + "Yamada,21,1\r\n3710512R\r\n");
  ASSERT_EQ(write("ds", {"sim/Sim1.exp", "real/Yam1.exp"}), 0) << err_.str();
  std::string description = read_file("ds/dataset_description.json");
  const std::string summary =
      "Simulated subjects, not people: bradok-sim 9.9.9, 1 subject, design single, seed 11, made "
      "2026-12-20T18:00:00Z; parameters: rt_mean = 600, hand_effect = 12.5.";
  // The expected text starts with the comma after a previous entry and runs to the end of the
  // file, so the simulator has to be the last entry of its list and nothing may follow it.
  EXPECT_NE(description.find(",\n    {\n      \"Name\": \"bradok-sim\",\n      \"Version\": \"9.9.9\",\n"
                             "      \"Description\": " + expdata::json_string(summary) + "\n    }\n  ]\n}\n"),
            std::string::npos)
      << description;
  // Compared with the original text, so the manifest has to be copied unchanged and not written
  // out anew from its parsed values.
  EXPECT_EQ(read_file("ds/sourcedata/simulation.json"), manifest);
  EXPECT_NE(read_file("ds/README").find(summary + " Its manifest: sourcedata/simulation.json."), std::string::npos);

  // This manifest names a generator but no kit_version. One malformed manifest is enough to refuse
  // the run, although the one in sim is valid, and no part of ds2 may be left.
  write_file("real/simulation.json", "{\"generator\": \"bradok-sim\"}");
  EXPECT_EQ(write("ds2", {"sim/Sim1.exp", "real/Yam1.exp"}), 3);
  EXPECT_EQ(err_.str(), "expdata: real/simulation.json: not a simulation manifest: \"kit_version\" is missing or not a string\n");
  EXPECT_FALSE(fs::exists("ds2"));
}

TEST_F(BidsDatasetTest, OutdirIsReplacedOnlyWhenEmptyOrOurs) {
  write_file("Yam1.exp", std::string(kLarger) + "Yamada,21,1\r\n3710512R\r\n");
  fs::create_directory("empty");
  EXPECT_EQ(write("empty", {"Yam1.exp"}), 0) << err_.str();
  EXPECT_TRUE(fs::exists("empty/participants.tsv"));

  ASSERT_EQ(write("ours", {"Yam1.exp"}), 0) << err_.str();
  write_file("ours/sub-Old/old.txt", "x");  // a file of the lab's in a dataset of ours
  // The trailing slash must not make it another directory: the same dataset is recognised and
  // refreshed.
  EXPECT_EQ(write("ours/", {"Yam1.exp"}), 0) << err_.str();
  EXPECT_EQ(read_file("ours/sub-Old/old.txt"), "x");
  EXPECT_TRUE(fs::exists("ours/sub-Yamada"));

  // A folder with contents expdata did not write is refused, and so is a plain file of that name;
  // both have to keep what they held.
  write_file("theirs/notes.txt", "keep");
  EXPECT_EQ(write("theirs", {"Yam1.exp"}), 4);
  EXPECT_EQ(err_.str(), "expdata: theirs: exists and is not a dataset expdata wrote; not replaced\n");
  EXPECT_EQ(read_file("theirs/notes.txt"), "keep");
  write_file("plain", "a file");
  EXPECT_EQ(write("plain", {"Yam1.exp"}), 4);
  EXPECT_EQ(read_file("plain"), "a file");

  // A link to a dataset of ours elsewhere: that dataset is refreshed, the link stays.
  fs::create_directory("shared");
  ASSERT_EQ(write("shared/ds", {"Yam1.exp"}), 0) << err_.str();
  fs::create_directory_symlink("shared/ds", "linked");
  write_file("Old1.exp", std::string(kLarger) + "Old,30,0\r\n3710512R\r\n");
  // The first run through the link adds sub-Old and the second, without Old1.exp, takes it away
  // again, which shows that the record of written files is found behind the link too.
  EXPECT_EQ(write("linked", {"Yam1.exp", "Old1.exp"}), 0) << err_.str();
  EXPECT_TRUE(fs::exists("shared/ds/sub-Old"));
  EXPECT_EQ(write("linked", {"Yam1.exp"}), 0) << err_.str();
  EXPECT_TRUE(fs::is_symlink("linked"));
  EXPECT_FALSE(fs::exists("shared/ds/sub-Old"));  // written by expdata, no longer listed
  EXPECT_TRUE(fs::exists("shared/ds/sub-Yamada"));
  // The dataset behind the link has its neighbours in shared, so temporary names are looked for
  // there as well as in the current directory.
  for (const auto& e : fs::directory_iterator("shared")) {
    EXPECT_EQ(e.path().filename().string().find(".tmp."), std::string::npos) << e.path();
  }

  // Nothing of the attempts is left beside them.
  for (const auto& e : fs::directory_iterator(".")) {
    EXPECT_EQ(e.path().filename().string().find(".tmp."), std::string::npos) << e.path();
  }
}

// A dataset is refreshed, not replaced: what expdata did not write stays where it is
// (raw files in sourcedata/, derivatives/, code/, a README edited, any other file), the
// dataset's mode too; a subject it wrote and no longer writes goes; an input inside
// the dataset is read and left as it was.
TEST_F(BidsDatasetTest, ADatasetIsRefreshedNotReplaced) {
  const std::string yamada = std::string(kLarger) + "Yamada,21,1\r\n3710512R\r\n";
  write_file("Yam1.exp", yamada);
  write_file("Old1.exp", std::string(kLarger) + "Old,30,0\r\n3710512R\r\n");
  ASSERT_EQ(write("ds", {"Yam1.exp", "Old1.exp"}), 0) << err_.str();
  ASSERT_TRUE(fs::exists("ds/sub-Old/beh"));
  // A null text stands for the contents of yamada, both when the files are written and when they
  // are compared after the refresh.
  const std::pair<const char*, const char*> theirs[] = {
      {"ds/sourcedata/raw/Yam1.exp", nullptr},  // the raw file, the input of the refresh
      {"ds/derivatives/rt.tsv", "an analysis\n"},
      {"ds/code/analysis.R", "library(lme4)\n"},
      {"ds/notes.txt", "the lab's notes\n"},
      {"ds/sub-Yamada/beh/notes.txt", "beside our tables\n"},
      {"ds/README", "Edited by the lab.\n"},
  };
  for (const auto& [name, text] : theirs) write_file(name, text != nullptr ? text : yamada);
  // The usual umask of 022 would give 0755 and 0644, so these narrower modes show up if the
  // refresh creates the directory or the table with default ones.
  ASSERT_EQ(chmod("ds", 0700), 0);
  ASSERT_EQ(chmod("ds/participants.tsv", 0600), 0);
  // A record edited to name files outside the dataset reaches none of them.
  std::ofstream("ds/.expdata-written", std::ios::app) << "../Yam1.exp\n" << fs::absolute("Old1.exp").string() << "\n";

  // The only input now lies inside the dataset, and the subject Old is no longer among the inputs.
  ASSERT_EQ(write("ds", {"ds/sourcedata/raw/Yam1.exp"}), 0) << err_.str();
  for (const auto& [name, text] : theirs) {
    EXPECT_EQ(read_file(name), text != nullptr ? text : yamada) << name;
  }
  EXPECT_FALSE(fs::exists("ds/sub-Old"));
  // These two files are the ones added to the record by hand. Had the refresh trusted the record
  // when removing old files, they would be gone.
  EXPECT_EQ(read_file("Yam1.exp"), yamada);
  EXPECT_TRUE(fs::exists("Old1.exp"));
  EXPECT_TRUE(fs::exists("ds/sub-Yamada/beh/sub-Yamada_task-larger_run-1_beh.tsv"));
  EXPECT_EQ(read_file("ds/participants.tsv").find("sub-Old"), std::string::npos);
  struct stat st;
  ASSERT_EQ(stat("ds", &st), 0);
  // The mask drops the file type bits from st_mode and leaves the permissions.
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  // This table was written again without sub-Old and must still have the mode set before the
  // refresh.
  ASSERT_EQ(stat("ds/participants.tsv", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  // The new record names what this run wrote. The lab's notes.txt must not enter it, since a
  // listed file that is no longer written is removed by a later refresh.
  const std::string record = read_file("ds/.expdata-written");
  EXPECT_NE(record.find("sub-Yamada/beh/sub-Yamada_task-larger_run-1_beh.json\n"), std::string::npos) << record;
  EXPECT_EQ(record.find("sub-Old"), std::string::npos) << record;
  EXPECT_EQ(record.find("notes.txt"), std::string::npos) << record;

  // An input where the dataset writes: refused before anything is written.
  write_file("ds/participants.tsv", "ds/sourcedata/raw\nYam1\n");
  expdata::Inputs in;
  in.config = "ds/participants.tsv";
  err_.str("");
  EXPECT_EQ(expdata::write_bids(in, "ds", err_), 2);
  EXPECT_EQ(err_.str(), "expdata: ds/participants.tsv: is the input ds/participants.tsv; nothing written\n");
  EXPECT_EQ(read_file("ds/participants.tsv"), "ds/sourcedata/raw\nYam1\n");
  // An unchanged record shows that the refusal came before the dataset's bookkeeping was touched.
  EXPECT_EQ(read_file("ds/.expdata-written"), record);
}

// OUTDIR's links are followed component by component as the kernel follows them: with
// lnk -> deep/a/b and deep/a/b/ds -> ../target, lnk/ds is deep/a/target.
TEST_F(BidsDatasetTest, OutdirLinksAreFollowedAsTheKernelFollowsThem) {
  write_file("Yam1.exp", std::string(kLarger) + "Yamada,21,1\r\n3710512R\r\n");
  fs::create_directories("deep/a/b");
  fs::create_directory_symlink("deep/a/b", "lnk");
  // The link's target is relative to deep/a/b, where the link lies, and does not exist yet.
  // Shortening lnk/../target as text would give target in the current directory, which the test
  // requires to stay absent.
  fs::create_directory_symlink("../target", "deep/a/b/ds");
  ASSERT_EQ(write("lnk/ds", {"Yam1.exp"}), 0) << err_.str();
  EXPECT_TRUE(fs::exists("deep/a/target/participants.tsv"));
  EXPECT_FALSE(fs::exists("target"));
  EXPECT_TRUE(fs::is_symlink("deep/a/b/ds"));
  ASSERT_EQ(write("lnk/ds", {"Yam1.exp"}), 0) << err_.str();  // and refreshed there
  EXPECT_TRUE(fs::exists("deep/a/target/participants.tsv"));
}

}  // namespace
