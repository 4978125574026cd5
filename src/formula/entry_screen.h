// The form in which the user types the formula: "yneu = " followed by the
// 30-character formula and ";", in a light box on the graphics screen.
#pragma once

#include <cstdint>

#include "formula/engine.h"
#include "formula/form_editor.h"
#include "formula/formula_text.h"
#include "machine/dos/text.h"

namespace formula {

struct EntryScreen {
  // The initial line handed to the form. Set at the formula unit's start-up,
  // never changed later.
  machine::String30 InitialFormulaLine{kDefaultFormulaText.view()};
  // The program's one form. Its line is FormulaText itself: editing the form
  // edits the formula the step rule evaluates.
  FormRecord FormulaForm{.Line = &texts.FormulaText};
};
inline EntryScreen entry;
// The program's one formula engine: the shell seeds it (InitFormulaEngine)
// and names it to the chain's formula rule; nothing else reaches it here.
inline Engine engine;

// The formula unit's start-up (before the graphics start): the heap-error
// policy, TextScreenInit and the two copies of the default formula.
void InitFormulaUnit();

// Creates the engine's seven variables from the seed (SeedVariables) and
// fills FormulaForm; the form takes the colour slots' values of this moment.
// Needs the screen areas (screen::InitScreenAreas).
void InitFormulaEngine(Engine& engine, const FormulaSeed& seed);
// The form takes the colour slots' values again (after a colour change).
void TakeFormColours();

void ResetEntryScreenState();
// Every global of the formula unit back to its start value, the program's
// engine among them.
void ResetFormulaState();

}  // namespace formula
