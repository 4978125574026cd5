// The user's formula: one scan, parse and evaluation of the default formula
// (the step rule does this for every element in every step), side by side
// with muparser parsing and evaluating the same expression once per call;
// and one formula-mode image, 100 steps on 64 elements with the drawing,
// with the default formula and with one that adds 2^cos(y) * 0 (a cosine,
// a logarithm and an exponential per element, the chain moving as with the
// default formula).
// Targets: the evaluation at least 50 times faster than muparser's SetExpr
// and Eval in the same run; the image under 2 ms.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "backends/scripted/scripted.h"
#include "chain_view/display.h"
#include "chain_view/start_values.h"
#include "formula/entry_screen.h"
#include "formula/evaluator.h"
#include "formula/formula_text.h"
#include "machine/graphics/graphics.h"
#include "screen/colours.h"
#include "screen/graphics_startup.h"
#include "screen/pointer.h"
#include "screen/screen_areas.h"
#include "simulation/boundaries.h"
#include "simulation/chain_state.h"
#include "simulation/step_rules.h"

#if KAVENT_HAVE_MUPARSER
#include <muParser.h>
#endif

#include "bench_machine.h"

namespace {

constexpr const char* kDefaultFormula = "2*y - ya + k* (dr-dl)         ";

// The variables as the step rule leaves them for one element.
struct ElementValues {
  double y = 1234567;
  double ya = 1200000;
  double k = 0.01f;
  double dl = -34567;
  double dr = 21234;
};

void BM_EvaluateDefaultFormula(benchmark::State& state) {
  formula::ResetFormulaState();
  const ElementValues v;
  formula::CreateVariable(formula::kCellY, v.y);
  formula::CreateVariable(formula::kCellYa, v.ya);
  formula::CreateVariable(formula::kCellK, v.k);
  formula::CreateVariable(formula::kCellDl, v.dl);
  formula::CreateVariable(formula::kCellDr, v.dr);
  std::int16_t status = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(formula::EvaluateFormula(kDefaultFormula, status));
  }
  if (status != formula::kStatusValueWithVariables) state.SkipWithError("the formula failed");
}
BENCHMARK(BM_EvaluateDefaultFormula);

#if KAVENT_HAVE_MUPARSER
void BM_MuparserDefaultFormula(benchmark::State& state) {
  ElementValues v;
  mu::Parser parser;
  parser.DefineVar("y", &v.y);
  parser.DefineVar("ya", &v.ya);
  parser.DefineVar("k", &v.k);
  parser.DefineVar("dl", &v.dl);
  parser.DefineVar("dr", &v.dr);
  for (auto _ : state) {
    parser.SetExpr(kDefaultFormula);
    benchmark::DoNotOptimize(parser.Eval());
  }
}
BENCHMARK(BM_MuparserDefaultFormula);
#endif

// The program's screen and a moving chain of 64 elements in mode 3.
bool SetUpFormulaImage() { return bench::SetUpMovingChain(simulation::CalculationMode::kFormula); }

// Formula-mode images with formula as the rule; the default formula again
// afterwards.
void FormulaImages(benchmark::State& state, const char* formula) {
  if (!SetUpFormulaImage()) {
    state.SkipWithError("no chain or no formula rule");
    return;
  }
  formula::SetFormulaText(formula);
  for (auto _ : state) {
    simulation::NextImage(simulation::chain, simulation::chain_view, {.steps = 100});
    benchmark::DoNotOptimize(simulation::chain.ChainNew->values.data());
    benchmark::ClobberMemory();
  }
  formula::SetFormulaText(kDefaultFormula);
}

void BM_FormulaImage(benchmark::State& state) { FormulaImages(state, kDefaultFormula); }
BENCHMARK(BM_FormulaImage)->Unit(benchmark::kMicrosecond);

void BM_FormulaImageWithFunctions(benchmark::State& state) {
  FormulaImages(state, "2*y-ya+k*(dr-dl)+2^cos(y)*0");
}
BENCHMARK(BM_FormulaImageWithFunctions)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
