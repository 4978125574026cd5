/*
 * Draws a form with one editable line on the graphics screen and runs the keyboard loop that
 * changes that line. DrawForm and EditForm point form_ at the caller's record and set
 * form_colours; the helpers work on these, so one of the two must come first. EditForm hands keys
 * to TypeChar, BackspaceKey or HandleExtendedKey, which alter the line in place. Text and cursor
 * are erased by drawing them again in the background colour, which must happen before the line or
 * the cursor position changes.
 */
#include "formula/form_editor.h"

#include <algorithm>

#include "machine/dos/keyboard.h"
#include "machine/graphics/graphics.h"
#include "numbers/invariant.h"
#include "numbers/numbers.h"
#include "screen/tones.h"

namespace formula {

namespace {

constexpr char kBullet = static_cast<char>(249);
constexpr int kNoChar = -1;  // "no previous character"
constexpr std::int16_t kLowerBy = 3;
constexpr std::int16_t kBelowHeader = 7;

// Exists while EditForm runs.
struct FormEditState {
  std::int16_t CursorRow = 1;
  std::int16_t CursorCol = 1;
  char key = 0;
  bool EditDone = false;
  std::uint8_t* exit_key = nullptr;
};

FormRecord* form_ = nullptr;  // the form being drawn or edited
FormEditState edit_;

std::int16_t ColumnX(int column) {
  return numbers::Wrap16(column * form_->CharWidth + form_->OriginX);
}

// With LineHeight 8, OriginY 20 and HeaderRows 0, row 0 lies at 20 and row 1 at 28 + 7 = 35.
std::int16_t RowY(int row) {
  int y = row * form_->LineHeight + form_->OriginY;
  if (row > form_->HeaderRows) y += kBelowHeader;
  return numbers::Wrap16(y);
}

// The form has one line; any row the cursor reaches edits it.
machine::String30& CursorLine() { return *form_->Line; }

// The test for c >= 0 keeps kNoChar out: cast to unsigned char, -1 would become 255 and ask for a
// real character.
bool InSet(const CharSet& set, int c) { return c >= 0 && set.test(static_cast<unsigned char>(c)); }

void OutChar(std::int16_t x, std::int16_t y, char c) { machine::OutTextXY(x, y, {&c, 1}); }

void DrawGlyph(int number, std::int16_t x, std::int16_t y) {
  const Glyph& g = form_->Glyphs[static_cast<std::size_t>(number)];
  machine::MoveTo(numbers::Wrap16(x + g.dx[0]), numbers::Wrap16(y + g.dy[0]));
  for (std::size_t i = 1; i < g.dx.size(); ++i) machine::LineRel(g.dx[i], g.dy[i]);
}

// The shift depends on the previous character, so an erasing call needs the same neighbour as the
// drawing call, or it misses by 3 pixels. SpecialChars are tested first and win over the
// substitutions below.
void DrawFormChar(std::int16_t x, std::int16_t y, int previous, char current) {
  if (InSet(form_->LowerAfterChars, previous) &&
      InSet(form_->LowerChars, static_cast<unsigned char>(current))) {
    y = numbers::Wrap16(y + kLowerBy);
  }
  for (std::size_t n = 0; n < form_->SpecialChars.size(); ++n) {
    if (current == form_->SpecialChars[n]) {
      DrawGlyph(static_cast<int>(n), x, y);
      return;
    }
  }
  if (current == '*') {
    OutChar(x, y, kBullet);
  } else if (current == '.') {
    OutChar(x, y, ',');
  } else {
    OutChar(x, y, current);
  }
}

int PreviousChar(std::string_view text, int k) {
  return k > 1 ? static_cast<unsigned char>(text[static_cast<std::size_t>(k - 2)]) : kNoChar;
}

// Draws text[first..] (1-based) from the start column on, in the colour;
// drawing the same characters in the background colour erases them.
void DrawLineFrom(std::string_view text, int first, int start_column, int row,
                  std::uint16_t color) {
  machine::SetColor(color);
  for (int k = first; k <= static_cast<int>(text.size()); ++k) {
    DrawFormChar(ColumnX(start_column + k - first), RowY(row), PreviousChar(text, k),
                 text[static_cast<std::size_t>(k - 1)]);
  }
}

void DrawPlainText(std::string_view text, int start_column, int row) {
  machine::SetColor(form_colours.FormTextColor);
  for (std::size_t k = 0; k < text.size(); ++k) {
    OutChar(ColumnX(start_column + static_cast<int>(k)), RowY(row), text[k]);
  }
}

void ClearFormArea() {
  machine::SetViewPort(form_->X1, form_->Y1, form_->X2, form_->Y2, true);
  machine::ClearViewPort();
  if (form_colours.FormBackColor != 0) {
    machine::SetFillStyle(machine::kSolidFill, form_colours.FormBackColor);
    machine::FloodFill(2, 2, 1);
  }
}

// Underscores at three successive heights make one thick bar. Hiding repeats exactly this in the
// background colour, so CursorRow and CursorCol must still hold the old position.
void DrawCursorBar(std::uint16_t color) {
  machine::SetColor(color);
  const std::int16_t x = ColumnX(edit_.CursorCol);
  const std::int16_t y = RowY(edit_.CursorRow);
  for (int dy = 4; dy <= 6; ++dy) OutChar(x, numbers::Wrap16(y + dy), '_');
}
void ShowCursor() { DrawCursorBar(form_->CursorColor); }
void HideCursor() { DrawCursorBar(form_colours.FormBackColor); }

// One place up, down or left; the caller has checked that the cursor may go.
void MoveCursor(std::int16_t rows, std::int16_t cols) {
  HideCursor();
  edit_.CursorRow = numbers::Wrap16(edit_.CursorRow + rows);
  edit_.CursorCol = numbers::Wrap16(edit_.CursorCol + cols);
  ShowCursor();
}

void CursorRight() {
  // At LastCol the cursor stays, so further typing replaces the last cell. ShowCursor runs in
  // either case, as TypeChar has just drawn in this cell.
  if (edit_.CursorCol < form_->LastCol) {
    HideCursor();
    ++edit_.CursorCol;
  }
  ShowCursor();
}

void EraseToEnd() {
  DrawLineFrom(CursorLine(), edit_.CursorCol, edit_.CursorCol, edit_.CursorRow,
               form_colours.FormBackColor);
}
void DrawToEnd() {
  DrawLineFrom(CursorLine(), edit_.CursorCol, edit_.CursorCol, edit_.CursorRow,
               form_colours.FormTextColor);
}

// Insertion pushes the last character out; the line keeps its length.
void InsertAtCursor(char ch) {
  EraseToEnd();
  machine::String30& line = CursorLine();
  // Runs from the right so that each character is copied before it is replaced: with LastCol 5 and
  // the cursor at 2, x turns abcde into axbcd.
  for (int k = form_->LastCol; k > edit_.CursorCol; --k) {
    line[static_cast<std::size_t>(k - 1)] = line[static_cast<std::size_t>(k - 2)];
  }
  line[static_cast<std::size_t>(edit_.CursorCol - 1)] = ch;
  DrawToEnd();
}

// Deletion pulls a blank in at the last column.
void DeleteAtCursor() {
  EraseToEnd();
  machine::String30& line = CursorLine();
  // Runs from the left for the same reason: with LastCol 5 and the cursor at 2, abcde becomes acde
  // and a blank.
  for (int k = edit_.CursorCol; k < form_->LastCol; ++k) {
    line[static_cast<std::size_t>(k - 1)] = line[static_cast<std::size_t>(k)];
  }
  line[static_cast<std::size_t>(form_->LastCol - 1)] = ' ';
  DrawToEnd();
}

void TypeChar(char ch) {
  machine::String30& line = CursorLine();
  const auto cell = static_cast<std::size_t>(edit_.CursorCol - 1);
  const std::int16_t x = ColumnX(edit_.CursorCol);
  const std::int16_t y = RowY(edit_.CursorRow);
  machine::SetColor(form_->EditBackColor);
  if (ch == ',') ch = '.';  // the user types a decimal comma, the formula keeps a point
  // Inserting erases and repaints the tail by itself; overwriting has to erase the old character
  // here, while the line still holds it.
  if (form_->InsertMode) {
    InsertAtCursor(ch);
  } else {
    DrawFormChar(x, y, PreviousChar(line, edit_.CursorCol), line[cell]);
    line[cell] = ch;
  }
  machine::SetColor(form_->EditTextColor);
  line[cell] = ch;
  DrawFormChar(x, y, PreviousChar(line, edit_.CursorCol), ch);
  CursorRight();
}

void BackspaceKey() {
  if (edit_.CursorCol > form_->FirstCol) {
    HideCursor();
    --edit_.CursorCol;
    DeleteAtCursor();
    ShowCursor();
  }
}

void ErrorBeep() { screen::PlayTones({{440, 50}, {880, 100}}); }

void HandleExtendedKey() {
  // An extended key arrives in two parts: EditForm took the prefix, and this call fetches the scan
  // code.
  const auto code = static_cast<std::uint8_t>(machine::ReadKey());
  // Editing keys are handled before the exit codes, so ExitScanCodes cannot take over an arrow,
  // Del, Ins or F6 to F10.
  switch (code) {
    case machine::kScanUp:
      if (edit_.CursorRow != form_->FirstRow) MoveCursor(-1, 0);
      return;
    case machine::kScanDown:
      if (edit_.CursorRow < form_->LastRow) MoveCursor(1, 0);
      return;
    case machine::kScanLeft:
      if (edit_.CursorCol != form_->FirstCol) MoveCursor(0, -1);
      return;
    case machine::kScanRight: CursorRight(); return;
    case machine::kScanDel:
      DeleteAtCursor();
      ShowCursor();
      return;
    case machine::kScanIns: InsertAtCursor(' '); return;
    default: break;
  }
  constexpr std::uint8_t kScanF6 = machine::kScanF1 + 5;
  // The five codes follow one another, so F8 gives index 2. The character goes to TypeChar without
  // the TypeableChars test.
  if (code >= kScanF6 && code < kScanF6 + 5) {
    TypeChar(form_->SpecialChars[code - kScanF6]);
    return;
  }
  if (std::find(form_->ExitScanCodes.begin(), form_->ExitScanCodes.end(), code) !=
      form_->ExitScanCodes.end()) {
    edit_.EditDone = true;
    HideCursor();
    *edit_.exit_key = code;
    return;
  }
  if (code == form_->CancelKey) {
    edit_.EditDone = true;
    HideCursor();
    *form_->Line = form_->LineBackup;
    *edit_.exit_key = code;
  }
}

// The editor works on 30 cells whatever was stored into the line.
void PadLine(machine::String30& line) {
  for (std::size_t k = line.size(); k < machine::String30::capacity(); ++k) line[k] = ' ';
  line.SetLength(machine::String30::capacity());
}

}  // namespace

void InitForm(FormRecord& form, std::string_view initial_line) {
  numbers::Assert(form.Line != nullptr, "the form has a line to edit");
  *form.Line = initial_line;
  PadLine(*form.Line);
  form.LineBackup = *form.Line;
}

void DrawForm(FormRecord& form) {
  numbers::Assert(form.Line != nullptr, "the form has a line to edit");
  form_ = &form;
  form_colours.FormBackColor = form.DrawBackColor;
  form_colours.FormTextColor = form.DrawTextColor;
  ClearFormArea();
  DrawPlainText(form.TitleText, -4, -1);
  if (form.LineCount < 1) return;
  const int row = 1;
  // The label ends at column 0 and the prefix just before it. With a prefix of 3 and a label of 2
  // characters, the prefix starts at -4, the label at -1 and the line at 1.
  DrawPlainText(form.Prefix, 1 - static_cast<int>(form.Prefix.size() + form.Label.size()), row);
  // The parts are joined so that the lowering rule also sees neighbours across their borders; 15 +
  // 30 + 15 = 60 characters hold them at full length.
  char text[String15::capacity() + machine::String30::capacity() + String15::capacity()];
  std::size_t length = 0;
  for (const std::string_view part : {form.Label.view(), form.Line->view(), form.Suffix.view()}) {
    std::copy(part.begin(), part.end(), text + length);
    length += part.size();
  }
  DrawLineFrom({text, length}, 1, 1 - static_cast<int>(form.Label.size()), row,
               form_colours.FormTextColor);
}

void EditForm(FormRecord& form, std::uint8_t& exit_key) {
  numbers::Assert(form.Line != nullptr, "the form has a line to edit");
  const machine::TextEntry typing;
  form_ = &form;
  // The cursor stays within the line's 30 cells, whatever the record says.
  form.FirstCol = std::clamp<std::int16_t>(form.FirstCol, 1, 30);
  // Needs FirstCol already clamped, because std::clamp is undefined when its lower bound exceeds
  // the upper. A record with 0 and 40 gets 1 and 30.
  form.LastCol = std::clamp<std::int16_t>(form.LastCol, form.FirstCol, 30);
  PadLine(*form.Line);
  machine::SetViewPort(form.X1, form.Y1, form.X2, form.Y2, true);
  form_colours.FormBackColor = form.EditBackColor;
  form_colours.FormTextColor = form.EditTextColor;
  // Replaces the backup made by InitForm, so a cancel goes back to the line as this call found it.
  form.LineBackup = *form.Line;
  edit_ = {};
  edit_.CursorRow = form.StartRow;
  edit_.CursorCol = std::clamp(form.StartCol, form.FirstCol, form.LastCol);
  edit_.exit_key = &exit_key;
  // Only the cursor is drawn here; the text must already be on the screen from DrawForm.
  ShowCursor();
  do {
    edit_.key = machine::ReadKey();
    const auto key = static_cast<std::uint8_t>(edit_.key);
    // A typeable key is only typed: continue jumps to the loop condition and skips the exit and
    // cancel tests, even for a key listed there.
    if (form.TypeableChars.test(key)) {
      TypeChar(edit_.key);
      continue;
    }
    if (key == machine::kBackspaceKey) {
      BackspaceKey();
    } else if (key == machine::kExtendedKey) {
      HandleExtendedKey();
    } else if (key == machine::kEnterKey) {
      edit_.EditDone = true;
    } else {
      ErrorBeep();
    }
    if (key == form.ExitKeys[0] || key == form.ExitKeys[1]) edit_.EditDone = true;
    if (key == form.CancelKey) {
      edit_.EditDone = true;
      *form.Line = form.LineBackup;
    }
  } while (!edit_.EditDone);
  // Must come before FormBackColor changes, since it draws in that colour. After an extended exit
  // key it merely repeats the hiding.
  HideCursor();
  form_colours.FormBackColor = form.DrawBackColor;
}

void ResetFormEditorState() {
  form_colours = FormColours{};
  form_ = nullptr;
  edit_ = {};
}

}  // namespace formula
