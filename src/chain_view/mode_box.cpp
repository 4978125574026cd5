/*
 * Switches the chain's calculation rule and, in step with it, redraws a framed caption naming the
 * rule in use, so the text on screen follows what SelectStepRule accepted.
 */
#include "chain_view/mode_box.h"

#include "machine/graphics/graphics.h"
#include "screen/colours.h"
#include "screen/pointer.h"
#include "simulation/step_rules.h"

namespace chain_view {

namespace {

constexpr auto kWaveCaption = machine::Cp437("       W E L L E N      ");
constexpr auto kHeatCaption = machine::Cp437(" WÄRMELEITUNG / DIFFUSION");
constexpr auto kFormulaCaption = machine::Cp437(" Selbst vorgegebene Fkt. ");

}  // namespace

void SelectCalcMode(simulation::ChainState& chain, ViewState& view,
                    simulation::CalculationMode mode) {
  if (simulation::SelectStepRule(chain, mode)) {
    // Reached only on success; a mode that is neither heat nor formula gets the wave caption.
    view.CalcModeCaption = mode == simulation::CalculationMode::kHeat      ? kHeatCaption.view()
                           : mode == simulation::CalculationMode::kFormula ? kFormulaCaption.view()
                                                                           : kWaveCaption.view();
  }
  DrawModeBox(view);
}

void DrawModeBox(const ViewState& view) {
  screen::MouseHide();
  // Clipping is off because the frame runs down to row 19 while this viewport ends at row 15.
  machine::SetViewPort(200, 20, 410, 35, false);
  machine::ClearViewPort();
  machine::SetFillStyle(machine::kSolidFill, screen::colours.BackgroundColor);
  machine::Bar(1, 1, 209, 18);
  machine::SetColor(screen::CaptionColor);
  machine::Rectangle(0, 0, 210, 19);
  machine::OutTextXY(1, 7, view.CalcModeCaption);
}

}  // namespace chain_view
