// Passes reconstructed from the order of a file's lines, and attempts of a pair.
#include "expdata/passes.hpp"

#include <gtest/gtest.h>

#include <utility>

namespace {

using expdata::Trial;

Trial trial(int left, int right, int flag) {
  Trial t;
  t.left = left;
  t.right = right;
  t.flag = flag;
  t.rt_ms = 500;
  return t;
}

// The 72 ordered pairs in a fixed order; the pairs in `wrong` answered with flag 0.
std::vector<Trial> first_pass(const std::vector<std::pair<int, int>>& wrong = {}) {
  std::vector<Trial> v;
  facts::for_each_pair([&](int l, int r) {
    bool error = false;
    for (auto [wl, wr] : wrong) error = error || (wl == l && wr == r);
    v.push_back(trial(l, r, error ? 0 : 1));
  });
  return v;
}

std::vector<int> passes_of(const std::vector<int>& lengths) {
  std::vector<int> v;
  for (size_t p = 0; p < lengths.size(); ++p) v.insert(v.end(), lengths[p], static_cast<int>(p + 1));
  return v;
}

TEST(PassesTest, AllCorrectIsOnePass) {
  EXPECT_EQ(expdata::reconstruct_passes(first_pass()), passes_of({72}));
  EXPECT_EQ(expdata::reconstruct_passes({}), std::vector<int>());
}

TEST(PassesTest, ErrorsComeBackInTheNextPassInAnyOrder) {
  std::vector<Trial> v = first_pass({{2, 8}, {9, 1}, {5, 4}});
  // pass 2: the three pairs, (9,1) wrong again; pass 3: (9,1) right.
  v.push_back(trial(9, 1, 0));
  v.push_back(trial(5, 4, 1));
  v.push_back(trial(2, 8, 1));
  v.push_back(trial(9, 1, 1));
  EXPECT_EQ(expdata::reconstruct_passes(v), passes_of({72, 3, 1}));
  std::vector<int> a = expdata::attempts(v);
  EXPECT_EQ(a[72], 2);  // (9,1) second time
  EXPECT_EQ(a[74], 2);  // (2,8)
  EXPECT_EQ(a[75], 3);  // (9,1) third time
  EXPECT_EQ(a[0], 1);
}

TEST(PassesTest, ARunStoppedInsideAPassFollowsTheStructure) {
  std::vector<Trial> v = first_pass();
  v.resize(40);
  EXPECT_EQ(expdata::reconstruct_passes(v), passes_of({40}));
  v = first_pass({{1, 2}, {3, 4}});
  v.push_back(trial(3, 4, 1));
  EXPECT_EQ(expdata::reconstruct_passes(v), passes_of({72, 1}));
}

// Files whose lines cannot have come from one run in that order.
TEST(PassesTest, BrokenStructureGivesNone) {
  std::vector<std::vector<Trial>> broken;
  std::vector<Trial> v = first_pass();
  v.push_back(trial(1, 2, 1));  // a line after a pass without errors
  broken.push_back(v);
  v = first_pass({{1, 2}});
  v.push_back(trial(2, 1, 1));  // not the pair answered wrongly
  broken.push_back(v);
  v = first_pass({{1, 2}});
  v.push_back(trial(1, 2, 1));
  v.push_back(trial(1, 2, 1));  // one error, two lines
  broken.push_back(v);
  v = first_pass();
  v[5] = v[4];  // a pair twice in the first pass
  broken.push_back(v);
  v = first_pass();
  v[0] = trial(3, 3, 1);  // no pair of distinct digits
  broken.push_back(v);
  v = first_pass();
  v[0] = trial(0, 3, 1);
  broken.push_back(v);
  v = first_pass();
  v.insert(v.end(), v.begin(), v.end());  // two files' lines together
  broken.push_back(v);
  for (size_t i = 0; i < broken.size(); ++i) {
    EXPECT_EQ(expdata::reconstruct_passes(broken[i]), std::nullopt) << "case " << i;
  }
}

TEST(PassesTest, AFlagOtherThanOneIsAnErrorThatComesBack) {
  std::vector<Trial> v = first_pass();
  v[10].flag = 7;
  v.push_back(v[10]);
  v.back().flag = 1;
  EXPECT_EQ(expdata::reconstruct_passes(v), passes_of({72, 1}));
}

TEST(PassesTest, AttemptsCountEachOrderedPairApart) {
  std::vector<Trial> v = {trial(1, 2, 0), trial(2, 1, 0), trial(1, 2, 0), trial(1, 2, 1), trial(0, 0, 1),
                          trial(0, 0, 1)};
  EXPECT_EQ(expdata::attempts(v), (std::vector<int>{1, 1, 2, 3, 1, 2}));
  // Digits outside 0-9 (a hand-made Trial; the reader gives none) count no attempt.
  std::vector<Trial> odd = {trial(-1, 2, 1), trial(10, 3, 1), trial(3, 10, 1), trial(9, 9, 1), trial(9, 9, 1)};
  EXPECT_EQ(expdata::attempts(odd), (std::vector<int>{0, 0, 0, 1, 2}));
}

}  // namespace
