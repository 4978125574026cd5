/*
 * Sets up the one form in which the user edits the formula and links it to the engine that
 * evaluates it. InitFormulaEngine seeds the engine's variables, then rebuilds the whole form
 * record around texts.FormulaText, so typing changes the formula's own text. The form lives in the
 * shared entry record, whichever engine is passed in. The reset functions put that state back to
 * its defaults.
 */
#include "formula/entry_screen.h"

#include "formula/engine.h"
#include "formula/message_line.h"
#include "machine/dos/keyboard.h"
#include "numbers/numbers.h"
#include "screen/colours.h"
#include "screen/screen_areas.h"

namespace formula {

namespace {

constexpr auto kTitleText = machine::Cp437("Geben Sie die neue Gleichung ein!");
constexpr auto kLabelText = machine::Cp437("yneu = ");
constexpr auto kSuffixText = machine::Cp437(";");

// The cast matters for codes above 127: a signed char would be negative there and turn into a huge
// index.
CharSet CharsOf(std::string_view chars) {
  CharSet set;
  for (const char c : chars) set.set(static_cast<unsigned char>(c));
  return set;
}

CharSet TypeableFormulaChars() {
  // The blank, "(" .. "9" and "A" .. "z": no ":", so no range can be typed.
  CharSet set;
  set.set(' ');
  for (int c = 40; c <= 57; ++c) set.set(static_cast<std::size_t>(c));
  // 65 to 122 also takes in the six characters between "Z" and "a", "^" among them.
  for (int c = 65; c <= 122; ++c) set.set(static_cast<std::size_t>(c));
  return set;
}

std::array<Glyph, 5> FormulaGlyphs() {
  std::array<Glyph, 5> glyphs{};
  // A triangle drawn twice, one pixel apart: a bold delta.
  glyphs[0].dx = {1, 3, 3, -5, 3, 3};
  // The steps are relative: from (1,6) they reach (4,-2) and (7,6), go back to (2,6), then (5,-2)
  // and (8,6).
  glyphs[0].dy = {6, -8, 8, 0, -8, 8};
  // A small triangle pointing down.
  for (std::size_t g = 1; g < glyphs.size(); ++g) {
    glyphs[g].dx = {-2, 2, 2, -4};
    glyphs[g].dy = {0, 7, -7, 0};
  }
  return glyphs;
}

}  // namespace

void InitFormulaUnit() {
  // Has to precede the seeding: CreateVariable checks for a null block and then leaves the cell
  // empty.
  NullOnAllocFailure();
  TextScreenInit();
  texts.DefaultFormula = kDefaultFormulaText.view();
  entry.InitialFormulaLine = kDefaultFormulaText.view();
}

void InitFormulaEngine(Engine& engine, const FormulaSeed& seed) {
  SeedVariables(engine, seed);

  const screen::AreaRect& area = screen::areas.ScreenAreas[screen::FormArea];
  // What is not named keeps the record's default: one line, edited in insert
  // mode from its first column.
  entry.FormulaForm = FormRecord{
      .X1 = numbers::Wrap16(area.x1),
      .Y1 = numbers::Wrap16(area.y1),
      .X2 = numbers::Wrap16(area.x2),
      .Y2 = numbers::Wrap16(area.y2),
      .TypeableChars = TypeableFormulaChars(),
      .LowerAfterChars = CharsOf("aelny"),
      .LowerChars = CharsOf("aelnrtu"),
      .SpecialChars = {'d', 'd', 'd', 'd', 'd'},
      .Glyphs = FormulaGlyphs(),
      .Line = &texts.FormulaText,
      .TitleText = kTitleText.view(),
      .Label = kLabelText.view(),
      .Suffix = kSuffixText.view(),
      .OriginX = 85,
      .OriginY = 25,
      .CharWidth = 12,
      .LineHeight = 15,
      .HeaderRows = 1,
      .LastCol = 30,
      .ExitScanCodes = {machine::kScanF1, machine::kScanF1 + 1, machine::kScanF1 + 2,
                        machine::kScanF1 + 4},  // F1, F2, F3, F5
      .ExitKeys = {machine::kEnterKey, machine::kEnterKey},
      .CancelKey = machine::kEscapeKey,
  };
  InitForm(entry.FormulaForm, entry.InitialFormulaLine);
  // Comes after the record's assignment, which put the colours back to their defaults.
  TakeFormColours();
}

void TakeFormColours() {
  entry.FormulaForm.DrawTextColor = screen::colours.FormInkColor;
  entry.FormulaForm.DrawBackColor = screen::colours.FormPaperColor;
  entry.FormulaForm.CursorColor = screen::colours.FormInkColor;
  entry.FormulaForm.EditBackColor = screen::colours.FormPaperColor;
  entry.FormulaForm.EditTextColor = screen::colours.FormEditInkColor;
}

void ResetEntryScreenState() {
  entry = EntryScreen{};
  ResetFormulaTextState();
}

void ResetFormulaState() {
  // Empties the variable table, so variables read 0 until InitFormulaEngine seeds them again.
  ResetEngine(engine);
  ResetMessageLineState();
  ResetFormEditorState();
  ResetEntryScreenState();
}

}  // namespace formula
