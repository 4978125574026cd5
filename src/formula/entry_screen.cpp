#include "formula/entry_screen.h"


#include "formula/evaluator.h"
#include "formula/message_line.h"
#include "formula/parser.h"
#include "formula/scanner.h"
#include "platform/numbers.h"
#include "screen/colours.h"
#include "screen/screen_areas.h"
#include "simulation/chain_state.h"
#include "simulation/formula_step_rule.h"

namespace formula {

namespace {

constexpr auto kTitleText = platform::Cp437("Geben Sie die neue Gleichung ein!");
constexpr auto kLabelText = platform::Cp437("yneu = ");
constexpr auto kSuffixText = platform::Cp437(";");
constexpr std::int64_t kVariableA = 100000000000;  // "a": 10^11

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
  for (int c = 65; c <= 122; ++c) set.set(static_cast<std::size_t>(c));
  return set;
}

std::array<Glyph, 5> FormulaGlyphs() {
  std::array<Glyph, 5> glyphs{};
  // A triangle drawn twice, one pixel apart: a bold delta.
  glyphs[0].dx = {1, 3, 3, -5, 3, 3};
  glyphs[0].dy = {6, -8, 8, 0, -8, 8};
  // A small triangle pointing down.
  for (std::size_t g = 1; g < glyphs.size(); ++g) {
    glyphs[g].dx = {-2, 2, 2, -4};
    glyphs[g].dy = {0, 7, -7, 0};
  }
  return glyphs;
}

std::int32_t ChainValue(const simulation::ChainArray* chain, int i) {
  return chain != nullptr ? (*chain)[i] : 0;
}

}  // namespace

void InitFormulaUnit() {
  NullOnAllocFailure();
  TextScreenInit();
  simulation::FormulaStepProc = simulation::FormulaStepRule;
  DefaultFormula = kDefaultFormulaText.view();
  InitialFormulaLine = kDefaultFormulaText.view();
}

void InitFormulaEngine() {
  using simulation::ChainCur;
  const std::int32_t y = ChainValue(ChainCur, 3);
  CreateVariable(kCellY, y);
  CreateVariable(kCellYn, ChainValue(simulation::ChainNew, 3));
  CreateVariable(kCellYa, ChainValue(simulation::ChainPrev, 3));
  CreateVariable(kCellK, simulation::WaveCoupling1);
  CreateVariable(kCellDl, platform::Sub32(y, ChainValue(ChainCur, 2)));
  CreateVariable(kCellDr, platform::Sub32(ChainValue(ChainCur, 4), y));
  CreateVariable(kCellA, kVariableA);

  const screen::AreaRect& area = screen::ScreenAreas[screen::FormArea];
  FormInit init;
  init.x1 = static_cast<std::int16_t>(area.x1);
  init.y1 = static_cast<std::int16_t>(area.y1);
  init.x2 = static_cast<std::int16_t>(area.x2);
  init.y2 = static_cast<std::int16_t>(area.y2);
  init.typeable_chars = TypeableFormulaChars();
  init.lower_after_chars = CharsOf("aelny");
  init.lower_chars = CharsOf("aelnrtu");
  init.special_chars = {'d', 'd', 'd', 'd', 'd'};
  init.glyphs = FormulaGlyphs();
  init.initial_line = InitialFormulaLine;
  init.title = kTitleText;
  init.prefix = "";
  init.label = kLabelText;
  init.suffix = kSuffixText;
  init.line_count = 1;
  init.line_length = 30;
  init.origin_x = 85;
  init.origin_y = 25;
  init.char_width = 12;
  init.line_height = 15;
  init.header_rows = 1;
  init.first_col = 1;
  init.last_col = 30;
  init.first_row = 1;
  init.last_row = 1;
  init.start_col = 1;
  init.start_row = 1;
  init.exit_scan_codes = {59, 60, 61, 63};  // F1, F2, F3, F5
  init.exit_keys = {13, 13};                // Return
  init.cancel_key = 27;                     // Esc
  init.further_color = screen::FormEditInkColor;
  init.insert_mode = true;
  InitForm(FormulaForm, init);
  TakeFormColours();
}

void TakeFormColours() {
  FormulaForm.DrawTextColor = screen::FormInkColor;
  FormulaForm.DrawBackColor = screen::FormPaperColor;
  FormulaForm.CursorColor = screen::FormInkColor;
  FormulaForm.EditBackColor = screen::FormPaperColor;
  FormulaForm.EditTextColor = screen::FormEditInkColor;
}

void SetFormulaText(std::string_view cp437_text) {
  char padded[30];
  for (std::size_t k = 0; k < sizeof padded; ++k) padded[k] = k < cp437_text.size() ? cp437_text[k] : ' ';
  FormulaText = std::string_view(padded, sizeof padded);
}

std::string FormulaStateJson() {
  std::string json = "\"FormulaText\": ";
  json += platform::JsonQuoted(FormulaText);
  return json;
}

void ResetEntryScreenState() {
  DefaultFormula = kDefaultFormulaText.view();
  InitialFormulaLine = kDefaultFormulaText.view();
  FormulaForm = {};
  FormulaText = kDefaultFormulaText.view();
}

void ResetFormulaState() {
  ResetScannerState();
  ResetParserState();
  ResetEvaluatorState();
  ResetMessageLineState();
  ResetFormEditorState();
  ResetEntryScreenState();
}

}  // namespace formula
