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

namespace simulation {

namespace {

constexpr int kBellHalfWidth = 6;  // the bell covers p - 6 .. p + 6
constexpr std::uint16_t kBellCorners = 2 * kBellHalfWidth + 1;

bool InChain(int k) { return k >= ChainArray::kFirst && k <= ChainArray::kLast; }

// Adds the same amount to the three levels, so the element starts at rest.
// Elements beyond the arrays (a bell near the left end) are left out.
void AddAtRest(ChainState& chain, int k, std::int32_t amount) {
  if (!InChain(k)) return;
  (*chain.ChainNew)[k] = platform::Add32((*chain.ChainNew)[k], amount);
  (*chain.ChainCur)[k] = platform::Add32((*chain.ChainCur)[k], amount);
  (*chain.ChainPrev)[k] = platform::Add32((*chain.ChainPrev)[k], amount);
}

std::int32_t ShownValue(const ChainState& chain, int k) {
  return InChain(k) ? (*chain.ChainNew)[k] : 0;
}

// The preview curve is drawn only where the whole bell lies on the chain.
bool PreviewFits(const ChainState& chain, std::int32_t index) {
  return 7 < index && index < BoundedChainLength(chain) - 7;
}

void DrawBellPreview(const ViewState& view) {
  platform::DrawPoly(kBellCorners, view.BellPoints.data());
}

bool EndsPlacement(char key) {
  return key == platform::kEscapeKey || key == platform::kEnterKey || key == '+' || key == '-';
}

}  // namespace

void ResetSimulation(ChainState& chain) {
  ClearChainValues(chain, platform::GetMaxX());
  chain.MaterialBoundary = 1000;
  chain.WaveCoupling1 = 0.01f;
  chain.DiffusionCoupling1 = 0.01f;
  chain.MaterialDeviation = kNoDeviation;
  chain.DiffusionCoupling2 = chain.DiffusionCoupling1;
  chain.WaveCoupling2 = chain.WaveCoupling1;
  chain.LeftBoundaryKind = BoundaryKind::kFixedZero;
  chain.RightBoundaryKind = BoundaryKind::kAbsorbing;
  ApplyBoundaryKinds(chain);
}

void AddBell(ChainState& chain, std::int16_t p) {
  AssertChainAllocated(chain);
  const auto bell = [&chain](int i) { return chain.BellTable[static_cast<std::size_t>(i)]; };
  for (int i = 0; i <= kBellHalfWidth; ++i) AddAtRest(chain, p - i, bell(i));
  for (int i = 1; i <= kBellHalfWidth; ++i) AddAtRest(chain, p + i, bell(i));
}

void BellPreview(const ChainState& chain, ViewState& view, std::int16_t p) {
  AssertChainAllocated(chain);
  for (int i = 0; i <= kBellHalfWidth; ++i) {
    const std::int32_t bell = chain.BellTable[static_cast<std::size_t>(i)];
    platform::PointType& left = view.BellPoints[static_cast<std::size_t>(kBellHalfWidth - i)];
    platform::PointType& right = view.BellPoints[static_cast<std::size_t>(kBellHalfWidth + i)];
    left.x = PlotX(p - i, view.ChainPlotWin);
    right.x = PlotX(p + i, view.ChainPlotWin);
    left.y = PlotY(platform::Add32(ShownValue(chain, p - i), bell), view.ChainPlotWin);
    right.y = PlotY(platform::Add32(ShownValue(chain, p + i), bell), view.ChainPlotWin);
  }
}

void ChooseBellPosition(ChainState& chain, ViewState& view, std::int32_t& index,
                        std::int32_t& value) {
  screen::mouse.LastKey = ' ';
  platform::SetWriteMode(platform::kXorPut);
  platform::SetLineStyle(platform::kSolidLn, 0, platform::kNormWidth);
  // Inverted monochrome makes the marker colour 0, and an XOR with 0 draws nothing.
  platform::SetColor(screen::MarkerColor != 0 ? screen::MarkerColor : platform::GetMaxColor());
  chain.ClampIndex = 1;
  PlotSetViewPort(true, view.ChainPlotWin);
  view.ClampX = -5;
  view.ClampY = -5;
  bool shown = false;
  std::int16_t x = 0;
  std::int16_t y = 0;
  screen::MouseGetPos(x, y);
  for (;;) {
    if (platform::KeyPressed()) screen::mouse.LastKey = platform::ReadKey();
    if (screen::mouse.LastKey == platform::kEscapeKey)
      screen::MouseSetPos(210, 10);  // onto the menu bar: ends the loop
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
    if ((x != view.ClampX || y != view.ClampY) && y > 24) {
      screen::MouseHide();
      if (x != view.ClampX) {
        if (shown) DrawBellPreview(view);  // XOR: drawing it again removes it
        chain.ClampIndex = platform::Round32(PlotWorldX(x, view.ChainPlotWin));
        shown = PreviewFits(chain, chain.ClampIndex);
        if (shown) {
          BellPreview(chain, view, platform::Wrap16(chain.ClampIndex));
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
  if (shown) DrawBellPreview(view);
  screen::MouseShow();
  index = chain.ClampIndex;
  value = chain.ClampValue;
  platform::SetWriteMode(platform::kCopyPut);
}

}  // namespace simulation
