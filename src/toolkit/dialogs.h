// The modal dialogs: a one-line message that waits for any key or button, and
// an input box with a prompt, an edit field and the buttons "ESC" and "OK".
// Both work in screen coordinates and assume the 8 x 8 font.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <string_view>

#include "machine/dos/text.h"
#include "toolkit/window.h"

namespace toolkit {

// A set of character codes (CP437 bytes).
using CharSet = std::bitset<256>;
// The codes from..to, both included.
CharSet CharRange(unsigned char from, unsigned char to);

// The text an input box returns when cancelled: the one character Esc.
inline constexpr std::string_view kCancelText{"\x1b", 1};

// Pixels between the input box's frame and its content.
inline constexpr std::int16_t kInputMarginX = 12;
inline constexpr std::int16_t kInputMarginY = 12;

// One phase of the edit cursor's blinking (shown, then hidden).
inline constexpr std::uint16_t kCursorBlinkPhaseMs = 250;

// How a field answers a typed character outside its set: some are spelled
// by others (the file names' Ä as "Ae"), every other one sounds the refusal
// signal and shows the refusal line in the status line.
struct FieldSpelling {
  std::array<std::string_view, 256> as{};  // by CP437 code; empty: not spelled
  std::string_view refusal_line;           // CP437, at most 80 characters
};

// The two tones of a refused key.
void PlayRefusalSignal();

// A message box: its top left, colours and the one line it shows.
struct MessageBoxDef {
  std::int16_t x = 0, y = 0;
  std::uint16_t ink = 0, fill = 0;
  std::string_view text;
};

// Shows def.text in a box at (x, y), 8 pixels per character plus 40 wide and
// 60 high, in w (which keeps its FrameColor), and waits for a key or a mouse
// button. The key is left waiting. The viewport is restored afterwards. With
// too little memory the box is still shown and waited for, then stays.
void MessageBox(const MessageBoxDef& def, WindowRec& w);

// One line asked for: the box's top left and colours, the prompt, the field's
// cells (1..80), the characters it takes, its text at the start, and how it
// answers the others (none: they are ignored).
struct InputBoxDef {
  std::int16_t x = 0, y = 0;
  std::uint16_t ink = 0, paper = 0;
  std::string_view prompt;
  std::int16_t max_len = 1;
  CharSet allowed;
  std::string_view default_text;
  const FieldSpelling* spelling = nullptr;
};

// Asks for one line of text in a double-framed box drawn in the current
// viewport (the caller's, normally the whole screen), and puts the screen and
// every drawing setting back afterwards. Returns the text, or kCancelText for
// Esc, a click on "ESC", or an empty field. Without memory for its save-under
// the box is not drawn: the shortage is reported at (100, 100) and the input
// counts as cancelled.
machine::String80 InputBox(const InputBoxDef& def);

// A button's x range: a click counts strictly between left and right.
struct XSpan {
  std::int16_t left = 0, right = 0;
};

// The line editor's field: its top left, colours and cells, the x ranges of
// the two buttons on its line, and what it takes as in InputBoxDef.
struct EditFieldDef {
  std::int16_t x = 0, y = 0;
  std::uint16_t paper = 0, ink = 0;
  std::int16_t max_len = 1;
  XSpan esc_button, ok_button;
  CharSet allowed;
  std::string_view default_text;
  const FieldSpelling* spelling = nullptr;
};

// The line editor of the input box. The extended-key prefix (0), Backspace,
// Enter and Esc are always allowed. Typing into a full field replaces its
// last character.
machine::String80 EditField(const EditFieldDef& def);

// Blinks a thick XOR underline from (xl, y) to (xr, y), phase_ms shown and
// phase_ms hidden, until a key is waiting or a mouse button is down; the
// line is gone when it returns.
void BlinkCursor(std::int16_t xl, std::int16_t xr, std::int16_t y, std::uint16_t phase_ms);

}  // namespace toolkit
