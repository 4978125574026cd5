#include "platform/sdl/key_translation.h"

#include <gtest/gtest.h>

namespace platform::sdl {
namespace {

using Kind = KeyAction::Kind;

constexpr KeyModifiers kPlain{};
constexpr KeyModifiers kCtrl{.ctrl = true};
constexpr KeyModifiers kLeftAlt{.left_alt = true};
constexpr KeyModifiers kAltGr{.right_alt = true};
constexpr KeyModifiers kNumLock{.num_lock = true};

struct KeyCase {
  KeyId key;
  KeyModifiers modifiers;
  KeyAction expected;
};

class KeyDown : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyDown, GivesTheProgramsKeyOrTheWindowsAction) {
  const KeyCase& c = GetParam();
  EXPECT_EQ(TranslateKeyDown(c.key, c.modifiers), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyDown,
                         ::testing::Values(
                             // Control keys as their bytes.
                             KeyCase{KeyId::kEscape, kPlain, {Kind::kKey, 27}},
                             KeyCase{KeyId::kReturn, kPlain, {Kind::kKey, 13}},
                             KeyCase{KeyId::kKeypadEnter, kPlain, {Kind::kKey, 13}},
                             KeyCase{KeyId::kBackspace, kPlain, {Kind::kKey, 8}},
                             KeyCase{KeyId::kTab, kPlain, {Kind::kKey, 9}},
                             // Extended keys as their scan codes.
                             KeyCase{KeyId::kUp, kPlain, {Kind::kExtendedKey, 72}},
                             KeyCase{KeyId::kDown, kPlain, {Kind::kExtendedKey, 80}},
                             KeyCase{KeyId::kLeft, kPlain, {Kind::kExtendedKey, 75}},
                             KeyCase{KeyId::kRight, kPlain, {Kind::kExtendedKey, 77}},
                             KeyCase{KeyId::kHome, kPlain, {Kind::kExtendedKey, 71}},
                             KeyCase{KeyId::kEnd, kPlain, {Kind::kExtendedKey, 79}},
                             KeyCase{KeyId::kPageUp, kPlain, {Kind::kExtendedKey, 73}},
                             KeyCase{KeyId::kPageDown, kPlain, {Kind::kExtendedKey, 81}},
                             KeyCase{KeyId::kInsert, kPlain, {Kind::kExtendedKey, 82}},
                             KeyCase{KeyId::kDelete, kPlain, {Kind::kExtendedKey, 83}},
                             KeyCase{KeyId::kF1, kPlain, {Kind::kExtendedKey, 59}},
                             KeyCase{KeyId::kF5, kPlain, {Kind::kExtendedKey, 63}},
                             KeyCase{KeyId::kF10, kPlain, {Kind::kExtendedKey, 68}},
                             // Keys the program never had.
                             KeyCase{KeyId::kOther, kPlain, {}},
                             // Shortcuts are not keys of the program.
                             KeyCase{KeyId::kUp, kCtrl, {}}, KeyCase{KeyId::kEscape, kLeftAlt, {}},
                             KeyCase{KeyId::kReturn, kCtrl, {}}, KeyCase{KeyId::kLeft, kAltGr, {}},
                             KeyCase{KeyId::kF1, kCtrl, {}},
                             // The window's own keys.
                             KeyCase{KeyId::kF11, kPlain, {Kind::kToggleFullscreen, 0}},
                             KeyCase{KeyId::kReturn, kLeftAlt, {Kind::kToggleFullscreen, 0}},
                             KeyCase{KeyId::kKeypadEnter, kAltGr, {Kind::kToggleFullscreen, 0}},
                             KeyCase{KeyId::kReturn, {.ctrl = true, .left_alt = true}, {}},
                             KeyCase{KeyId::kPrintScreen, kPlain, {Kind::kScreenshot, 0}},
                             KeyCase{KeyId::kPrintScreen, kLeftAlt, {Kind::kScreenshot, 0}},
                             KeyCase{KeyId::kF12, kPlain, {Kind::kRecord, 0}},
                             KeyCase{KeyId::kF12, kCtrl, {Kind::kRecord, 0}},
                             // The keypad: cursor keys without Num Lock, digits (as text) with it.
                             KeyCase{KeyId::kKeypad8, kPlain, {Kind::kExtendedKey, 72}},
                             KeyCase{KeyId::kKeypad4, kPlain, {Kind::kExtendedKey, 75}},
                             KeyCase{KeyId::kKeypad1, kPlain, {Kind::kExtendedKey, 79}},
                             KeyCase{KeyId::kKeypad0, kPlain, {Kind::kExtendedKey, 82}},
                             KeyCase{KeyId::kKeypadPeriod, kPlain, {Kind::kExtendedKey, 83}},
                             KeyCase{KeyId::kKeypad5, kPlain, {}},
                             KeyCase{KeyId::kKeypad8, kNumLock, {}},
                             KeyCase{KeyId::kKeypadPeriod, kNumLock, {}}));

struct TextCase {
  const char* utf8;
  KeyModifiers modifiers;
  const char* cp437;
};

class TextInput : public ::testing::TestWithParam<TextCase> {};

TEST_P(TextInput, GivesCodePage437Bytes) {
  const TextCase& c = GetParam();
  EXPECT_EQ(TranslateTextInput(c.utf8, c.modifiers), std::string(c.cp437));
}

INSTANTIATE_TEST_SUITE_P(
    Texts, TextInput,
    ::testing::Values(TextCase{"+", kPlain, "+"},  //
                      TextCase{"-", kNumLock, "-"},
                      TextCase{"12", kPlain, "12"},
                      TextCase{"\xC3\xA4", kPlain, "\x84"},          // ä
                      TextCase{"\xC3\x9F", kPlain, "\xE1"},          // ß
                      TextCase{"\xE2\x88\x9A", kPlain, "\xFB"},      // √
                      TextCase{"a\xE2\x82\xAC" "b", kPlain, "ab"},   // € has no byte
                      TextCase{"\xE2\x99\xAA", kPlain, ""},          // ♪ is byte 13, Enter
                      TextCase{"\xE2\x98\xBA", kPlain, ""},          // ☺ is byte 1
                      TextCase{"\t\x7F", kPlain, ""},
                      TextCase{"\xC3", kPlain, ""},                  // cut sequence
                      TextCase{"a", kCtrl, ""},
                      TextCase{"a", kLeftAlt, ""},
                      TextCase{"@", kAltGr, "@"},
                      TextCase{"@", {.ctrl = true, .right_alt = true}, "@"}));

}  // namespace
}  // namespace platform::sdl
