/*
 * Checks conversion between CP437 and UTF-8 both ways, first each high byte there and back, then a
 * table that includes malformed input.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/text.h"

namespace {

TEST(TextConversionTest, EveryHighByteSurvivesTheRoundTrip) {
  for (int byte = 0x80; byte < 0x100; ++byte) {
    const std::string cp437(1, static_cast<char>(byte));
    const std::string utf8 = platform::Utf8FromCp437(cp437);
    // A single UTF-8 byte would be ASCII, so a high byte must give at least two.
    EXPECT_GT(utf8.size(), 1u) << byte;
    EXPECT_EQ(platform::Cp437FromUtf8(utf8), cp437) << byte;
  }
}

TEST(TextConversionTest, AsciiPassesAndTheRestBecomesQuestionMarks) {
  struct Case {
    std::string utf8;
    std::string cp437;
  };
  // A hex escape takes in every hex digit after it, so the literals are split to keep b and c as
  // characters.
  const Case cases[] = {
      {"a+\r\n\t", "a+\r\n\t"},
      {"Ränder √ █ ∙", std::string(platform::Cp437("Ränder √ █ ∙"))},
      {"€", "?"},                // not in the code page
      {"x\xC3", "x?"},           // cut short
      {"\xFF" "b", "?b"},        // not UTF-8
      {"\xE2\x82" "c", "??c"},   // a broken sequence keeps the character after it
  };
  for (const Case& c : cases) EXPECT_EQ(platform::Cp437FromUtf8(c.utf8), c.cp437) << c.utf8;
  EXPECT_EQ(platform::Utf8FromCp437(platform::Cp437("Muß ä")), "Muß ä");
}

}  // namespace
