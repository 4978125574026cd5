// A one-line entry form on the graphics screen: a grid of character cells
// over a rectangle, a title, a label, one editable line of fixed length and a
// suffix, edited from the keyboard with an underscore cursor. Only the cells
// from the cursor to the end of the line are redrawn.
//
// Display substitutions: the five special characters are drawn as stroke
// glyphs, "*" as the bullet (CP437 249), "." as ","; a typed "," is stored
// as ".". A character of LowerChars after one of LowerAfterChars is drawn 3
// pixels lower, like an index.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <string_view>

#include "machine/dos/keyboard.h"
#include "machine/dos/text.h"

namespace formula {

using CharSet = std::bitset<256>;
using String15 = machine::PString<15>;

// A stroke shape: point 1 is the start relative to the character position,
// points 2..15 successive line segments.
struct Glyph {
  std::array<std::int16_t, 15> dx{};
  std::array<std::int16_t, 15> dy{};
};

// A form and the line it edits. The line belongs to its owner (the formula
// form edits FormulaText in place); InitForm pads it to 30 cells.
struct FormRecord {
  std::int16_t X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;  // screen pixels; the viewport, clipped
  CharSet TypeableChars{};
  CharSet LowerAfterChars{};
  CharSet LowerChars{};
  std::array<char, 5> SpecialChars{};  // drawn as Glyphs[0..4]; typed by F6..F10
  std::array<Glyph, 5> Glyphs{};
  machine::String30* Line = nullptr;  // line 1; always 30 characters
  machine::String30 LineBackup{};     // line 1 when editing began
  machine::String255 TitleText{};
  String15 Prefix{}, Label{}, Suffix{};   // line 1 is drawn as Prefix Label Line Suffix
  std::int16_t LineCount = 1;             // 0 draws no line
  std::int16_t OriginX = 0, OriginY = 0;  // pixel position of column 0, row 0
  std::int16_t CharWidth = 8, LineHeight = 8;
  std::int16_t HeaderRows = 0;  // rows above it are drawn 7 pixels higher
  std::int16_t FirstCol = 1, LastCol = 1;
  std::int16_t FirstRow = 1, LastRow = 1;
  std::int16_t StartCol = 1, StartRow = 1;
  std::array<std::uint8_t, 4> ExitScanCodes{};   // extended keys that end the editing
  std::array<std::uint8_t, 2> ExitKeys{};        // plain keys that end it
  std::uint8_t CancelKey = machine::kEscapeKey;  // ends it and restores the line
  std::uint16_t DrawTextColor = 0, DrawBackColor = 0;
  std::uint16_t CursorColor = 0;
  std::uint16_t EditBackColor = 0, EditTextColor = 0;
  bool InsertMode = true;
};

// The colours the drawing routines use now; DrawForm and EditForm set them.
struct FormColours {
  std::uint16_t FormBackColor = 0;
  std::uint16_t FormTextColor = 0;
};
inline FormColours form_colours;

// Stores initial_line into the form's line, padded to 30 cells, and into the
// backup.
void InitForm(FormRecord& form, std::string_view initial_line);
// Clears the form's rectangle to its background and draws title, label,
// line and suffix. Leaves the viewport on the form.
void DrawForm(FormRecord& form);
// Edits line 1 until an exit key. exit_key is written only when an extended
// exit key (or an extended cancel key) ended the editing. A cancel restores
// the line in the record without redrawing it. Leaves the viewport on the
// form.
void EditForm(FormRecord& form, std::uint8_t& exit_key);

void ResetFormEditorState();

}  // namespace formula
