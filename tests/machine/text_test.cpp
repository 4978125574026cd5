#include "machine/dos/text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(TextConversionTest, EveryHighByteSurvivesTheRoundTrip) {
  for (int byte = 0x80; byte < 0x100; ++byte) {
    const std::string cp437(1, static_cast<char>(byte));
    const std::string utf8 = machine::Utf8FromCp437(cp437);
    EXPECT_GT(utf8.size(), 1u) << byte;
    EXPECT_EQ(machine::Cp437FromUtf8(utf8), cp437) << byte;
  }
}

TEST(TextConversionTest, AsciiPassesAndTheRestBecomesQuestionMarks) {
  struct Case {
    std::string utf8;
    std::string cp437;
  };
  const Case cases[] = {
      {"a+\r\n\t", "a+\r\n\t"},
      {"Ränder √ █ ∙", std::string(machine::Cp437("Ränder √ █ ∙"))},
      {"€", "?"},       // not in the code page
      {"x\xC3", "x?"},  // cut short
      {"\xFF"
       "b",
       "?b"},  // not UTF-8
      {"\xE2\x82"
       "c",
       "??c"},  // a broken sequence keeps the character after it
  };
  for (const Case& c : cases) EXPECT_EQ(machine::Cp437FromUtf8(c.utf8), c.cp437) << c.utf8;
  EXPECT_EQ(machine::Utf8FromCp437(machine::Cp437("Muß ä")), "Muß ä");
}

// Each byte of a malformed sequence becomes one '?', and the bytes after the
// first are read again: a well-formed character outside the code page is a
// single '?'.
TEST(TextConversionTest, OverlongFormsSurrogatesAndBeyondUnicodeAreMalformed) {
  struct Case {
    const char* name;
    std::string utf8;
    std::string cp437;
  };
  const Case cases[] = {
      {"overlong slash", "\xC0\xAF", "??"},
      {"overlong slash in three bytes", "\xE0\x80\xAF", "???"},
      {"overlong slash in four bytes", "\xF0\x80\x80\xAF", "????"},
      {"overlong u umlaut", "\xC1\xBC", "??"},
      {"overlong U+07FF", "\xE0\x9F\xBF", "???"},
      {"first surrogate", "\xED\xA0\x80", "???"},
      {"last surrogate", "\xED\xBF\xBF", "???"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", "????"},
      {"lead F5", "\xF5\x80\x80\x80", "????"},
      {"shortest U+0080", "\xC2\x80", "?"},
      {"shortest U+0800", "\xE0\xA0\x80", "?"},
      {"last before the surrogates", "\xED\x9F\xBF", "?"},
      {"first after the surrogates", "\xEE\x80\x80", "?"},
      {"shortest U+10000", "\xF0\x90\x80\x80", "?"},
      {"U+10FFFF", "\xF4\x8F\xBF\xBF", "?"},
      {"u umlaut", "\xC3\xBC", std::string(machine::Cp437("ü"))},
  };
  for (const Case& c : cases) EXPECT_EQ(machine::Cp437FromUtf8(c.utf8), c.cp437) << c.name;
}

}  // namespace
