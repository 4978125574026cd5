// The user's formula and the form in which it is typed: "yneu = " followed by
// the 30-character formula and ";", in a light box on the graphics screen.
#pragma once

#include <string>
#include <string_view>

#include "formula/form_editor.h"
#include "platform/text.h"

namespace formula {

// The wave rule of material 1, padded with blanks to 30 characters.
inline constexpr auto kDefaultFormulaText = platform::Cp437("2*y - ya + k* (dr-dl)         ");
static_assert(kDefaultFormulaText.size == 30);

// The formula with which the program starts and which the menu's new start
// puts back; and the initial line handed to the form. Set at the formula
// unit's start-up, never changed later.
inline platform::String30 DefaultFormula{kDefaultFormulaText.view()};
inline platform::String30 InitialFormulaLine{kDefaultFormulaText.view()};

// The program's one form. Its line 1 is the formula itself: editing the form
// edits FormulaText, which the formula step rule evaluates.
inline FormRecord FormulaForm;
inline platform::String30& FormulaText = FormulaForm.LineTexts[0];

// The formula unit's start-up (before the graphics start): the heap-error
// policy, TextScreenInit, the formula step rule in FormulaStepProc and the
// two copies of the default formula.
void InitFormulaUnit();
// Creates the seven variables from the chain (zeros while the chain is not
// allocated) and fills FormulaForm with the colour slots' values of this
// moment. Needs the screen areas (screen::InitScreenAreas).
void InitFormulaEngine();
// The form takes the colour slots' values again (after a colour change).
void TakeFormColours();

// Stores a formula (for example a loaded one) into FormulaText, blank-padded
// or cut to 30 characters.
void SetFormulaText(std::string_view cp437_text);

// The state dump's member "FormulaText": "...", as UTF-8, without braces.
std::string FormulaStateJson();

void ResetEntryScreenState();
// Every global of the formula engine back to its start value.
void ResetFormulaState();

}  // namespace formula
