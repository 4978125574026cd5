/*
 * Checks how key presses and typed text in the window become input for the program.
 * TranslateKeyDown turns a key and its modifiers into a program key, an extended key, an action of
 * the window or nothing, while TranslateTextInput turns UTF-8 into code page 437 bytes. The two
 * paths divide the keyboard between them: a keypad digit under Num Lock must give nothing as a
 * key, because it arrives as text and would otherwise count twice. Both tests are tables of
 * independent rows, compared with the whole result.
 */
#include "backends/sdl/key_translation.h"

#include <gtest/gtest.h>

#include "machine/dos/keyboard.h"

namespace machine::sdl {
namespace {

using Kind = KeyAction::Kind;

constexpr KeyModifiers kPlain{};
constexpr KeyModifiers kCtrl{.ctrl = true};
constexpr KeyModifiers kLeftAlt{.left_alt = true};
// AltGr is kept apart from the left Alt because text typed with it must pass, as "@" does, while
// text under the left Alt is dropped. For full screen with Return or keypad Enter either one
// serves.
constexpr KeyModifiers kAltGr{.right_alt = true};
// Unlike Ctrl, Num Lock does not hold text back: "-" still comes through as "-".
constexpr KeyModifiers kNumLock{.num_lock = true};

// An expected value of {} is the default action, which means the press gives the program no key
// and the window nothing to do.
struct KeyCase {
  const char* name;
  KeyId key;
  KeyModifiers modifiers;
  KeyAction expected;
};

class KeyDown : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyDown, GivesTheProgramsKeyOrTheWindowsAction) {
  const KeyCase& c = GetParam();
  // The whole action is compared, so a right kind with a wrong code fails too; the window's own
  // actions must carry the code 0.
  EXPECT_EQ(TranslateKeyDown(c.key, c.modifiers), c.expected);
}

// Function keys count up from kScanF1, so F5 is that code plus 4 and F10 plus 9; F11 and F12 leave
// the run and belong to the window. Ctrl or an Alt cancels a program key, except that Alt with
// Return or keypad Enter toggles full screen, and adding Ctrl to left Alt and Return cancels that
// as well. Print Screen works under the left Alt, and F12 records even with Ctrl but shares with
// Shift. The row names become test names, so they hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Keys, KeyDown,
    ::testing::Values(
        // Control keys as their bytes.
        KeyCase{"Escape", KeyId::kEscape, kPlain, {Kind::kKey, machine::kEscapeKey}},
        KeyCase{"Return", KeyId::kReturn, kPlain, {Kind::kKey, machine::kEnterKey}},
        KeyCase{"KeypadEnter", KeyId::kKeypadEnter, kPlain, {Kind::kKey, machine::kEnterKey}},
        KeyCase{"Backspace", KeyId::kBackspace, kPlain, {Kind::kKey, machine::kBackspaceKey}},
        KeyCase{"Tab", KeyId::kTab, kPlain, {Kind::kKey, machine::kTabKey}},
        // Extended keys as their scan codes.
        KeyCase{"Up", KeyId::kUp, kPlain, {Kind::kExtendedKey, machine::kScanUp}},
        KeyCase{"Down", KeyId::kDown, kPlain, {Kind::kExtendedKey, machine::kScanDown}},
        KeyCase{"Left", KeyId::kLeft, kPlain, {Kind::kExtendedKey, machine::kScanLeft}},
        KeyCase{"Right", KeyId::kRight, kPlain, {Kind::kExtendedKey, machine::kScanRight}},
        KeyCase{"Home", KeyId::kHome, kPlain, {Kind::kExtendedKey, machine::kScanHome}},
        KeyCase{"End", KeyId::kEnd, kPlain, {Kind::kExtendedKey, machine::kScanEnd}},
        KeyCase{"PageUp", KeyId::kPageUp, kPlain, {Kind::kExtendedKey, machine::kScanPgUp}},
        KeyCase{"PageDown", KeyId::kPageDown, kPlain, {Kind::kExtendedKey, machine::kScanPgDn}},
        KeyCase{"Insert", KeyId::kInsert, kPlain, {Kind::kExtendedKey, machine::kScanIns}},
        KeyCase{"Delete", KeyId::kDelete, kPlain, {Kind::kExtendedKey, machine::kScanDel}},
        KeyCase{"F1", KeyId::kF1, kPlain, {Kind::kExtendedKey, machine::kScanF1}},
        KeyCase{"F5", KeyId::kF5, kPlain, {Kind::kExtendedKey, machine::kScanF1 + 4}},
        KeyCase{"F10", KeyId::kF10, kPlain, {Kind::kExtendedKey, machine::kScanF1 + 9}},
        // Keys the program never had.
        KeyCase{"OtherIsNoKey", KeyId::kOther, kPlain, {}},
        // Shortcuts are not keys of the program.
        KeyCase{"CtrlUp", KeyId::kUp, kCtrl, {}},
        KeyCase{"LeftAltEscape", KeyId::kEscape, kLeftAlt, {}},
        KeyCase{"CtrlReturn", KeyId::kReturn, kCtrl, {}},
        KeyCase{"AltGrLeft", KeyId::kLeft, kAltGr, {}}, KeyCase{"CtrlF1", KeyId::kF1, kCtrl, {}},
        // The window's own keys.
        KeyCase{"F11TogglesFullScreen", KeyId::kF11, kPlain, {Kind::kToggleFullscreen, 0}},
        KeyCase{"LeftAltReturnTogglesFullScreen",
                KeyId::kReturn,
                kLeftAlt,
                {Kind::kToggleFullscreen, 0}},
        KeyCase{"AltGrKeypadEnterTogglesFullScreen",
                KeyId::kKeypadEnter,
                kAltGr,
                {Kind::kToggleFullscreen, 0}},
        KeyCase{"CtrlLeftAltReturn", KeyId::kReturn, {.ctrl = true, .left_alt = true}, {}},
        KeyCase{"PrintScreen", KeyId::kPrintScreen, kPlain, {Kind::kScreenshot, 0}},
        KeyCase{"LeftAltPrintScreen", KeyId::kPrintScreen, kLeftAlt, {Kind::kScreenshot, 0}},
        KeyCase{"F12Records", KeyId::kF12, kPlain, {Kind::kRecord, 0}},
        KeyCase{"CtrlF12Records", KeyId::kF12, kCtrl, {Kind::kRecord, 0}},
        KeyCase{"ShiftF12Shares", KeyId::kF12, {.shift = true}, {Kind::kShare, 0}},
        // The keypad: cursor keys without Num Lock, digits (as text) with it.
        KeyCase{"Keypad8IsUp", KeyId::kKeypad8, kPlain, {Kind::kExtendedKey, machine::kScanUp}},
        KeyCase{"Keypad4IsLeft", KeyId::kKeypad4, kPlain, {Kind::kExtendedKey, machine::kScanLeft}},
        KeyCase{"Keypad1IsEnd", KeyId::kKeypad1, kPlain, {Kind::kExtendedKey, machine::kScanEnd}},
        KeyCase{
            "Keypad0IsInsert", KeyId::kKeypad0, kPlain, {Kind::kExtendedKey, machine::kScanIns}},
        KeyCase{"KeypadPeriodIsDelete",
                KeyId::kKeypadPeriod,
                kPlain,
                {Kind::kExtendedKey, machine::kScanDel}},
        KeyCase{"Keypad5IsNoKey", KeyId::kKeypad5, kPlain, {}},
        KeyCase{"NumLockKeypad8", KeyId::kKeypad8, kNumLock, {}},
        KeyCase{"NumLockKeypadPeriod", KeyId::kKeypadPeriod, kNumLock, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Both strings end at their first zero byte, so a row can neither feed in nor expect a byte 0.
struct TextCase {
  const char* name;
  const char* utf8;
  KeyModifiers modifiers;
  const char* cp437;
};

class TextInput : public ::testing::TestWithParam<TextCase> {};

TEST_P(TextInput, GivesCodePage437Bytes) {
  const TextCase& c = GetParam();
  // Comparing whole strings checks the length as well: a character without a usable byte must
  // vanish, not leave a placeholder.
  EXPECT_EQ(TranslateTextInput(c.utf8, c.modifiers), std::string(c.cp437));
}

// The two bytes C3 A4 become the single byte 84. The euro literal is split before the b because a
// hex escape would otherwise take the b as another digit. Characters whose byte is a control code
// are dropped, since the program would read byte 13 as Enter. Tab is dropped here too, as it
// already arrives through the key path. Ctrl alone suppresses text, but Ctrl together with AltGr
// does not, because some systems report AltGr as that pair.
INSTANTIATE_TEST_SUITE_P(
    Texts, TextInput,
    ::testing::Values(TextCase{"Plus", "+", kPlain, "+"},  //
                      TextCase{"NumLockMinus", "-", kNumLock, "-"},
                      TextCase{"Digits", "12", kPlain, "12"},
                      TextCase{"AUmlaut", "\xC3\xA4", kPlain, "\x84"},         // ä
                      TextCase{"SharpS", "\xC3\x9F", kPlain, "\xE1"},          // ß
                      TextCase{"SquareRoot", "\xE2\x88\x9A", kPlain, "\xFB"},  // √
                      TextCase{"EuroHasNoByte",
                               "a\xE2\x82\xAC"
                               "b",
                               kPlain, "ab"},  // € has no byte
                      TextCase{"NoteIsNotEnter", "\xE2\x99\xAA", kPlain,
                               ""},  // ♪ is byte 13, Enter
                      TextCase{"SmileyIsNotByte1", "\xE2\x98\xBA", kPlain, ""},  // ☺ is byte 1
                      TextCase{"ControlBytes", "\t\x7F", kPlain, ""},
                      TextCase{"CutSequence", "\xC3", kPlain, ""},  // cut sequence
                      TextCase{"CtrlA", "a", kCtrl, ""}, TextCase{"LeftAltA", "a", kLeftAlt, ""},
                      TextCase{"AltGrAt", "@", kAltGr, "@"},
                      TextCase{"CtrlAltGrAt", "@", {.ctrl = true, .right_alt = true}, "@"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace machine::sdl
