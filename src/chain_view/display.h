// The chain display: each element a two-pixel bar shifted by its
// displacement, drawn incrementally (erase the old bar, draw the new), and
// the image routine that advances the chain by a number of steps.
#pragma once

#include <array>
#include <cstdint>

#include "chain_view/plot_window.h"
#include "machine/graphics/graphics.h"

namespace simulation {

// What the display and the bell placement keep between two calls, with the
// values a start gives it; a reset assigns a fresh one.
struct ViewState {
  PlotWindow ChainPlotWin;
  std::array<platform::PointType, 130> ChainPoints{};     // element i at [i - 1]
  std::array<platform::PointType, 130> OldChainPoints{};  // what the screen shows
  // Pointer position of the last accepted grab or drag (experiment mode), and
  // the last position seen by the bell placement.
  std::int16_t ClampX = 10;
  std::int16_t ClampY = 280;
  std::array<platform::PointType, 13> BellPoints{};  // corner i at [i + 6]
};
inline ViewState chain_view;

// Procedure variables stay free: the drawing and image routines chosen at
// run time, and the recording's hook.
inline void (*DrawChainProc)() = nullptr;
inline void (*ImageProc)(std::int16_t count, std::int16_t hold_clamp) = nullptr;
// Called by NextImage after each image is drawn: the recording installs itself here.
inline void (*ImageDrawnProc)() = nullptr;
inline constexpr std::int16_t RampWidth = 3;
inline constexpr std::int16_t RampCount = 2;
inline constexpr std::int16_t BarTop = 120;  // rows relative to the chain area
inline constexpr std::int16_t BarBottom = 240;

void InitDisplayProcs();
// The chain's plot window for ChainLength elements, and ElementSpacing
// (GetMaxX div ChainLength) with it.
void SetupChainPlot();
void SetupDisplay();  // SetupColours, then SetupChainPlot
void DrawImage();
void ClearPlot();
void RedrawPlot();
void NextImage(std::int16_t count, std::int16_t hold_clamp);
void HoldElement(std::int32_t index, std::int32_t value);
void DrawChainBars();
void DrawChainCurve();
// DrawChainProc from DisplayStyle: 1 bars, 2 curve, other values leave it.
void SelectDrawChainProc();

void ResetDisplayState();

}  // namespace simulation
