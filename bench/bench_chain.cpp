// One image of the chain (100 time steps and the drawing) on 64 elements, in
// wave and in heat mode, on a screen set up as the program's start-up does.
// The target is well under a display refresh: < 170 us per image.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "backends/scripted/scripted.h"
#include "bench_machine.h"
#include "chain_view/display.h"
#include "chain_view/start_values.h"
#include "machine/graphics/graphics.h"
#include "screen/colours.h"
#include "screen/graphics_startup.h"
#include "screen/pointer.h"
#include "screen/screen_areas.h"
#include "simulation/boundaries.h"
#include "simulation/chain_state.h"
#include "simulation/step_rules.h"

namespace {

constexpr std::int16_t kStepsPerImage = 100;

// The strongest coupling.
void SetUpProgramScreen(simulation::CalculationMode calc_mode) {
  bench::SetUpMovingChain(calc_mode, 3);
}

void RunImages(benchmark::State& state, simulation::CalculationMode calc_mode) {
  SetUpProgramScreen(calc_mode);
  if (!simulation::ChainAllocated(simulation::chain)) {
    state.SkipWithError("no chain");
    return;
  }
  const auto clicks_before = scripted::SoundLog().size();
  for (auto _ : state) {
    chain_view::NextImage(simulation::chain, chain_view::view, {.steps = kStepsPerImage});
    benchmark::DoNotOptimize(simulation::chain.ChainNew->values.data());
    benchmark::ClobberMemory();
  }
  state.counters["clicks"] = static_cast<double>(scripted::SoundLog().size() - clicks_before);
  simulation::ResetChainState();
}

void BM_WaveImage(benchmark::State& state) { RunImages(state, simulation::CalculationMode::kWave); }
void BM_HeatImage(benchmark::State& state) { RunImages(state, simulation::CalculationMode::kHeat); }

// The 100 steps alone, without the drawing.
void BM_WaveStepsOnly(benchmark::State& state) {
  SetUpProgramScreen(simulation::CalculationMode::kWave);
  for (auto _ : state) {
    for (int k = 0; k < kStepsPerImage; ++k) simulation::chain.StepProc(simulation::chain);
    benchmark::ClobberMemory();
  }
  simulation::ResetChainState();
}

// The drawing alone.
void BM_DrawImage(benchmark::State& state) {
  SetUpProgramScreen(simulation::CalculationMode::kWave);
  for (auto _ : state) {
    chain_view::DrawImage(simulation::chain, chain_view::view);
    benchmark::ClobberMemory();
  }
  simulation::ResetChainState();
}

// The curve, its points alternately above and below a middle row (first
// argument) by the second argument, in rows of the chain area. The wild
// values, from a formula that blows up or a file near the 32-bit limits, put
// the points some 21 000 rows off the screen. Each image erases and draws the
// polyline once.
void BM_DrawImageCurve(benchmark::State& state) {
  SetUpProgramScreen(simulation::CalculationMode::kWave);
  simulation::chain.DisplayStyle = 2;
  chain_view::SelectDrawChainProc(simulation::chain, chain_view::view);
  const int n = simulation::BoundedChainLength(simulation::chain);
  const auto middle = static_cast<std::int32_t>(state.range(0) * simulation::DisplayScale);
  const auto amplitude = static_cast<std::int32_t>(state.range(1) * simulation::DisplayScale);
  std::int32_t sign = 1;
  for (auto _ : state) {
    for (int i = 1; i <= n; ++i) {
      (*simulation::chain.ChainNew)[i] = middle + (i % 2 == 0 ? sign : -sign) * amplitude;
    }
    sign = -sign;
    chain_view::DrawImage(simulation::chain, chain_view::view);
    benchmark::ClobberMemory();
  }
  simulation::ResetChainState();
}

BENCHMARK(BM_WaveImage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HeatImage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WaveStepsOnly)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawImage)->Unit(benchmark::kMicrosecond);
// An ordinary wave, and the wild values.
BENCHMARK(BM_DrawImageCurve)->Args({180, 100})->Args({0, 21474})->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
