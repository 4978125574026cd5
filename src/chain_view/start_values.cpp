/*
 * Puts the chain back to its start settings and adds bell-shaped displacements to it, with an
 * interactive choice of the bell's place. ChooseBellPosition turns the pointer column into an
 * element index, has BellPreview compute the curve into chain_view.BellPoints and draws that in
 * XOR mode, so a second drawing removes it. The preview leaves the element values alone; only
 * AddBell changes them. The plot window must be set up before a position is chosen, because both
 * directions of the conversion use it.
 */
#include "chain_view/start_values.h"

#include <algorithm>

#include "chain_view/display.h"
#include "chain_view/plot_window.h"
#include "machine/dos/keyboard.h"
#include "numbers/numbers.h"
#include "screen/colours.h"
#include "screen/pointer.h"
#include "simulation/boundaries.h"
#include "simulation/chain_state.h"

namespace simulation {

namespace {

constexpr int kBellHalfWidth = 6;  // the bell covers p - 6 .. p + 6
// 2 * 6 + 1 = 13 corners, the size of chain_view.BellPoints. A wider bell needs a larger array
// there and more entries in BellTable, which is read from 0 to kBellHalfWidth.
constexpr std::uint16_t kBellCorners = 2 * kBellHalfWidth + 1;

// The limits are those of the arrays, not of the current ChainLength.
bool InChain(int k) { return k >= ChainArray::kFirst && k <= ChainArray::kLast; }

// Adds the same amount to the three levels, so the element starts at rest.
// Elements beyond the arrays (a bell near the left end) are left out.
void AddAtRest(int k, std::int32_t amount) {
  if (!InChain(k)) return;
  (*chain.ChainNew)[k] = platform::Add32((*chain.ChainNew)[k], amount);
  (*chain.ChainCur)[k] = platform::Add32((*chain.ChainCur)[k], amount);
  (*chain.ChainPrev)[k] = platform::Add32((*chain.ChainPrev)[k], amount);
}

std::int32_t ShownValue(int k) { return InChain(k) ? (*chain.ChainNew)[k] : 0; }

// The preview curve is drawn only where the whole bell lies on the chain.
bool PreviewFits(std::int32_t index) { return 7 < index && index < BoundedChainLength() - 7; }

void DrawBellPreview() { platform::DrawPoly(kBellCorners, chain_view.BellPoints.data()); }

bool EndsPlacement(char key) {
  return key == platform::kEscapeKey || key == platform::kEnterKey || key == '+' || key == '-';
}

}  // namespace

void ResetSimulation() {
  ClearChainValues();
  // Beyond the longest chain a file may bring (64), so the whole chain counts as the first
  // material.
  chain.MaterialBoundary = 1000;
  chain.WaveCoupling1 = 0.01f;
  chain.DiffusionCoupling1 = 0.01f;
  chain.MaterialDeviation = kNoDeviation;
  chain.DiffusionCoupling2 = chain.DiffusionCoupling1;
  chain.WaveCoupling2 = chain.WaveCoupling1;
  chain.LeftBoundaryKind = BoundaryKind::kFixedZero;
  chain.RightBoundaryKind = BoundaryKind::kAbsorbing;
  ApplyBoundaryKinds();
}

void AddBell(std::int16_t p) {
  AssertChainAllocated();
  // BellTable holds one half of the symmetric bell, centre first. For p = 10 the loops reach
  // elements 4 to 16; the second starts at 1 so that the centre is not added twice.
  const auto bell = [](int i) { return chain.BellTable[static_cast<std::size_t>(i)]; };
  for (int i = 0; i <= kBellHalfWidth; ++i) AddAtRest(p - i, bell(i));
  for (int i = 1; i <= kBellHalfWidth; ++i) AddAtRest(p + i, bell(i));
}

void BellPreview(std::int16_t p) {
  AssertChainAllocated();
  // Both sides are filled from the centre outwards; at i = 0 left and right are the same corner,
  // 6.
  for (int i = 0; i <= kBellHalfWidth; ++i) {
    const std::int32_t bell = chain.BellTable[static_cast<std::size_t>(i)];
    platform::PointType& left = chain_view.BellPoints[static_cast<std::size_t>(kBellHalfWidth - i)];
    platform::PointType& right =
        chain_view.BellPoints[static_cast<std::size_t>(kBellHalfWidth + i)];
    left.x = PlotX(p - i, chain_view.ChainPlotWin);
    right.x = PlotX(p + i, chain_view.ChainPlotWin);
    left.y = PlotY(platform::Add32(ShownValue(p - i), bell), chain_view.ChainPlotWin);
    right.y = PlotY(platform::Add32(ShownValue(p + i), bell), chain_view.ChainPlotWin);
  }
}

void ChooseBellPosition(std::int32_t& index, std::int32_t& value) {
  // A key left from earlier, such as Enter, would otherwise end the loop on its first pass.
  screen::mouse.LastKey = ' ';
  platform::SetWriteMode(platform::kXorPut);
  platform::SetLineStyle(platform::kSolidLn, 0, platform::kNormWidth);
  // Inverted monochrome makes the marker colour 0, and an XOR with 0 draws nothing.
  platform::SetColor(screen::MarkerColor != 0 ? screen::MarkerColor : platform::GetMaxColor());
  // The index returned if the loop ends before the pointer has been below the menu bar.
  chain.ClampIndex = 1;
  PlotSetViewPort(true, chain_view.ChainPlotWin);
  // Differs from any position on the screen, so the first pass counts as a move and shows the
  // preview.
  chain_view.ClampX = -5;
  chain_view.ClampY = -5;
  bool shown = false;
  std::int16_t x = 0;
  std::int16_t y = 0;
  screen::MouseGetPos(x, y);
  for (;;) {
    if (platform::KeyPressed()) screen::mouse.LastKey = platform::ReadKey();
    if (screen::mouse.LastKey == platform::kEscapeKey)
      screen::MouseSetPos(210, 10);  // onto the menu bar: ends the loop
    // Arrow keys arrive as a 0 followed by a scan code, which the second read fetches.
    if (screen::mouse.LastKey == 0) {
      screen::mouse.LastKey = platform::ReadKey();
      const auto scan = static_cast<std::uint8_t>(screen::mouse.LastKey);
      if (scan == platform::kScanLeft) x = platform::Wrap16(x - 2);
      if (scan == platform::kScanRight) x = platform::Wrap16(x + 2);
      if (scan == platform::kScanUp) y = platform::Wrap16(y - 2);
      if (scan == platform::kScanDown) y = platform::Wrap16(y + 2);
      screen::MouseSetPos(platform::SaturateU16(x), platform::SaturateU16(y));
    }
    screen::MouseGetPos(x, y);
    if ((x != chain_view.ClampX || y != chain_view.ClampY) && y > 24) {
      screen::MouseHide();
      if (x != chain_view.ClampX) {
        // This must come before BellPreview overwrites BellPoints: only the same corners drawn
        // again cancel the old curve.
        if (shown) DrawBellPreview();  // XOR: drawing it again removes it
        // The index is kept even where no preview fits, so a bell can still be placed near an end;
        // AddAtRest skips what falls outside the arrays.
        chain.ClampIndex = platform::Round32(PlotWorldX(x, chain_view.ChainPlotWin));
        shown = PreviewFits(chain.ClampIndex);
        if (shown) {
          BellPreview(platform::Wrap16(chain.ClampIndex));
          DrawBellPreview();
        }
      }
      screen::MouseShow();
      chain_view.ClampX = x;
      chain_view.ClampY = y;
    }
    if (y < 25 || screen::MouseButtonDown() || EndsPlacement(screen::mouse.LastKey)) break;
  }
  screen::MouseHide();
  if (shown) DrawBellPreview();
  screen::MouseShow();
  index = chain.ClampIndex;
  value = chain.ClampValue;
  // DrawChainBars erases by drawing in the background colour, which works in copy mode but not in
  // XOR.
  platform::SetWriteMode(platform::kCopyPut);
}

}  // namespace simulation
