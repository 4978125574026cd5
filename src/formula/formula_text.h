// The user's formula: the 30 characters the formula step rule evaluates, the
// formula form edits and a configuration file stores.
#pragma once

#include <string>
#include <string_view>

#include "machine/dos/text.h"

namespace formula {

// The wave rule of material 1, padded with blanks to 30 characters.
inline constexpr auto kDefaultFormulaText = machine::Cp437("2*y - ya + k* (dr-dl)         ");
static_assert(kDefaultFormulaText.size == 30);

struct FormulaTexts {
  // The formula with which the program starts and which the menu's new start
  // puts back. Set at the formula unit's start-up, never changed later.
  machine::String30 DefaultFormula{kDefaultFormulaText.view()};
  // The formula now; the formula form edits it in place.
  machine::String30 FormulaText{kDefaultFormulaText.view()};
};
inline FormulaTexts texts;

// Stores a formula (for example a loaded one) into FormulaText, blank-padded
// or cut to 30 characters.
void SetFormulaText(std::string_view cp437_text);

// The state dump's member "FormulaText": "...", as UTF-8, without braces.
std::string FormulaStateJson();

void ResetFormulaTextState();

}  // namespace formula
