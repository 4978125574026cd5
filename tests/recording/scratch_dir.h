// A scratch folder per test (test_support::TempFolder), with the recording
// reset after the test.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "recording/recording.h"
#include "temp_folder.h"

namespace scratch {

class DirTest : public testing::Test {
 protected:
  void TearDown() override { recording::ResetRecordingState(); }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  test_support::TempFolder folder_{"kavent-rec"};
  const std::filesystem::path dir_ = folder_.path();
};

}  // namespace scratch
