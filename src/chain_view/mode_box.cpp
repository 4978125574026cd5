#include "chain_view/mode_box.h"

#include "machine/graphics/graphics.h"
#include "screen/colours.h"
#include "screen/pointer.h"
#include "simulation/step_rules.h"

namespace simulation {

namespace {

constexpr auto kWaveCaption = platform::Cp437("       W E L L E N      ");
constexpr auto kHeatCaption = platform::Cp437(" WÄRMELEITUNG / DIFFUSION");
constexpr auto kFormulaCaption = platform::Cp437(" Selbst vorgegebene Fkt. ");

}  // namespace

void SelectCalcMode(ChainState& chain, ViewState& view, CalculationMode mode) {
  if (SelectStepRule(chain, mode)) {
    view.CalcModeCaption = mode == CalculationMode::kHeat      ? kHeatCaption.view()
                           : mode == CalculationMode::kFormula ? kFormulaCaption.view()
                                                               : kWaveCaption.view();
  }
  DrawModeBox(view);
}

void DrawModeBox(const ViewState& view) {
  screen::MouseHide();
  platform::SetViewPort(200, 20, 410, 35, false);
  platform::ClearViewPort();
  platform::SetFillStyle(platform::kSolidFill, screen::colours.BackgroundColor);
  platform::Bar(1, 1, 209, 18);
  platform::SetColor(screen::CaptionColor);
  platform::Rectangle(0, 0, 210, 19);
  platform::OutTextXY(1, 7, view.CalcModeCaption);
}

}  // namespace simulation
