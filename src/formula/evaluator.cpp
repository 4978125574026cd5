#include "formula/evaluator.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <new>

#include "formula/parser.h"
#include "machine/dos/dos.h"
#include "numbers/numbers.h"

namespace formula {

namespace {

using platform::Extended;

constexpr std::int32_t kExpLimit = 11356;           // e^11356 is still inside the extended range
constexpr std::int32_t kIntegerLimit = 1000000000;  // ROUND and TRUNC go through 32 bits
// Its square is still inside the range. Read on first use: the decimal
// reading is long in software numbers, and every start paid it.
const Extended& SqrLimit() {
  static const Extended limit = platform::Decimal("1e2466");
  return limit;
}

// Slots are taken with room to align them: the heap promises no alignment
// for an 80-bit value.
constexpr std::uint32_t kSlotRequest = sizeof(VariableSlot) + alignof(VariableSlot) - 1;
constexpr std::int64_t kVariableA = 100000000000;  // "a": 10^11

}  // namespace

void CreateVariable(std::uint16_t column, std::uint16_t row, platform::Extended value) {
  if (column >= kTableColumns || row >= kTableRows) return;
  VariableSlot*& cell = engine.VariableTable[column][row];
  if (cell == nullptr) {
    void* block = platform::GetMem(kSlotRequest);
    if (block == nullptr) return;  // the cell stays empty and reads 0
    void* aligned = block;
    std::size_t space = kSlotRequest;
    std::align(alignof(VariableSlot), sizeof(VariableSlot), aligned, space);
    cell = new (aligned) VariableSlot;
    engine.SlotBlocks[column][row] = block;
  }
  cell->Value = value;
  cell->ErrorFlag = 0;
  cell->IsNumber = 1;
}

bool Power(platform::Extended base, platform::Extended exponent, platform::Extended& result) {
  if (base <= 0) return false;
  const Extended t = platform::Log(base) * exponent;
  if (t < -kExpLimit || t > kExpLimit) return false;
  result = platform::Exp(t);
  return true;
}

bool ApplyFunction(FunctionId function, platform::Extended x, platform::Extended& result) {
  switch (function) {
    case kAbs: result = platform::Fabs(x); return true;
    case kAtan: result = platform::Atan(x); return true;
    case kCos: result = platform::Cos(x); return true;
    case kExp:
      if (x < -kExpLimit || x > kExpLimit) return false;
      result = platform::Exp(x);
      return true;
    case kLn:
      if (!(x > 0)) return false;
      result = platform::Log(x);
      return true;
    case kRound:
      if (x < -kIntegerLimit || x > kIntegerLimit) return false;
      result = platform::Round32(x);  // halves to the even neighbour
      return true;
    case kSin: result = platform::Sin(x); return true;
    case kSqrt:
      if (x < 0) return false;
      result = platform::Sqrt(x);
      return true;
    case kSqr:
      if (x < -SqrLimit() || x > SqrLimit()) return false;
      result = x * x;
      return true;
    case kTrunc:
      if (x < -kIntegerLimit || x > kIntegerLimit) return false;
      result = platform::Round32(platform::Trunc(x));  // toward zero
      return true;
  }
  return false;
}

bool RangeIsMalformed(std::uint16_t column1, std::uint16_t row1, std::uint16_t column2,
                      std::uint16_t row2) {
  if (row1 == row2) return column2 < column1;
  if (column1 == column2) return row2 < row1;
  return true;
}

bool RangeSum(std::uint16_t column1, std::uint16_t row1, std::uint16_t column2, std::uint16_t row2,
              platform::Extended& sum) {
  sum = 0;
  if (RangeIsMalformed(column1, row1, column2, row2)) return false;
  if (row1 == row2) {
    for (int c = column1; c <= column2; ++c) {
      sum += VariableValue(static_cast<std::uint16_t>(c), row1);
    }
  } else {
    for (int r = row1; r <= row2; ++r) {
      sum += VariableValue(column1, static_cast<std::uint16_t>(r));
    }
  }
  return true;
}

namespace {

FormulaStatus ErrorStatus(bool has_reference) {
  return has_reference ? kStatusEvalErrorWithVariables : kStatusEvalError;
}

// Clears the flags and loads the scanner with the text.
void StartEvaluation(std::string_view text) {
  ScanState& scan = engine.scan;
  scan.SyntaxError = false;
  scan.EvalError = false;
  scan.HasReference = false;
  StartScan(text);
}

void Compile(std::string_view text, Program& program) {
  StartEvaluation(text);
  bool overflow = false;
  const bool accepted = RunCompilingParseLoop(program, overflow);
  program.HasReference = engine.scan.HasReference;
  if (!accepted || engine.scan.SyntaxError) {
    program.kind = overflow ? ProgramKind::kStackOverflow : ProgramKind::kSyntaxError;
  } else {
    program.kind = engine.scan.EvalError ? ProgramKind::kEvalError : ProgramKind::kOperations;
  }
}

}  // namespace

Evaluation EvaluateByParsing(std::string_view text) {
  const ScanState& scan = engine.scan;
  StartEvaluation(text);
  const bool accepted = RunParseLoop();
  if (!accepted || scan.SyntaxError) return {0, kStatusSyntaxError};
  if (scan.EvalError) return {0, ErrorStatus(scan.HasReference)};
  return {engine.ParseStack.entries[engine.ParseStack.top - 1].value.number,
          scan.HasReference ? kStatusValueWithVariables : kStatusValue};
}

const Program& CompiledFormula(std::string_view text) {
  const std::string_view counted = text.substr(0, kScanInputMax);
  const auto n = static_cast<int>(counted.size());
  if (n != engine.CompiledLength ||
      counted != std::string_view(engine.CompiledText, static_cast<std::size_t>(n))) {
    Compile(text, engine.program);
    std::copy(counted.begin(), counted.end(), engine.CompiledText);
    engine.CompiledLength = n;
  }
  return engine.program;
}

// The reductions' values as the parse loop computes them; the first
// unusable one decides the outcome (status 5 or 6, value 0), since nothing
// after it could change that: every syntax error is the text's, found when
// it was compiled.
Evaluation Run(const Program& program) {
  switch (program.kind) {
    case ProgramKind::kStackOverflow: ShowStackOverflowMessage(); return {0, kStatusSyntaxError};
    case ProgramKind::kSyntaxError: return {0, kStatusSyntaxError};
    case ProgramKind::kEvalError: return {0, ErrorStatus(program.HasReference)};
    case ProgramKind::kOperations: break;
  }
  const Evaluation unusable{0, ErrorStatus(program.HasReference)};
  // Left uninitialised: zeroing it cost a fifth of a run.
  union Value {
    Value() {}
    Extended v;
  } values[kParseStackSize];
  static_assert(sizeof(Value) == sizeof(Extended));
  int top = 0;  // the number of values
  for (int i = 0; i < program.count; ++i) {
    const Op& op = program.ops[static_cast<std::size_t>(i)];
    Extended v;
    int operands = 2;  // that the result takes the place of
    switch (op.code) {
      case OpCode::kNumber: values[top++].v = op.number; continue;
      case OpCode::kVariable: {
        const VariableSlot* slot = engine.VariableTable[op.cell.column][op.cell.row];
        if (slot == nullptr) {
          values[top++].v = 0;
          continue;
        }
        if (slot->ErrorFlag != 0 || slot->IsNumber == 0 || !platform::IsFinite(slot->Value)) {
          return unusable;
        }
        values[top++].v = slot->Value;
        continue;
      }
      case OpCode::kNegation: values[top - 1].v = -values[top - 1].v; continue;
      case OpCode::kSum: v = values[top - 2].v + values[top - 1].v; break;
      case OpCode::kDifference: v = values[top - 2].v - values[top - 1].v; break;
      case OpCode::kProduct: v = values[top - 2].v * values[top - 1].v; break;
      case OpCode::kQuotient:
        if (values[top - 1].v == 0) return unusable;
        v = values[top - 2].v / values[top - 1].v;
        break;
      case OpCode::kPower:
        if (!Power(values[top - 2].v, values[top - 1].v, v)) return unusable;
        break;
      case OpCode::kRange:
        engine.scan.EvalError = false;  // a slot marked bad sets it
        RangeSum(op.cell.column, op.cell.row, op.last.column, op.last.row, v);
        if (engine.scan.EvalError) return unusable;
        operands = 0;
        break;
      case OpCode::kFunction:
        if (!ApplyFunction(op.function, values[top - 1].v, v)) return unusable;
        operands = 1;
        break;
    }
    if (!platform::IsFinite(v)) return unusable;
    top -= operands;
    values[top++].v = v;
  }
  return {values[0].v, program.HasReference ? kStatusValueWithVariables : kStatusValue};
}

Evaluation Evaluate(std::string_view text) { return Run(CompiledFormula(text)); }

void SeedVariables(const FormulaSeed& seed) {
  CreateVariable(kCellY, seed.y);
  // "yn" keeps element 3's next value of the start for the whole run: the
  // step rule sets only the five quantities of the element it computes.
  CreateVariable(kCellYn, seed.yn);
  CreateVariable(kCellYa, seed.ya);
  CreateVariable(kCellK, seed.k);
  CreateVariable(kCellDl, seed.dl);
  CreateVariable(kCellDr, seed.dr);
  CreateVariable(kCellA, kVariableA);
}

void ResetEvaluatorState() {
  for (int c = 0; c < kTableColumns; ++c) {
    for (int r = 0; r < kTableRows; ++r) {
      VariableSlot*& cell =
          engine.VariableTable[static_cast<std::size_t>(c)][static_cast<std::size_t>(r)];
      void*& block = engine.SlotBlocks[static_cast<std::size_t>(c)][static_cast<std::size_t>(r)];
      if (cell != nullptr) {
        cell->~VariableSlot();
        platform::FreeMem(block, kSlotRequest);
      }
      cell = nullptr;
      block = nullptr;
    }
  }
  engine.CompiledLength = -1;
}

}  // namespace formula
