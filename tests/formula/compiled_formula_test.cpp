// The compiled formula against the parse that computes during its
// reductions: the same bits and the same status for every formula of a
// generated corpus (well formed or not, overflowing, every function, bad
// variables, parse-stack overflows with their messages), and the same
// chains from the step rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "backends/scripted/scripted.h"
#include "extended_print.h"
#include "formula/engine.h"
#include "formula/formula_text.h"
#include "formula_chain_fixture.h"
#include "formula_fixture.h"
#include "numbers/numbers.h"
#include "simulation/chain_state.h"

namespace {

// Pieces of formulas: numbers the conversion takes and rejects, every
// name kind, every function, operators, the colon, blanks and bad bytes.
const char* const kPieces[] = {
    "2",      "0",     ".5",    "1e3",        "1E",     "1e4000", "1E12345", "3.25",   "5.",
    "1.2.3",  "11356", "y",     "ya",         "yn",     "k",      "dl",      "dr",     "a",
    "b",      "y0",    "Y1",    "Y2",         "abs(",   "atan(",  "cos(",    "exp(",   "ln(",
    "round(", "sin(",  "sqrt(", "sqr(",       "trunc(", "+",      "-",       "*",      "/",
    "^",      "(",     ")",     ":",          " ",      "$",      ",",       "1e2466", "-1e9",
    "y:ya",   "dr:dl", "dl:y0", "exp(11356)",
};

std::string RandomPieces(std::mt19937& random) {
  std::string text;
  const int count = 1 + static_cast<int>(random() % 14);
  for (int i = 0; i < count; ++i) text += kPieces[random() % std::size(kPieces)];
  return text;
}

// A well formed formula of up to `depth` levels.
std::string RandomExpression(std::mt19937& random, int depth) {
  static const char* const kOperands[] = {"y", "ya", "k", "dl", "dr", "a", "2", ".5", "1e300", "0"};
  static const char* const kOperators[] = {"+", "-", "*", "/", "^"};
  static const char* const kFunctions[] = {"abs",   "atan", "cos",  "exp", "ln",
                                           "round", "sin",  "sqrt", "sqr", "trunc"};
  if (depth == 0 || random() % 4 == 0) return kOperands[random() % std::size(kOperands)];
  switch (random() % 4) {
    case 0:
      return std::string(kFunctions[random() % std::size(kFunctions)]) + "(" +
             RandomExpression(random, depth - 1) + ")";
    case 1: return "-(" + RandomExpression(random, depth - 1) + ")";
    default:
      return RandomExpression(random, depth - 1) + kOperators[random() % std::size(kOperators)] +
             RandomExpression(random, depth - 1);
  }
}

bool SameOutcome(const formula::Evaluation& a, const formula::Evaluation& b) {
  return a.status == b.status && a.value.SignExponent() == b.value.SignExponent() &&
         a.value.Significand() == b.value.Significand();
}

using CompiledFormulaTest = formula_test::FormulaMachineTest;

TEST_F(CompiledFormulaTest, GivesTheParsesBitsAndStatusOverACorpus) {
  std::mt19937 random(35);
  std::vector<std::string> corpus = {
      "2*y - ya + k* (dr-dl)", "", "   ", "1/0", "y/0", "LN(0)+", "exp(11356)*exp(11356)",
      "1/(exp(11356)*exp(11356))", "atan(exp(11356)*exp(11356))", "round(sqr(1e2466)*10)", "-2^2",
      "2^-2", "0^2", "2^3^2", "y0:y", "dl:dr", "dr:dl", "dl:y0", "1E", "1E12345",
      std::string(17, '(') + "7" + std::string(17, ')'),
      std::string(18, '(') + "7" + std::string(18, ')'), "sin(sin(sin(sin(sin(sin(sin(sin(sin(1",
      std::string(79, '1') + "+1", "round(y/3)+trunc(dl)-atan(dr)*1e6",
      // An infinity or a NaN on its way up: passed on by
      // + - * and the dividend, mapped to a number by a
      // divisor, a power or a function.
      "(exp(11356)*exp(11356))^0", "1^(exp(11356)*exp(11356))", "2^-(exp(11356)*exp(11356))",
      "0*(exp(11356)*exp(11356))", "(exp(11356)*exp(11356))-(exp(11356)*exp(11356))",
      "-(exp(11356)*exp(11356))/y", "y/-(exp(11356)*exp(11356))", "exp(-(exp(11356)*exp(11356)))",
      "y/(dl:dr)", "y/dl", "atan(y*dl)", "y"};
  for (int i = 0; i < 4000; ++i) corpus.push_back(RandomPieces(random));
  for (int i = 0; i < 4000; ++i) corpus.push_back(RandomExpression(random, 5));
  // The variables of an element in motion, then values beyond the
  // element range, then a slot marked bad.
  const auto set_variables = [](int setting) {
    const numbers::Extended big = numbers::Decimal("1e4000");
    formula::SetVariable(formula::engine, formula::kCellY,
                         setting == 1 ? big : numbers::Extended(1234567));
    formula::SetVariable(formula::engine, formula::kCellYa, 1200000);
    formula::SetVariable(formula::engine, formula::kCellK, 0.01f);
    formula::SetVariable(formula::engine, formula::kCellDl,
                         setting == 1 ? -big : numbers::Extended(-34567));
    formula::SetVariable(formula::engine, formula::kCellDr, 21234);
    if (setting == 2) formula::engine.VariableTable[formula::kCellDl.column][1]->ErrorFlag = 1;
  };
  long differing = 0;
  long messages = 0;
  std::string keys;
  for (int i = 0; i < 30000; ++i) keys += "wait 600\nkey x\n";
  formula_test::RunWithKeys(keys, [&] {
    for (const std::string& text : corpus) {
      for (int setting = 0; setting < 3; ++setting) {
        set_variables(setting);
        const std::size_t before = scripted::SoundLog().size();
        const formula::Evaluation parsed = formula::EvaluateByParsing(formula::engine, text);
        const std::size_t between = scripted::SoundLog().size();
        const formula::Evaluation compiled = formula::Evaluate(formula::engine, text);
        const std::size_t after = scripted::SoundLog().size();
        messages += static_cast<long>(between - before);
        if ((!SameOutcome(parsed, compiled) || after - between != between - before) &&
            ++differing <= 5) {
          ADD_FAILURE() << '"' << text << "\" with setting " << setting << ": parsed "
                        << ::testing::PrintToString(parsed.value) << " status " << parsed.status
                        << ", compiled " << ::testing::PrintToString(compiled.value) << " status "
                        << compiled.status << "; messages " << between - before << " and "
                        << after - between;
        }
      }
    }
  });
  EXPECT_EQ(differing, 0);
  EXPECT_GT(messages, 0);  // the corpus reaches the overflow
}

// Formulas of + - * alone, whose steps are exact in doubles or just not:
// products of 53 and of 54 significant bits, sums that round, products
// beyond the doubles' range or below their normal numbers, zeros' signs,
// numbers and variables that are no double.
TEST_F(CompiledFormulaTest, ArithmeticAtTheEdgeOfTheDoublesGivesTheParsesBits) {
  struct Case {
    const char* text;
    std::int32_t y;
    double k;
    std::int32_t dl, dr;
  };
  constexpr std::int32_t k2p26 = 1 << 26;
  const Case cases[] = {
      {"2*y - ya + k* (dr-dl)", 1234567, 0.01f, -34567, 21234},
      {"y*dr", k2p26 + 1, 0, 0, k2p26 + 1},       // 53 bits
      {"y*dr", 2 * k2p26 + 1, 0, 0, k2p26 + 1},   // 54
      {"y*dr*dl", 2097151, 0, 2097151, 2097151},  // 21 + 21 + 21
      {"k*dl", 0, 0.1f, 1073741823, 0},           // 24 + 30
      {"k*dl", 0, 0.1, 3, 0},                     // 53 + 2
      {"k*dl", 0, 0.1f, 3, 0},                    // 24 + 2
      {"1e16+y", 1, 0, 0, 0},                     // 2^53 and beyond
      {"1e16-y", 1, 0, 0, 0},
      {"y+k", 2147483647, 0x1p-30, 0, 0},
      {"y+k-y", 2147483647, 0x1p-22, 0, 0},
      {"k*k", 0, 0x1p600, 0, 0},  // beyond the doubles
      {"k+k", 0, 1.7976931348623157e308, 0, 0},
      {"k*k-k*k", 0, 0x1p600, 0, 0},
      {"k*k", 0, 0x1.0000000000001p-540, 0, 0},  // below their normal numbers
      {"k*k", 0, 3 * 0x1p-540, 0, 0},
      {"k*k*dl", 0, 0x1p-520, 1 << 30, 0},
      {"k-k*dl", 0, 0x1p-1022, 0, 1},
      {"-y", 0, 0, 0, 0},  // the zeros' signs
      {"-y-y", 0, 0, 0, 0},
      {"-y+y", 0, 0, 0, 0},
      {"y*-dl", 0, 0, 5, 0},
      {"-(y*dl)*k", 0, -1, 5, 0},
      {"b*-k", 0, 2, 0, 0},   // an empty cell
      {"0.1*y", 3, 0, 0, 0},  // no double
      {"y+a*a*a", 3, 0, 0, 0},
  };
  const numbers::Extended third = numbers::Extended(1) / numbers::Extended(3);
  for (const Case& c : cases) {
    for (int setting = 0; setting < 2; ++setting) {
      formula::SetVariable(formula::engine, formula::kCellY,
                           setting == 0 ? numbers::Extended(c.y) : third);
      formula::SetVariable(formula::engine, formula::kCellYa, 1200000);
      formula::SetVariable(formula::engine, formula::kCellK, c.k);
      formula::SetVariable(formula::engine, formula::kCellDl, c.dl);
      formula::SetVariable(formula::engine, formula::kCellDr, c.dr);
      if (setting == 0) formula::SetVariable(formula::engine, formula::kCellY, c.y);
      const formula::Evaluation parsed = formula::EvaluateByParsing(formula::engine, c.text);
      const formula::Evaluation compiled = formula::Evaluate(formula::engine, c.text);
      EXPECT_TRUE(SameOutcome(parsed, compiled))
          << '"' << c.text << "\" y " << (setting == 0 ? "exact" : "1/3") << ": parsed "
          << ::testing::PrintToString(parsed.value) << " status " << parsed.status << ", compiled "
          << ::testing::PrintToString(compiled.value) << " status " << compiled.status;
    }
  }
}

// The step rule (compiled) against the same step computed by parsing, on a
// moving chain of 64 elements over 40 steps.
using CompiledChainTest = formula_test::FormulaChainTest;

void NoEnd(simulation::ChainState&) {}

TEST_F(CompiledChainTest, TheStepRuleGivesTheChainsOfTheParse) {
  chain.LeftBoundaryProc = NoEnd;
  chain.RightBoundaryProc = NoEnd;
  chain.ChainLength = 64;
  for (const char* text :
       {"2*y - ya + k* (dr-dl)", "y+k*(dr-dl)+2^cos(y)*0", "sqrt(abs(y))*dl/(dr+1)",
        "round(y/3)+trunc(dl)-atan(dr)", "y:ya/4", "exp(ln(abs(y)+1))", "2+",
        // Halves to round and values beyond the limit, in doubles.
        "y*.5-ya*.25", "-y*.5", "y*1e3-dl", "y*y"}) {
    simulation::ChainArray cur{};
    simulation::ChainArray prev{};
    for (int i = -1; i <= 65; ++i) {
      cur[i] = (i * 7919) % 20011 * 100 - 1000000;
      prev[i] = cur[i] + (i % 5) * 3000;
    }
    formula::SetFormulaText(text);
    const std::string stored(formula::texts.FormulaText.view());
    // The parse's chain, step by step as the rule computes it.
    simulation::ChainArray p_cur = cur;
    simulation::ChainArray p_prev = prev;
    const numbers::Extended limit = 2147000000;
    for (int step = 0; step < 40; ++step) {
      simulation::ChainArray next = p_cur;
      for (int i = 0; i <= 64; ++i) {
        formula::SetVariable(formula::engine, formula::kCellY, p_cur[i]);
        formula::SetVariable(formula::engine, formula::kCellYa, p_prev[i]);
        formula::SetVariable(formula::engine, formula::kCellK, chain.WaveCoupling1);
        formula::SetVariable(formula::engine, formula::kCellDl,
                             numbers::Sub32(p_cur[i], p_cur[i - 1]));
        formula::SetVariable(formula::engine, formula::kCellDr,
                             numbers::Sub32(p_cur[i + 1], p_cur[i]));
        const numbers::Extended v = formula::EvaluateByParsing(formula::engine, stored).value;
        const std::int32_t clamped = numbers::Round32(std::clamp(v, -limit, limit));
        next[i] =
            numbers::Round32(numbers::Extended(clamped) * numbers::Extended(simulation::Damping));
      }
      p_prev = p_cur;
      p_cur = next;
    }
    *chain.ChainCur = cur;
    *chain.ChainPrev = prev;
    *chain.ChainNew = cur;
    for (int step = 0; step < 40; ++step) simulation::FormulaStepRule(chain);
    for (int i = 0; i <= 64; ++i) {
      ASSERT_EQ((*chain.ChainCur)[i], p_cur[i]) << text << " element " << i;
    }
  }
}

}  // namespace
