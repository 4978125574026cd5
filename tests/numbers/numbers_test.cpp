/*
 * Pins down 16-bit conversion at and beyond the limits: wrapping drops the high bits, saturating
 * clamps to the nearer end.
 */
#include "numbers/numbers.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(NumbersTest, WrapKeepsTheLowSixteenBits) {
  EXPECT_EQ(numbers::Wrap16(639), 639);
  EXPECT_EQ(numbers::Wrap16(-5), -5);
  EXPECT_EQ(numbers::Wrap16(32768), -32768);
  EXPECT_EQ(numbers::Wrap16(65535), -1);
  // Bit 15 is set in 40000, so the signed result is -25536.
  EXPECT_EQ(numbers::Wrap16(std::uint16_t{40000}), 40000 - 65536);
  EXPECT_EQ(numbers::WrapU16(-1), 65535);
  EXPECT_EQ(numbers::WrapU16(65536 + 7), 7);
}

TEST(NumbersTest, SaturateU16KeepsCoordinatesInTheWordsRange) {
  EXPECT_EQ(numbers::SaturateU16(-20), 0);
  EXPECT_EQ(numbers::SaturateU16(0), 0);
  EXPECT_EQ(numbers::SaturateU16(479), 479);
  EXPECT_EQ(numbers::SaturateU16(65535), 65535);
  // Wrapping would give 4464 here (70000 - 65536).
  EXPECT_EQ(numbers::SaturateU16(70000), 65535);
}

}  // namespace
