// One image of the chain (100 time steps and the drawing) on 64 elements, in
// wave and in heat mode, on a screen set up as the program's start-up does.
// The target is well under a display refresh: < 170 us per image.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "bench_machine.h"
#include "platform/graphics.h"
#include "platform/scripted/scripted.h"
#include "screen/colours.h"
#include "screen/graphics_startup.h"
#include "screen/pointer.h"
#include "screen/screen_areas.h"
#include "simulation/boundaries.h"
#include "simulation/chain_state.h"
#include "simulation/display.h"
#include "simulation/start_values.h"
#include "simulation/step_rules.h"

namespace {

constexpr std::int16_t kStepsPerImage = 100;

// The strongest coupling.
void SetUpProgramScreen(simulation::CalculationMode calc_mode) {
  bench::SetUpMovingChain(calc_mode, 3);
}

void RunImages(benchmark::State& state, simulation::CalculationMode calc_mode) {
  SetUpProgramScreen(calc_mode);
  if (!simulation::ChainAllocated()) {
    state.SkipWithError("no chain");
    return;
  }
  const auto clicks_before = scripted::SoundLog().size();
  for (auto _ : state) {
    simulation::ImageProc(kStepsPerImage, 0);
    benchmark::DoNotOptimize(simulation::ChainNew->values.data());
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
    for (int k = 0; k < kStepsPerImage; ++k) simulation::StepProc();
    benchmark::ClobberMemory();
  }
  simulation::ResetChainState();
}

// The drawing alone.
void BM_DrawImage(benchmark::State& state) {
  SetUpProgramScreen(simulation::CalculationMode::kWave);
  for (auto _ : state) {
    simulation::DrawImage();
    benchmark::ClobberMemory();
  }
  simulation::ResetChainState();
}

BENCHMARK(BM_WaveImage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HeatImage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WaveStepsOnly)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawImage)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
