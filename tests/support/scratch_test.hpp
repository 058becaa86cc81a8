// A fresh temporary directory as the current directory for the length of a test.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "support/scratch.hpp"

namespace testsupport {

class ScratchDirTest : public testing::Test {
 protected:
  void SetUp() override {
    scratch_ = std::make_unique<ScratchDir>(ScratchDir::kEnter);
    ASSERT_TRUE(scratch_->ok());
    dir_ = scratch_->path();
  }
  void TearDown() override { scratch_.reset(); }
  static void write_file(const std::string& name, const std::string& bytes) {
    testsupport::write_file(name, bytes);
  }
  static std::string read_file(const std::string& name) { return testsupport::read_file(name); }

  std::unique_ptr<ScratchDir> scratch_;
  std::filesystem::path dir_;
};

}  // namespace testsupport
