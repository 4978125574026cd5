/*
 * Turns a key press, or the text it produces, into what the DOS-style program receives. A key
 * press runs through an ordered chain of tests in which the first match wins: window commands,
 * then the Ctrl/Alt filter, then control, function and cursor keys. A key matching none yields the
 * default action, kNone. Text takes a separate path to code page 437 bytes. Nothing is stored
 * between calls, so the caller supplies the modifiers each time.
 */
#include "backends/sdl/key_translation.h"

#include "machine/dos/keyboard.h"
#include "machine/dos/text.h"

namespace machine::sdl {

namespace {

KeyAction Key(std::uint8_t code) { return {KeyAction::Kind::kKey, code}; }
KeyAction Extended(std::uint8_t scan) { return {KeyAction::Kind::kExtendedKey, scan}; }

KeyAction CursorKey(KeyId key) {
  switch (key) {
    case KeyId::kUp: return Extended(kScanUp);
    case KeyId::kDown: return Extended(kScanDown);
    case KeyId::kLeft: return Extended(kScanLeft);
    case KeyId::kRight: return Extended(kScanRight);
    case KeyId::kHome: return Extended(kScanHome);
    case KeyId::kEnd: return Extended(kScanEnd);
    case KeyId::kPageUp: return Extended(kScanPgUp);
    case KeyId::kPageDown: return Extended(kScanPgDn);
    case KeyId::kInsert: return Extended(kScanIns);
    case KeyId::kDelete: return Extended(kScanDel);
    default: return {};
  }
}

// The keypad's second labels, as printed on the keys.
KeyId KeypadCursorKey(KeyId key) {
  switch (key) {
    case KeyId::kKeypad8: return KeyId::kUp;
    case KeyId::kKeypad2: return KeyId::kDown;
    case KeyId::kKeypad4: return KeyId::kLeft;
    case KeyId::kKeypad6: return KeyId::kRight;
    case KeyId::kKeypad7: return KeyId::kHome;
    case KeyId::kKeypad1: return KeyId::kEnd;
    case KeyId::kKeypad9: return KeyId::kPageUp;
    case KeyId::kKeypad3: return KeyId::kPageDown;
    case KeyId::kKeypad0: return KeyId::kInsert;
    case KeyId::kKeypadPeriod: return KeyId::kDelete;
    default: return KeyId::kOther;
  }
}

// Relies on kKeypad0 to kKeypad9 staying adjacent and in order in KeyId.
bool IsKeypadDigitOrPeriod(KeyId key) {
  return (key >= KeyId::kKeypad0 && key <= KeyId::kKeypad9) || key == KeyId::kKeypadPeriod;
}

}  // namespace

KeyAction TranslateKeyDown(KeyId key, KeyModifiers modifiers) {
  const bool alt = modifiers.left_alt || modifiers.right_alt;
  // The window's own keys come first: the program never sees them.
  if (key == KeyId::kF11) return {KeyAction::Kind::kToggleFullscreen, 0};
  // Ctrl is excluded so that AltGr+Enter, where it arrives as Ctrl + right Alt, does not switch
  // the screen; the next modifier test drops it.
  if (alt && !modifiers.ctrl && (key == KeyId::kReturn || key == KeyId::kKeypadEnter)) {
    return {KeyAction::Kind::kToggleFullscreen, 0};
  }
  if (key == KeyId::kPrintScreen) return {KeyAction::Kind::kScreenshot, 0};
  if (key == KeyId::kF12) {
    return {modifiers.shift ? KeyAction::Kind::kShare : KeyAction::Kind::kRecord, 0};
  }
  // Must follow the window's keys, or Alt+Enter and Ctrl+F12 would be lost. Shift is not tested,
  // so Shift+Tab still gives Tab.
  if (modifiers.ctrl || alt) return {};

  switch (key) {
    case KeyId::kEscape: return Key(machine::kEscapeKey);
    case KeyId::kReturn:
    case KeyId::kKeypadEnter: return Key(machine::kEnterKey);
    case KeyId::kBackspace: return Key(machine::kBackspaceKey);
    case KeyId::kTab: return Key(machine::kTabKey);
    default: break;
  }
  // Needs F1 to F10 consecutive in KeyId: F3 lies 2 after F1 and gives kScanF1 + 2.
  if (key >= KeyId::kF1 && key <= KeyId::kF10) {
    return Extended(static_cast<std::uint8_t>(
        kScanF1 + (static_cast<int>(key) - static_cast<int>(KeyId::kF1))));
  }
  if (IsKeypadDigitOrPeriod(key)) {
    // With Num Lock on the digit arrives as text.
    if (modifiers.num_lock) return {};
    // Keypad 5 has no second label: it maps to kOther, and CursorKey then returns no action.
    return CursorKey(KeypadCursorKey(key));
  }
  return CursorKey(key);
}

std::string TranslateTextInput(std::string_view utf8, KeyModifiers modifiers) {
  // Windows reports AltGr as Ctrl + right Alt.
  if (!modifiers.right_alt && (modifiers.ctrl || modifiers.left_alt)) return {};
  std::string bytes;
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    // Nothing else in the loop moves pos, so it ends only because decoding advances it.
    const char32_t code_point = DecodeUtf8(utf8, pos);
    // Kept as an int until the range test, which also drops negative results before the cast could
    // turn them into characters.
    const int byte = Cp437FromUnicode(code_point);
    // Symbols that share a byte with a control key (♪ is 13, Enter) would
    // act as that key.
    if (byte < 0x20 || byte == 0x7F) continue;
    bytes.push_back(static_cast<char>(byte));
  }
  return bytes;
}

}  // namespace machine::sdl
