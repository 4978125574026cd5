/*
 * Stores, reports and resets the formula, kept at 30 characters: a single letter gains 29 blanks.
 */
#include "formula/formula_text.h"

namespace formula {

void SetFormulaText(std::string_view cp437_text) {
  // Filled before the assignment, so cp437_text may view FormulaText itself.
  char padded[30];
  for (std::size_t k = 0; k < sizeof padded; ++k)
    padded[k] = k < cp437_text.size() ? cp437_text[k] : ' ';
  texts.FormulaText = std::string_view(padded, sizeof padded);
}

std::string FormulaStateJson() {
  std::string json = "\"FormulaText\": ";
  json += machine::JsonQuoted(texts.FormulaText);
  return json;
}

void ResetFormulaTextState() { texts = FormulaTexts{}; }

}  // namespace formula
