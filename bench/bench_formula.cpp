// The user's formula: one evaluation of the default formula, its text
// compared with the one compiled last, the run of the compiled program
// alone (what the step rule pays per element) and one by parsing,
// side by side with muparser parsed once and evaluated per call, as its
// users use it (and, labelled, parsed again for every call); one formula-
// mode image, 100 steps on 64 elements with the drawing, with the default
// formula and with one that adds 2^cos(y) * 0 (a cosine, a logarithm and an
// exponential per element), beside muparser's loop over the same 100 x 65
// evaluations with their rounding.
// Targets: the evaluation at or below muparser parsed once, the image
// within 2x muparser's loop and under 2 ms.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "backends/scripted/scripted.h"
#include "chain_view/display.h"
#include "chain_view/start_values.h"
#include "formula/engine.h"
#include "formula/entry_screen.h"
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

// The five variables, stored as the step rule stores them.
void SetUpVariables() {
  formula::ResetFormulaState();
  const ElementValues v;
  for (const formula::VariableCell cell :
       {formula::kCellY, formula::kCellYa, formula::kCellK, formula::kCellDl, formula::kCellDr}) {
    formula::CreateVariable(formula::engine, cell, 0);
  }
  formula::SetVariable(formula::engine, formula::kCellY, static_cast<std::int32_t>(v.y));
  formula::SetVariable(formula::engine, formula::kCellYa, static_cast<std::int32_t>(v.ya));
  formula::SetVariable(formula::engine, formula::kCellK, static_cast<float>(v.k));
  formula::SetVariable(formula::engine, formula::kCellDl, static_cast<std::int32_t>(v.dl));
  formula::SetVariable(formula::engine, formula::kCellDr, static_cast<std::int32_t>(v.dr));
}

void BM_EvaluateDefaultFormula(benchmark::State& state) {
  SetUpVariables();
  // Each result where the benchmark keeps it, as with muparser's below.
  for (auto _ : state)
    benchmark::DoNotOptimize(formula::Evaluate(formula::engine, kDefaultFormula));
  if (formula::Evaluate(formula::engine, kDefaultFormula).status !=
      formula::kStatusValueWithVariables)
    state.SkipWithError("the formula failed");
}
BENCHMARK(BM_EvaluateDefaultFormula);

// What the step rule pays per element: the program run on the variables,
// its text compared and compiled once per step.
void BM_RunCompiledDefaultFormula(benchmark::State& state) {
  SetUpVariables();
  const formula::Program& program = formula::CompiledFormula(formula::engine, kDefaultFormula);
  // Each result where the benchmark keeps it, as with muparser's below.
  for (auto _ : state) benchmark::DoNotOptimize(formula::Run(formula::engine, program));
  if (formula::Run(formula::engine, program).status != formula::kStatusValueWithVariables)
    state.SkipWithError("the formula failed");
}
BENCHMARK(BM_RunCompiledDefaultFormula);

void BM_EvaluateDefaultFormulaByParsing(benchmark::State& state) {
  SetUpVariables();
  // Each result where the benchmark keeps it, as with muparser's below.
  for (auto _ : state)
    benchmark::DoNotOptimize(formula::EvaluateByParsing(formula::engine, kDefaultFormula));
  if (formula::EvaluateByParsing(formula::engine, kDefaultFormula).status !=
      formula::kStatusValueWithVariables)
    state.SkipWithError("the formula failed");
}
BENCHMARK(BM_EvaluateDefaultFormulaByParsing);

#if KAVENT_HAVE_MUPARSER
void BM_MuparserParsedOnce(benchmark::State& state) {
  ElementValues v;
  mu::Parser parser;
  parser.DefineVar("y", &v.y);
  parser.DefineVar("ya", &v.ya);
  parser.DefineVar("k", &v.k);
  parser.DefineVar("dl", &v.dl);
  parser.DefineVar("dr", &v.dr);
  parser.SetExpr(kDefaultFormula);
  for (auto _ : state) benchmark::DoNotOptimize(parser.Eval());
}
BENCHMARK(BM_MuparserParsedOnce);

// 100 steps of 65 evaluations on a moving chain of 64 elements, each value
// rounded into the chain: the step rule's loop with muparser, no drawing.
void BM_MuparserFormulaImageLoop(benchmark::State& state) {
  ElementValues v;
  mu::Parser parser;
  parser.DefineVar("y", &v.y);
  parser.DefineVar("ya", &v.ya);
  parser.DefineVar("k", &v.k);
  parser.DefineVar("dl", &v.dl);
  parser.DefineVar("dr", &v.dr);
  parser.SetExpr(kDefaultFormula);
  std::int32_t cur[67], prev[67], next[67];
  for (int i = 0; i < 67; ++i) cur[i] = prev[i] = (i * 7919) % 20011 * 100;
  for (auto _ : state) {
    for (int step = 0; step < 100; ++step) {
      for (int i = 1; i <= 65; ++i) {
        v.y = cur[i];
        v.ya = prev[i];
        v.dl = cur[i] - cur[i - 1];
        v.dr = cur[i + 1] - cur[i];
        next[i] = static_cast<std::int32_t>(std::nearbyint(parser.Eval() * 0.9999999));
      }
      std::copy(cur, cur + 67, prev);
      std::copy(next + 1, next + 66, cur + 1);
    }
    benchmark::DoNotOptimize(cur);
  }
}
BENCHMARK(BM_MuparserFormulaImageLoop)->Unit(benchmark::kMicrosecond);

// muparser as nobody uses it: the text parsed again for every evaluation.
void BM_MuparserParsedEveryTime(benchmark::State& state) {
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
BENCHMARK(BM_MuparserParsedEveryTime);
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
    chain_view::NextImage(simulation::chain, chain_view::view, {.steps = 100});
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
