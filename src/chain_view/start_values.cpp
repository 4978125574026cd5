/*
 * Puts the chain into its starting state and lets the user place a bell-shaped excitation on it.
 * ChooseBellPosition follows the pointer, turns its column into a chain index and has BellPreview
 * fill the view's BellPoints, which are drawn and erased with XOR. It hands back the index without
 * changing the chain's elements; adding the bell takes a separate AddBell call. Both read the same
 * BellTable, so the curve shows the values AddBell would produce.
 */
#include "chain_view/start_values.h"

#include <algorithm>

#include "chain_view/display.h"
#include "chain_view/plot_window.h"
#include "machine/dos/keyboard.h"
#include "machine/graphics/graphics.h"
#include "numbers/numbers.h"
#include "screen/colours.h"
#include "screen/pointer.h"
#include "simulation/boundaries.h"
#include "simulation/chain_state.h"

namespace chain_view {

namespace {

constexpr int kBellHalfWidth = 6;  // the bell covers p - 6 .. p + 6
constexpr std::uint16_t kBellCorners = 2 * kBellHalfWidth + 1;

bool InChain(int k) {
  return k >= simulation::ChainArray::kFirst && k <= simulation::ChainArray::kLast;
}

// Adds the same amount to the three levels, so the element starts at rest.
// Elements beyond the arrays (a bell near the left end) are left out.
void AddAtRest(simulation::ChainState& chain, int k, std::int32_t amount) {
  if (!InChain(k)) return;
  (*chain.ChainNew)[k] = numbers::Add32((*chain.ChainNew)[k], amount);
  (*chain.ChainCur)[k] = numbers::Add32((*chain.ChainCur)[k], amount);
  (*chain.ChainPrev)[k] = numbers::Add32((*chain.ChainPrev)[k], amount);
}

std::int32_t ShownValue(const simulation::ChainState& chain, int k) {
  return InChain(k) ? (*chain.ChainNew)[k] : 0;
}

// The preview curve is drawn only where the whole bell lies on the chain.
bool PreviewFits(const simulation::ChainState& chain, std::int32_t index) {
  // With a length of 64, indices 8 to 56 pass, so the bell stays within elements 2 to 62.
  return 7 < index && index < simulation::BoundedChainLength(chain) - 7;
}

void DrawBellPreview(const ViewState& view) {
  machine::DrawPoly(kBellCorners, view.BellPoints.data());
}

bool EndsPlacement(char key) {
  return key == machine::kEscapeKey || key == machine::kEnterKey || key == '+' || key == '-';
}

}  // namespace

void ResetSimulation(simulation::ChainState& chain) {
  simulation::ClearChainValues(chain, machine::GetMaxX());
  chain.MaterialBoundary = 1000;
  chain.WaveCoupling1 = 0.01f;
  chain.DiffusionCoupling1 = 0.01f;
  chain.MaterialDeviation = simulation::kNoDeviation;
  // Material 2 copies material 1, so these two lines must stay below the assignments they read.
  chain.DiffusionCoupling2 = chain.DiffusionCoupling1;
  chain.WaveCoupling2 = chain.WaveCoupling1;
  chain.LeftBoundaryKind = simulation::BoundaryKind::kFixedZero;
  chain.RightBoundaryKind = simulation::BoundaryKind::kAbsorbing;
  simulation::ApplyBoundaryKinds(chain);
}

void AddBell(simulation::ChainState& chain, std::int16_t p) {
  simulation::AssertChainAllocated(chain);
  const auto bell = [&chain](int i) { return chain.BellTable[static_cast<std::size_t>(i)]; };
  for (int i = 0; i <= kBellHalfWidth; ++i) AddAtRest(chain, p - i, bell(i));
  // Starts at 1 so the centre, already added above, is not counted twice. With p = 3 the left side
  // would reach -3; AddAtRest drops -2 and -3, which lie before the arrays.
  for (int i = 1; i <= kBellHalfWidth; ++i) AddAtRest(chain, p + i, bell(i));
}

void BellPreview(const simulation::ChainState& chain, ViewState& view, std::int16_t p) {
  simulation::AssertChainAllocated(chain);
  for (int i = 0; i <= kBellHalfWidth; ++i) {
    const std::int32_t bell = chain.BellTable[static_cast<std::size_t>(i)];
    // Slots run from left to right: 0 is p - 6, 6 the centre, 12 is p + 6. At i = 0 both
    // references name slot 6 and write the same point.
    machine::PointType& left = view.BellPoints[static_cast<std::size_t>(kBellHalfWidth - i)];
    machine::PointType& right = view.BellPoints[static_cast<std::size_t>(kBellHalfWidth + i)];
    left.x = PlotX(p - i, view.ChainPlotWin);
    right.x = PlotX(p + i, view.ChainPlotWin);
    left.y = PlotY(numbers::Add32(ShownValue(chain, p - i), bell), view.ChainPlotWin);
    right.y = PlotY(numbers::Add32(ShownValue(chain, p + i), bell), view.ChainPlotWin);
  }
}

void ChooseBellPosition(simulation::ChainState& chain, ViewState& view, std::int32_t& index,
                        std::int32_t& value) {
  // A key left from earlier use could otherwise end the loop on its first pass.
  screen::mouse.LastKey = ' ';
  machine::SetWriteMode(machine::kXorPut);
  machine::SetLineStyle(machine::kSolidLn, 0, machine::kNormWidth);
  // Inverted monochrome makes the marker colour 0, and an XOR with 0 draws nothing.
  machine::SetColor(screen::MarkerColor != 0 ? screen::MarkerColor : machine::GetMaxColor());
  chain.ClampIndex = 1;
  PlotSetViewPort(true, view.ChainPlotWin);
  // Off-screen values make the first pass count as a move, so a preview can appear before the
  // pointer is touched.
  view.ClampX = -5;
  view.ClampY = -5;
  bool shown = false;
  std::int16_t x = 0;
  std::int16_t y = 0;
  screen::MouseGetPos(x, y);
  for (;;) {
    if (machine::KeyPressed()) screen::mouse.LastKey = machine::ReadKey();
    if (screen::mouse.LastKey == machine::kEscapeKey)
      screen::MouseSetPos(210, 10);  // onto the menu bar: ends the loop
    // A zero announces an extended key, whose scan code comes from the next ReadKey. It replaces
    // the zero, so one press moves the pointer once.
    if (screen::mouse.LastKey == 0) {
      screen::mouse.LastKey = machine::ReadKey();
      const auto scan = static_cast<std::uint8_t>(screen::mouse.LastKey);
      if (scan == machine::kScanLeft) x = numbers::Wrap16(x - 2);
      if (scan == machine::kScanRight) x = numbers::Wrap16(x + 2);
      if (scan == machine::kScanUp) y = numbers::Wrap16(y - 2);
      if (scan == machine::kScanDown) y = numbers::Wrap16(y + 2);
      screen::MouseSetPos(numbers::SaturateU16(x), numbers::SaturateU16(y));
    }
    screen::MouseGetPos(x, y);
    // Rows up to 24 end the loop below, so there the last index is kept.
    if ((x != view.ClampX || y != view.ClampY) && y > 24) {
      screen::MouseHide();
      if (x != view.ClampX) {
        // Must precede BellPreview, which overwrites the points needed to erase the old curve.
        if (shown) DrawBellPreview(view);  // XOR: drawing it again removes it
        chain.ClampIndex = numbers::Round32(PlotWorldX(x, view.ChainPlotWin));
        shown = PreviewFits(chain, chain.ClampIndex);
        if (shown) {
          BellPreview(chain, view, numbers::Wrap16(chain.ClampIndex));
          DrawBellPreview(view);
        }
      }
      screen::MouseShow();
      view.ClampX = x;
      view.ClampY = y;
    }
    if (y < 25 || screen::MouseButtonDown() || EndsPlacement(screen::mouse.LastKey)) break;
  }
  screen::MouseHide();
  // Removes the last curve while XOR is still set; copy mode would paint it instead.
  if (shown) DrawBellPreview(view);
  screen::MouseShow();
  index = chain.ClampIndex;
  value = chain.ClampValue;
  machine::SetWriteMode(machine::kCopyPut);
}

}  // namespace chain_view
