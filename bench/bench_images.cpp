// One wave image and one formula image (100 steps on 64 elements with the
// drawing), timed with a plain clock instead of Google Benchmark so that the
// same code runs natively and, built by the preset web, as the page
// bench_images.html in a browser: the two runs' medians give the browser's
// cost against the desktop's. Prints one line per image kind:
// "<kind>_image_us <median microseconds per image>". An argument "wave" or
// "formula" times that kind alone (for profiling one of them).
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include "bench_machine.h"
#include "chain_view/display.h"

namespace {

constexpr int kImagesPerRound = 50;
constexpr int kRounds = 15;

double MedianImageUs(simulation::CalculationMode calc_mode, int coupling) {
  if (!bench::SetUpMovingChain(calc_mode, coupling)) return -1;
  // A second of warming up: the browser compiles hot code a second time,
  // optimised, in the background.
  const auto warm_until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  while (std::chrono::steady_clock::now() < warm_until)
    chain_view::NextImage(simulation::chain, chain_view::view, {.steps = 100});
  std::vector<double> rounds;
  for (int r = 0; r < kRounds; ++r) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kImagesPerRound; ++i)
      chain_view::NextImage(simulation::chain, chain_view::view, {.steps = 100});
    const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
    rounds.push_back(took.count() / kImagesPerRound);
  }
  simulation::ResetChainState();
  std::sort(rounds.begin(), rounds.end());
  return rounds[rounds.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const char* only = argc > 1 ? argv[1] : "";
#ifdef __EMSCRIPTEN__
  // Let the page show itself first, as the program's page does.
  emscripten_sleep(0);
#endif
  if (std::strcmp(only, "formula") != 0) {
    std::printf("wave_image_us %.1f\n", MedianImageUs(simulation::CalculationMode::kWave, 3));
  }
  if (std::strcmp(only, "wave") != 0) {
    std::printf("formula_image_us %.1f\n", MedianImageUs(simulation::CalculationMode::kFormula, 0));
  }
  std::fflush(stdout);
  return 0;
}
