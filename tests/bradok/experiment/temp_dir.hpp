// A fresh temporary directory as the current directory for the length of a test.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

// Makes a new directory under /tmp before the test body and works inside it, so relative names
// given to the byte-exact file helpers land there, then deletes it with everything in it.
class TempDirTest : public testing::Test {
 protected:
  void SetUp() override {
    // A writable array, since mkdtemp replaces the X's in place.
    char pattern[] = "/tmp/bradok_experiment_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    // Step out first, so the process is not left in a deleted directory.
    std::filesystem::current_path(old_);
    std::filesystem::remove_all(dir_);
  }
  static void write_file(const std::string& name, const std::string& bytes) {
    std::ofstream f(name, std::ios::binary);
    f << bytes;
  }
  static std::string read_file(const std::string& name) {
    std::ifstream f(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }
  std::filesystem::path dir_;
  std::filesystem::path old_;
};
