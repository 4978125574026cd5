// The chain display: each element a two-pixel bar shifted by its
// displacement, drawn incrementally (erase the old bar, draw the new), and
// the image routine that advances the chain by a number of steps.
#pragma once

#include <array>
#include <cstdint>

#include "chain_view/plot_window.h"
#include "machine/dos/text.h"
#include "machine/graphics/graphics.h"
#include "simulation/chain_state.h"

namespace chain_view {

// One image: the steps to take, then whether to hold chain.ClampIndex at
// chain.ClampValue (the experiment mode's grip) before the image is drawn.
struct ImageRequest {
  std::int16_t steps = 0;
  bool hold = false;
};

struct ViewState;
// How the chain is drawn: bars or curve (DisplayStyle).
using DrawChainRule = void (*)(const simulation::ChainState& chain, ViewState& view);

// What the display and the bell placement keep between two calls, with the
// values a start gives it; a reset assigns a fresh one.
struct ViewState {
  PlotWindow ChainPlotWin;
  std::array<machine::PointType, 130> ChainPoints{};     // element i at [i - 1]
  std::array<machine::PointType, 130> OldChainPoints{};  // what the screen shows
  // Pointer position of the last accepted grab or drag (experiment mode), and
  // the last position seen by the bell placement.
  std::int16_t ClampX = 10;
  std::int16_t ClampY = 280;
  std::array<machine::PointType, 13> BellPoints{};  // corner i at [i + 6]
  machine::String255 CalcModeCaption;               // the mode box's text (SelectCalcMode)
  // Chosen at run time (SelectDrawChainProc).
  DrawChainRule DrawChainProc = nullptr;
  // Called by NextImage after each image is drawn, with what was asked: the
  // recording installs itself here.
  void (*ImageDrawnProc)(const ImageRequest& request) = nullptr;
};
inline ViewState view;

inline constexpr std::int16_t RampWidth = 3;
inline constexpr std::int16_t RampCount = 2;
inline constexpr std::int16_t BarTop = 120;  // rows relative to the chain area
inline constexpr std::int16_t BarBottom = 240;

// Bars, and DisplayStyle 1 to match.
void InitDisplayProcs(simulation::ChainState& chain, ViewState& view);
// The chain's plot window for ChainLength elements, and ElementSpacing
// (GetMaxX div ChainLength) with it.
void SetupChainPlot(simulation::ChainState& chain, ViewState& view);
void SetupDisplay(simulation::ChainState& chain,
                  ViewState& view);  // SetupColours, then SetupChainPlot
void DrawImage(const simulation::ChainState& chain, ViewState& view);
void ClearPlot(const ViewState& view);
void RedrawPlot(const simulation::ChainState& chain, ViewState& view);
// Steps the chain with its rule, holds the gripped element if asked, draws
// the image and hands the request to view.ImageDrawnProc.
void NextImage(simulation::ChainState& chain, ViewState& view, ImageRequest request);
void HoldElement(simulation::ChainState& chain, std::int32_t index, std::int32_t value);
void DrawChainBars(const simulation::ChainState& chain, ViewState& view);
void DrawChainCurve(const simulation::ChainState& chain, ViewState& view);
// view.DrawChainProc from DisplayStyle: 1 bars, 2 curve, other values leave it.
void SelectDrawChainProc(const simulation::ChainState& chain, ViewState& view);

void ResetDisplayState();

}  // namespace chain_view
