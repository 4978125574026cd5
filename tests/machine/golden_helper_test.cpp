/*
 * Tests the picture comparison that other tests rely on, including the cases where it must fail.
 * Each test gets an empty directory and an environment without the two variables that change the
 * helper's behaviour. Expected failures are caught with gtest's EXPECT_NONFATAL_FAILURE, which
 * passes only if the statement reports exactly one nonfatal failure containing the given text.
 */
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "golden.h"

namespace {

namespace fs = std::filesystem;

class GoldenHelperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // One directory per test: ctest runs tests in parallel.
    dir_ = fs::path(KAVENT_BINARY_DIR) / "golden_helper_test" /
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // Both values are saved before they are cleared; otherwise a run under CI, or one that updates
    // goldens, would change the results here.
    SaveEnv("CI", ci_);
    SaveEnv("KAVENT_UPDATE_GOLDEN", update_);
    ::unsetenv("CI");
    ::unsetenv("KAVENT_UPDATE_GOLDEN");
  }
  void TearDown() override {
    RestoreEnv("CI", ci_);
    RestoreEnv("KAVENT_UPDATE_GOLDEN", update_);
  }
  static void SaveEnv(const char* name, std::optional<std::string>& slot) {
    const char* v = std::getenv(name);
    // The value is copied, since the pointer from getenv may go stale once the environment
    // changes.
    if (v != nullptr) slot = v;
  }
  static void RestoreEnv(const char* name, const std::optional<std::string>& slot) {
    // An empty slot means the variable was not set before, so it is removed again and not set to
    // an empty string.
    if (slot) {
      ::setenv(name, slot->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  std::string Golden() const { return (dir_ / "g.png").string(); }
  std::string Stem() const { return (dir_ / "g").string(); }

  fs::path dir_;
  std::optional<std::string> ci_, update_;
  std::vector<std::uint32_t> picture_ = {0x112233, 0xFFFFFF, 0x000000,
                                         0xABCDEF, 0x00FF00, 0x123456};
};

// Without CI set, the first call stores the picture and reports no failure; the second compares
// against that file.
TEST_F(GoldenHelperTest, MissingGoldenIsWrittenThenMatches) {
  golden::ExpectMatchesGoldenFile(picture_, 3, 2, Golden(), Stem());
  const auto written = golden::ReadPng(Golden());
  ASSERT_TRUE(written.has_value());
  EXPECT_EQ(written->rgb, picture_);
  golden::ExpectMatchesGoldenFile(picture_, 3, 2, Golden(), Stem());
  EXPECT_FALSE(fs::exists(Stem() + "_diff.png"));
}

TEST_F(GoldenHelperTest, MissingGoldenFailsInCi) {
  ::setenv("CI", "true", 1);
  EXPECT_NONFATAL_FAILURE(golden::ExpectMatchesGoldenFile(picture_, 3, 2, Golden(), Stem()),
                          "is missing");
  // In CI the missing file must not be created, or a second run would pass against an unchecked
  // picture.
  EXPECT_FALSE(fs::exists(Golden()));
}

TEST_F(GoldenHelperTest, MismatchCountsPixelsAndWritesTheDifference) {
  golden::ExpectMatchesGoldenFile(picture_, 3, 2, Golden(), Stem());
  std::vector<std::uint32_t> changed = picture_;
  // One step in a single colour channel already counts as a different pixel: the comparison is
  // exact.
  changed[1] = 0xFFFFFE;
  changed[4] = 0x000000;
  EXPECT_NONFATAL_FAILURE(golden::ExpectMatchesGoldenFile(changed, 3, 2, Golden(), Stem()),
                          "2 pixels differ");
  const auto actual = golden::ReadPng(Stem() + "_actual.png");
  const auto diff = golden::ReadPng(Stem() + "_diff.png");
  ASSERT_TRUE(actual && diff);
  EXPECT_EQ(actual->rgb, changed);
  // Pixels that differ are marked in magenta; pixel 0, which is equal, must not be.
  EXPECT_EQ(diff->rgb[1], 0xFF00FFu);
  EXPECT_EQ(diff->rgb[4], 0xFF00FFu);
  EXPECT_NE(diff->rgb[0], 0xFF00FFu);
  // A different size is a failure too, and updating takes the new picture.
  EXPECT_NONFATAL_FAILURE(golden::ExpectMatchesGoldenFile(changed, 2, 3, Golden(), Stem()), "size");
  ::setenv("KAVENT_UPDATE_GOLDEN", "1", 1);
  golden::ExpectMatchesGoldenFile(changed, 3, 2, Golden(), Stem());
  EXPECT_EQ(golden::ReadPng(Golden())->rgb, changed);
}

}  // namespace
