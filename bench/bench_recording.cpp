// The cost of recording a run. A nonstop run of 64 elements, 10 steps an
// image, as RunNonstop does it (image, pointer poll, button and key checks:
// the scripted machine shows a frame at each poll), with recording off and on
// in one run; the target is at most 5 % more time per image. And writing the
// files of 1000 recorded images of 64 elements (table, diagram, animation,
// probe, energy); the target is < 1 s. The recording keeps ten minutes at 60
// images a second (36,000 images): recording_mib is what they hold, and
// writing every file F12 writes of them has a target of < 2 s.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_machine.h"
#include "chain_view/display.h"
#include "machine/dos/keyboard.h"
#include "machine/graphics/graphics.h"
#include "recording/recording.h"
#include "screen/pointer.h"
#include "screen/run_settings.h"
#include "simulation/boundaries.h"
#include "simulation/chain_state.h"
#include "simulation/step_rules.h"

namespace {

constexpr std::int16_t kStepsPerImage = 10;

// A chain that keeps moving everywhere: 64 elements at the strongest
// coupling, driven at the right end, absorbed at the left.
bool SetUpMovingChain() {
  if (!bench::SetUpProgramScreen()) return false;
  simulation::SetChainLength(simulation::chain, 64);
  simulation::SetCoupling(simulation::chain, simulation::kCouplingLarge);
  simulation::UpdateMaterial2Couplings(simulation::chain);
  simulation::chain.ElementSpacing = machine::GetMaxX() / 64;
  chain_view::SetupDisplay(simulation::chain, chain_view::view);
  simulation::chain.LeftBoundaryKind = simulation::BoundaryKind::kAbsorbing;
  simulation::chain.RightBoundaryKind = simulation::BoundaryKind::kPeriodicFast;
  simulation::ApplyBoundaryKinds(simulation::chain);
  chain_view::DrawImage(simulation::chain, chain_view::view);
  screen::settings.StepsPerImage = kStepsPerImage;
  return true;
}

// One pass of the nonstop run's loop.
void NonstopImage() {
  std::int16_t x = 0;
  std::int16_t y = 0;
  chain_view::NextImage(simulation::chain, chain_view::view,
                        {.steps = screen::settings.StepsPerImage});
  screen::MouseGetPos(x, y);
  benchmark::DoNotOptimize(screen::MouseButtonDown());
  benchmark::DoNotOptimize(machine::KeyPressed());
}

void BM_NonstopImage(benchmark::State& state) {
  if (!SetUpMovingChain()) {
    state.SkipWithError("no chain");
    return;
  }
  const bool recording = state.range(0) != 0;
  if (recording) recording::StartImageRecording();
  // Past the image limit, so that dropping the oldest is part of the cost.
  for (std::size_t k = 0; k < recording::kMaxRecordedImages + 100; ++k) NonstopImage();
  for (auto _ : state) {
    NonstopImage();
    benchmark::ClobberMemory();
  }
  state.counters["images_kept"] = static_cast<double>(recording::RecordedImageCount());
  state.counters["picture_kib"] = static_cast<double>(recording::RecordedPictureBytes()) / 1024.0;
  state.counters["recording_mib"] = static_cast<double>(recording::RecordedBytes()) / (1 << 20);
  recording::ResetRecordingState();
  simulation::ResetChainState();
}
BENCHMARK(BM_NonstopImage)->ArgName("recording")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Off and on in alternating blocks of images within each iteration, so that
// the load of a shared machine falls on both alike: the counters give the
// time per image of each and the recording's share in per cent.
void BM_NonstopRecordingOverhead(benchmark::State& state) {
  if (!SetUpMovingChain()) {
    state.SkipWithError("no chain");
    return;
  }
  recording::StartImageRecording();
  for (std::size_t k = 0; k < recording::kMaxRecordedImages + 100; ++k) NonstopImage();
  constexpr int kBlock = 50;
  double off_s = 0;
  double on_s = 0;
  std::int64_t blocks = 0;
  const auto block = [](bool recording) {
    recording::Recording.RecordingRunning = recording;
    const auto start = std::chrono::steady_clock::now();
    for (int k = 0; k < kBlock; ++k) NonstopImage();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  for (auto _ : state) {
    off_s += block(false);
    on_s += block(true);
    ++blocks;
  }
  const double images = static_cast<double>(blocks) * kBlock;
  state.counters["off_us"] = off_s / images * 1e6;
  state.counters["on_us"] = on_s / images * 1e6;
  state.counters["extra_pct"] = (on_s / off_s - 1.0) * 100.0;
  recording::ResetRecordingState();
  simulation::ResetChainState();
}
BENCHMARK(BM_NonstopRecordingOverhead)->Unit(benchmark::kMicrosecond);

void BM_WriteRecordingFiles(benchmark::State& state) {
  if (!SetUpMovingChain()) {
    state.SkipWithError("no chain");
    return;
  }
  recording::StartImageRecording();
  for (int k = 0; k < 1000; ++k) NonstopImage();
  recording::StopImageRecording();
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("kavent-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::string error;
  for (auto _ : state) {
    const bool ok =
        recording::WriteRecordingCsv((dir / "run.csv").string(), false, error) &&
        recording::WritePlot(recording::DrawSpaceTimeDiagram(), (dir / "run-xt.png").string(),
                             error) &&
        recording::WriteRecordingGif((dir / "run.gif").string(), error) &&
        recording::WritePlot(recording::DrawProbePlot({8, 32, 56}),
                             (dir / "run-probe.png").string(), error) &&
        recording::WritePlot(recording::DrawEnergyPlot(), (dir / "run-energy.png").string(), error);
    if (!ok) {
      state.SkipWithError(error.c_str());
      break;
    }
  }
  state.counters["gif_kib"] =
      static_cast<double>(std::filesystem::file_size(dir / "run.gif")) / 1024.0;
  std::filesystem::remove_all(dir);
  recording::ResetRecordingState();
  simulation::ResetChainState();
}
BENCHMARK(BM_WriteRecordingFiles)->Unit(benchmark::kMillisecond);

// Ten minutes at 60 images a second on the program's clock, a driven chain
// of 64 elements, and the files F12 writes of it, each timed.
void BM_WriteTenMinutes(benchmark::State& state) {
  if (!SetUpMovingChain()) {
    state.SkipWithError("no chain");
    return;
  }
  recording::StartImageRecording();
  for (std::size_t k = 0; k < recording::kMaxRecordedImages; ++k) {
    NonstopImage();
    machine::Delay(k % 3 == 0 ? 17 : 16);
  }
  recording::StopImageRecording();
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("kavent-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::vector<double> seconds(recording::OfferedFiles().size(), 0);
  std::string error;
  for (auto _ : state) {
    std::size_t i = 0;
    for (const recording::OfferedFile& f : recording::OfferedFiles()) {
      const auto start = std::chrono::steady_clock::now();
      if (!recording::WriteRecording(f.file, (dir / (std::string("run") + f.suffix)).string(),
                                     f.options, error)) {
        state.SkipWithError(error.c_str());
        break;
      }
      seconds[i++] +=
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
  }
  std::size_t i = 0;
  for (const recording::OfferedFile& f : recording::OfferedFiles()) {
    state.counters[std::string("s") + f.suffix] =
        seconds[i++] / static_cast<double>(state.iterations());
  }
  state.counters["gif_mib"] =
      static_cast<double>(std::filesystem::file_size(dir / "run.gif")) / (1 << 20);
  std::filesystem::remove_all(dir);
  recording::ResetRecordingState();
  simulation::ResetChainState();
}
BENCHMARK(BM_WriteTenMinutes)->Unit(benchmark::kMillisecond)->Iterations(3);

// Five minutes at 60 images a second, and what stopping it costs the
// program's own loop: preparing every file F12 writes (the plots are drawn
// there), the rest being the writer's.
void BM_PrepareFiveMinutes(benchmark::State& state) {
  if (!SetUpMovingChain()) {
    state.SkipWithError("no chain");
    return;
  }
  recording::StartImageRecording();
  for (int k = 0; k < 18000; ++k) {
    NonstopImage();
    machine::Delay(k % 3 == 0 ? 17 : 16);
  }
  recording::StopImageRecording();
  const std::vector<recording::OfferedFile> files = recording::OfferedFiles();
  std::vector<double> seconds(files.size(), 0);
  for (auto _ : state) {
    for (std::size_t i = 0; i < files.size(); ++i) {
      const auto start = std::chrono::steady_clock::now();
      benchmark::DoNotOptimize(recording::PrepareRecordingFile(files[i].file, files[i].options));
      seconds[i] += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    state.counters[std::string("ms") + files[i].suffix] =
        seconds[i] * 1e3 / static_cast<double>(state.iterations());
  }
  recording::ResetRecordingState();
  simulation::ResetChainState();
}
BENCHMARK(BM_PrepareFiveMinutes)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
