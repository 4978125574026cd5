// What a key on the real keyboard means to the program: the decision, free of
// SDL types, so that it can be tested on its own. The backend names the
// physical key (KeyId) and the modifiers held with it.
//
// Printable characters come only from text input, whatever the layout; the
// key-down path gives the control keys and the extended keys. Keypad '+' and
// '-' thus arrive once, as text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace machine::sdl {

enum class KeyId {
  kOther,
  kEscape,
  kReturn,
  kKeypadEnter,
  kBackspace,
  kTab,
  kUp,
  kDown,
  kLeft,
  kRight,
  kHome,
  kEnd,
  kPageUp,
  kPageDown,
  kInsert,
  kDelete,
  kF1,
  kF2,
  kF3,
  kF4,
  kF5,
  kF6,
  kF7,
  kF8,
  kF9,
  kF10,
  kF11,
  kF12,
  kPrintScreen,
  // The keypad's digits and point: cursor keys while Num Lock is off.
  kKeypad0,
  kKeypad1,
  kKeypad2,
  kKeypad3,
  kKeypad4,
  kKeypad5,
  kKeypad6,
  kKeypad7,
  kKeypad8,
  kKeypad9,
  kKeypadPeriod,
};

struct KeyModifiers {
  bool ctrl = false;
  bool left_alt = false;
  bool right_alt = false;  // also AltGr (Mode switch)
  bool num_lock = false;
  bool shift = false;
};

struct KeyAction {
  enum class Kind {
    kNone,              // the program does not see the key
    kKey,               // PushKey(code)
    kExtendedKey,       // PushExtendedKey(code)
    kToggleFullscreen,  // F11, Alt+Enter
    kScreenshot,        // Print Screen
    kRecord,            // F12: starts a recording, or stops it and writes its files
    kShare,             // Shift+F12: the state as a link and its QR code
  };
  Kind kind = Kind::kNone;
  std::uint8_t code = 0;

  friend bool operator==(const KeyAction&, const KeyAction&) = default;
};

// A key went down (or repeats while held).
KeyAction TranslateKeyDown(KeyId key, KeyModifiers modifiers);

// Text typed with the given modifiers held, as CP437 bytes for the key
// buffer. Characters code page 437 lacks, and those whose byte is a control
// code (the symbols of bytes 1..31 would act as Enter, Esc, ...), are
// dropped; so is text typed with Ctrl or the left Alt (shortcuts), but not
// with AltGr, which gives '@', '{', '\' and friends on many layouts.
std::string TranslateTextInput(std::string_view utf8, KeyModifiers modifiers);

}  // namespace machine::sdl
