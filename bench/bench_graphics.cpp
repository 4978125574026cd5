// The graphics kernel's hot paths: the chain image's vertical bars, bars,
// XOR highlights, text and save-under.
#include <benchmark/benchmark.h>

#include <vector>

#include "machine/graphics/graphics.h"

namespace {

using namespace machine;

// Each benchmark in this file calls this first, so that colours, styles, viewport and write mode
// set by an earlier one do not carry over. Driver and fonts are registered before InitGraph, which
// needs them.
void StartVga() {
  ResetGraphicsState();
  RegisterBGIdriver(kVgaDriver);
  for (std::uint16_t f = 1; f <= 3; ++f) RegisterBGIfont(f);
  std::int16_t driver = kDetect, mode = 0;
  InitGraph(driver, mode, "");
}

// One chain image: 64 elements, each bar erased (two lines) and drawn again
// (two lines), 121 pixels tall, in a clipped viewport.
void BM_ChainImageLines(benchmark::State& state) {
  StartVga();
  // Coordinates now count from the viewport's corner: rows 120 to 240 below are screen rows 160 to
  // 280.
  SetViewPort(0, 40, 639, 449, true);
  std::int16_t shift = 0;
  for (auto _ : state) {
    for (std::int16_t i = 1; i <= 64; ++i) {
      // Bars stand 10 columns apart. For i = 64 and shift = 7, xo is 642, past the right edge, so
      // the clipping is exercised too.
      const auto xo = static_cast<std::int16_t>(i * 10 - 5 + shift);
      const auto xn = static_cast<std::int16_t>(xo + 1);
      // Columns xo and xo + 1 are erased, xo + 1 and xo + 2 drawn. While shift counts up, the next
      // pass erases exactly the pair drawn here.
      SetColor(0);
      Line(xo, 120, xo, 240);
      Line(static_cast<std::int16_t>(xo + 1), 120, static_cast<std::int16_t>(xo + 1), 240);
      SetColor(14);
      Line(xn, 120, xn, 240);
      Line(static_cast<std::int16_t>(xn + 1), 120, static_cast<std::int16_t>(xn + 1), 240);
    }
    shift = static_cast<std::int16_t>((shift + 1) & 7);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ChainImageLines);

void BM_BarFullScreen(benchmark::State& state) {
  StartVga();
  SetFillStyle(static_cast<std::uint16_t>(state.range(0)), 7);
  for (auto _ : state) {
    Bar(0, 0, 639, 479);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_BarFullScreen)->Arg(kSolidFill)->Arg(kCloseDotFill);

// A menu item's highlight: five thick XOR lines and one thin one.
void BM_XorItemHighlight(benchmark::State& state) {
  StartVga();
  SetWriteMode(kXorPut);
  for (auto _ : state) {
    SetLineStyle(kSolidLn, 0, kThickWidth);
    // Three-pixel lines centred on rows 103, 106 to 115 cover rows 102 to 116 without overlapping;
    // an overlap would cancel under XOR. The thin line adds row 117. A second pass removes the
    // highlight again.
    for (std::int16_t j = 1; j <= 5; ++j)
      Line(1, static_cast<std::int16_t>(100 + 3 * j), 238, static_cast<std::int16_t>(100 + 3 * j));
    SetLineStyle(kSolidLn, 0, kNormWidth);
    Line(1, 117, 238, 117);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_XorItemHighlight);

void BM_StatusLineText(benchmark::State& state) {
  StartVga();
  const std::string line(80, 'W');
  for (auto _ : state) {
    OutTextXY(1, 4, line);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_StatusLineText);

void BM_SansSerifLine(benchmark::State& state) {
  StartVga();
  SetTextStyle(kSansSerifFont, kHorizDir, 4);
  for (auto _ : state) {
    OutTextXY(20, 100, "Longitudinalwellen im Unterricht");
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_SansSerifLine);

// Save-under of the largest menu and its restoration.
void BM_SaveUnderRoundTrip(benchmark::State& state) {
  StartVga();
  // Corners are inclusive: 241 x 168 pixels, the same extent as columns 100 to 340 and rows 50 to
  // 217 below.
  std::vector<std::uint8_t> image(ImageSize(0, 0, 240, 167));
  for (auto _ : state) {
    GetImage(100, 50, 340, 217, image.data());
    PutImage(100, 50, image.data(), kCopyPut);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_SaveUnderRoundTrip);

void BM_FloodFillBox(benchmark::State& state) {
  StartVga();
  // The border colour must match FloodFill's last argument and differ from fill colour 3.
  SetColor(15);
  Rectangle(100, 100, 400, 300);
  SetFillStyle(kWideDotFill, 3);
  for (auto _ : state) {
    FloodFill(200, 200, 15);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_FloodFillBox);

}  // namespace

BENCHMARK_MAIN();
