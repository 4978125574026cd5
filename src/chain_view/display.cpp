#include "chain_view/display.h"

#include <algorithm>
#include <optional>

#include "formula/engine.h"
#include "machine/graphics/graphics.h"
#include "numbers/numbers.h"
#include "screen/colours.h"
#include "screen/graphics_startup.h"
#include "screen/pointer.h"
#include "simulation/chain_state.h"

namespace chain_view {

namespace {

using numbers::Round32;
using numbers::Sub32;

constexpr std::int32_t kPlotYMin = -23000000;  // displacement units
constexpr std::int32_t kPlotYMax = 21500000;

std::int16_t Column(int x) { return static_cast<std::int16_t>(std::clamp(x, -32768, 32767)); }

// A two-pixel bar at column x of the chain area.
void Bar2(int x) {
  machine::Line(Column(x), BarTop, Column(x), BarBottom);
  machine::Line(Column(x + 1), BarTop, Column(x + 1), BarBottom);
}

// What the bars on the screen were drawn from, and when. Drawn again from the
// same in copy mode, over rows nothing has drawn into since, they would change
// no pixel. (XOR drawing is not the same twice.)
struct BarsOnScreen {
  decltype(ViewState::ChainPoints) points{};
  int count = 0;
  int boundary = 0;
  std::uint16_t background = 0;
  std::uint16_t material1 = 0;
  std::uint16_t material2 = 0;
  machine::ViewPortType view;
  machine::LineSettingsType line;
  std::int16_t write_mode = machine::kCopyPut;
  bool operator==(const BarsOnScreen&) const = default;
};

std::optional<BarsOnScreen> DrawnBars;  // only bars drawn in copy mode
std::uint32_t DrawnBarsMark = 0;

BarsOnScreen BarsToDraw(const ViewState& view, int n, int boundary) {
  BarsOnScreen bars;
  bars.points = view.ChainPoints;
  bars.count = n;
  bars.boundary = boundary;
  bars.background = screen::colours.BackgroundColor;
  bars.material1 = screen::colours.Material1Color;
  bars.material2 = screen::colours.Material2Color;
  machine::GetViewSettings(bars.view);
  machine::GetLineSettings(bars.line);
  bars.write_mode = machine::GetWriteMode();
  return bars;
}

void SetElement(simulation::ChainState& chain, int k, std::int32_t value) {
  if (k < simulation::ChainArray::kFirst || k > simulation::ChainArray::kLast) return;
  (*chain.ChainNew)[k] = value;
  (*chain.ChainCur)[k] = value;
  (*chain.ChainPrev)[k] = value;
}

}  // namespace

void InitDisplayProcs(simulation::ChainState& chain, ViewState& view) {
  view.DrawChainProc = DrawChainBars;
  chain.DisplayStyle = 1;
}

void SelectDrawChainProc(const simulation::ChainState& chain, ViewState& view) {
  if (chain.DisplayStyle == 1) {
    view.DrawChainProc = DrawChainBars;
  } else if (chain.DisplayStyle == 2) {
    view.DrawChainProc = DrawChainCurve;
  }
}

void SetupChainPlot(simulation::ChainState& chain, ViewState& view) {
  const int n = simulation::BoundedChainLength(chain);
  // The collision rule measures with the spacing: it follows the chain the
  // plot shows, also after a file brought another length.
  simulation::SetElementSpacing(chain, machine::GetMaxX());
  const numbers::Extended half = 0.5;
  PlotInit({.X1 = 0,
            .Y1 = 40,
            .X2 = static_cast<std::int16_t>(screen::startup.DisplayMaxX),
            .Y2 = static_cast<std::int16_t>(screen::startup.DisplayMaxY - 25),
            .XMin = half,
            .XMax = numbers::Extended(n) + half,
            .YMin = kPlotYMin,
            .YMax = kPlotYMax,
            .FillColor = static_cast<std::int16_t>(screen::colours.BackgroundColor)},
           view.ChainPlotWin);
}

void SetupDisplay(simulation::ChainState& chain, ViewState& view) {
  screen::SetupColours();
  SetupChainPlot(chain, view);
}

void DrawImage(const simulation::ChainState& chain, ViewState& view) {
  PlotSetViewPort(true, view.ChainPlotWin);
  simulation::AssertChainAllocated(chain);
  const int n = simulation::BoundedChainLength(chain);
  for (int i = 1; i <= n; ++i) {
    machine::PointType& point = view.ChainPoints[static_cast<std::size_t>(i - 1)];
    point.x = PlotXL(i, view.ChainPlotWin);
    point.y = static_cast<std::int16_t>((*chain.ChainNew)[i] / simulation::DisplayScale);
  }
  if (view.DrawChainProc != nullptr) view.DrawChainProc(chain, view);
  view.OldChainPoints = view.ChainPoints;
}

void ClearPlot(const ViewState& view) {
  screen::MouseHide();
  PlotSetViewPort(true, view.ChainPlotWin);
  PlotClear(view.ChainPlotWin);
}

void RedrawPlot(const simulation::ChainState& chain, ViewState& view) {
  ClearPlot(view);
  DrawImage(chain, view);
}

void NextImage(simulation::ChainState& chain, ViewState& view, ImageRequest request) {
  // A formula that overflows the parse stack would stop the image for a key
  // at every element of every step; once per image is enough.
  struct OverflowMessageOncePerImage {
    formula::Engine* engine;
    explicit OverflowMessageOncePerImage(formula::Engine* e) : engine(e) {
      if (engine != nullptr) formula::ShowOverflowMessageOnce(*engine);
    }
    ~OverflowMessageOncePerImage() {
      if (engine != nullptr) formula::ShowOverflowMessageAlways(*engine);
    }
    OverflowMessageOncePerImage(const OverflowMessageOncePerImage&) = delete;
    OverflowMessageOncePerImage& operator=(const OverflowMessageOncePerImage&) = delete;
  } once(chain.Formula.engine);
  for (int step = 0; step < request.steps; ++step) {
    // Mode 3 has no rule until the formula rule is installed.
    if (chain.StepProc != nullptr) chain.StepProc(chain);
  }
  if (request.hold) HoldElement(chain, chain.ClampIndex, chain.ClampValue);
  DrawImage(chain, view);
  if (view.ImageDrawnProc != nullptr) view.ImageDrawnProc(request);
}

// The held element carries Value; its RampCount neighbours on each side lie
// on the straight line towards the element RampWidth places away. Within
// RampWidth places of an end, everything from the end to it takes Value.
void HoldElement(simulation::ChainState& chain, std::int32_t index, std::int32_t value) {
  simulation::AssertChainAllocated(chain);
  // Indices outside the arrays (only from a file) hold nothing.
  if (index < simulation::ChainArray::kFirst || index > simulation::ChainArray::kLast) return;
  const int n = simulation::BoundedChainLength(chain);
  if (index > RampWidth) {
    const std::int32_t base = (*chain.ChainNew)[index - RampWidth];
    const numbers::Extended slope = numbers::Extended(Sub32(value, base)) / RampWidth;
    for (int k = 1; k <= RampCount; ++k)
      SetElement(chain, index - k, Sub32(value, Round32(k * slope)));
  } else {
    for (int k = 0; k <= index; ++k) SetElement(chain, k, value);
  }
  if (index < n - RampWidth) {
    const std::int32_t base = (*chain.ChainNew)[index + RampWidth];
    const numbers::Extended slope = numbers::Extended(Sub32(value, base)) / RampWidth;
    for (int k = 1; k <= RampCount; ++k)
      SetElement(chain, index + k, Sub32(value, Round32(k * slope)));
  } else {
    for (int k = index; k <= n + 1; ++k) SetElement(chain, k, value);
  }
  SetElement(chain, index, value);
}

// Every old bar is erased before any new one is drawn, so that no erase cuts
// a new bar standing on the same column.
void DrawChainBars(const simulation::ChainState& chain, ViewState& view) {
  screen::MouseHide();
  const int n = simulation::BoundedChainLength(chain);
  const int a = std::min<int>(chain.MaterialBoundary, n);
  // A chain at rest would be drawn 60 times a second to the same pixels.
  const BarsOnScreen bars = BarsToDraw(view, n, a);
  if (DrawnBars == bars && view.OldChainPoints == view.ChainPoints &&
      !machine::AnyRowWrittenSince(DrawnBarsMark, bars.view.y1 + BarTop,
                                   bars.view.y1 + BarBottom)) {
    machine::SetColor(n <= a ? screen::colours.Material1Color : screen::colours.Material2Color);
    return;
  }
  machine::SetColor(screen::colours.BackgroundColor);
  for (int i = 1; i <= n; ++i) {
    const auto& old_point = view.OldChainPoints[static_cast<std::size_t>(i - 1)];
    Bar2(old_point.x + old_point.y);
  }
  for (int i = 1; i <= n; ++i) {
    const auto& new_point = view.ChainPoints[static_cast<std::size_t>(i - 1)];
    machine::SetColor(i <= a ? screen::colours.Material1Color : screen::colours.Material2Color);
    Bar2(new_point.x + new_point.y);
  }
  if (bars.write_mode == machine::kCopyPut) {
    DrawnBars = bars;
  } else {
    DrawnBars.reset();
  }
  DrawnBarsMark = machine::RowWriteMark();
}

// Displacement against element, y in pixels below the top of the chain area.
void DrawChainCurve(const simulation::ChainState& chain, ViewState& view) {
  screen::MouseHide();
  const int n = simulation::BoundedChainLength(chain);
  const auto count = static_cast<std::uint16_t>(n);
  machine::SetColor(screen::colours.BackgroundColor);
  machine::DrawPoly(count, view.OldChainPoints.data());
  if (chain.MaterialBoundary < n) {
    machine::SetColor(screen::colours.Material2Color);
    machine::DrawPoly(count, view.ChainPoints.data());
    machine::SetColor(screen::colours.Material1Color);
    if (chain.MaterialBoundary > 0) {
      machine::DrawPoly(static_cast<std::uint16_t>(chain.MaterialBoundary),
                        view.ChainPoints.data());
    }
  } else {
    machine::SetColor(screen::colours.Material1Color);
    machine::DrawPoly(count, view.ChainPoints.data());
  }
}

void ResetDisplayState() {
  DrawnBars.reset();
  view = ViewState{};
}

}  // namespace chain_view
