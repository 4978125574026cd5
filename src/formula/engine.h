// The formula engine's face: one record that owns the scanner's state, the
// parse stack and the variables, the seed the variables start from, and the
// evaluation of a formula text to a value with its status.
#pragma once

#include <array>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>

#include "formula/parser.h"
#include "formula/scanner.h"
#include "numbers/extended.h"

// The software numbers cost several times the hardware's: a formula of
// + - * over numbers and variables runs in doubles first, where every
// operation is exact (the same bits as the 80-bit one), and in 80 bits as
// soon as one is not.
#if !(defined(KAVENT_HARD_EXTENDED) && !defined(KAVENT_SOFT_EXTENDED)) && FLT_EVAL_METHOD == 0
#define KAVENT_FORMULA_IN_DOUBLES 1
#endif

namespace formula {

#if defined(KAVENT_FORMULA_IN_DOUBLES)
// Whether x is a double exactly (finite, normal or zero), and which.
inline bool ExactDouble(const numbers::Extended& x, double& d) {
  const int field = x.SignExponent() & 0x7FFF;
  const std::uint64_t sig = x.Significand();
  const bool negative = (x.SignExponent() & 0x8000) != 0;
  if (field == 0 && sig == 0) {
    d = negative ? -0.0 : 0.0;
    return true;
  }
  const int biased = field - 16383 + 1023;
  if (biased < 1 || biased > 2046 || (sig & 0x7FF) != 0) return false;
  const std::uint64_t bits = (negative ? std::uint64_t{1} << 63 : 0) |
                             (static_cast<std::uint64_t>(biased) << 52) | ((sig << 1) >> 12);
  std::memcpy(&d, &bits, 8);
  return true;
}
#endif

// The status of one evaluation.
enum FormulaStatus : std::int16_t {
  kStatusSyntaxError = 0,             // not well formed; value 0
  kStatusValue = 1,                   // computed; no variable used
  kStatusValueWithVariables = 2,      // computed; at least one variable used
  kStatusEvalError = 5,               // well formed, no variable, unusable value; value 0
  kStatusEvalErrorWithVariables = 6,  // the same with variables
};

// One evaluation's outcome: the value is 0 unless the status is 1 or 2, and
// always finite.
struct Evaluation {
  numbers::Extended value = 0;
  FormulaStatus status = kStatusSyntaxError;
};

// One variable's storage, allocated once from the heap and never freed.
// The value is `Value`, or `DoubleValue` while InDouble: the step rule's
// element values and coupling are doubles exactly, and on x86 an 80-bit
// store costs several times a 64-bit one, five per element. HasDouble
// (software numbers only): `DoubleValue` is a finite double equal to the
// value, which the formula's doubles read.
struct VariableSlot {
  std::uint8_t ErrorFlag = 0;  // not 0: the value is bad
  std::uint8_t IsNumber = 1;   // 0: the slot holds no number
  bool InDouble = false;
  bool HasDouble = false;
  double DoubleValue = 0;
  numbers::Extended Value = 0;

  numbers::Extended Number() const { return InDouble ? numbers::Extended(DoubleValue) : Value; }
  void Store(numbers::Extended value) {
    Value = value;
    InDouble = false;
#if defined(KAVENT_FORMULA_IN_DOUBLES)
    HasDouble = ExactDouble(value, DoubleValue);
#endif
    ErrorFlag = 0;
    IsNumber = 1;
  }
  // An int32_t, a float or a double. With the software numbers the formula
  // mostly runs in doubles: the 80 bits are formed only where it does not.
  template <typename Exact>
  void StoreExact(Exact value) {
#if defined(KAVENT_HARD_EXTENDED) && !defined(KAVENT_SOFT_EXTENDED)
    DoubleValue = value;
    InDouble = true;
    ErrorFlag = 0;
    IsNumber = 1;
#else
    DoubleValue = value;
    InDouble = true;
    HasDouble = std::is_integral_v<Exact> || std::isfinite(DoubleValue);
    ErrorFlag = 0;
    IsNumber = 1;
#endif
  }
};

// A cell of the variable table: column 0..2699 (A = 1, ZZ = 702), row 0..1.
struct VariableCell {
  std::uint16_t column = 0;
  std::uint16_t row = 1;
};
inline constexpr VariableCell kCellY{25, 1};    // "y": the element's current value
inline constexpr VariableCell kCellYa{651, 1};  // "ya": its previous value
inline constexpr VariableCell kCellYn{664, 1};  // "yn": element 3's next value at start-up
inline constexpr VariableCell kCellK{11, 1};    // "k": the coupling of material 1
inline constexpr VariableCell kCellDl{116, 1};  // "dl": difference to the left neighbour
inline constexpr VariableCell kCellDr{122, 1};  // "dr": difference to the right neighbour
inline constexpr VariableCell kCellA{1, 1};     // "a": 10^11

inline constexpr int kTableColumns = kLastColumn + 1;
inline constexpr int kTableRows = kLastRow + 1;
template <typename T>
using CellArray = std::array<std::array<T, kTableRows>, kTableColumns>;

// A formula compiled once: the operations its reductions compute, in their
// order, as a postfix program over a stack of values, or the outcome that
// its text alone decides.
enum class OpCode : std::uint8_t {
  kNumber,      // push `number`
  kVariable,    // push the variable of `cell`
  kSum,         // the two on top: L + R
  kDifference,  // L - R
  kProduct,     // L * R
  kQuotient,    // L / R
  kPower,       // L ^ R
  kNegation,    // - the top
  kRange,       // push the sum over `cell` .. `last`
  kFunction,    // `function` of the top
};
struct Op {
  OpCode code = OpCode::kNumber;
  FunctionId function = kAbs;
  VariableCell cell;
  VariableCell last;
  numbers::Extended number = 0;
};
// The operations linked into a tree whose nodes compute their operands
// themselves: a number or a variable is read in place, and so is a small
// sum, difference or product of those (kInline); only a larger node's
// result is computed by a call. An 80-bit value held across a call goes
// through memory, so the fewer calls the better. An unusable value travels
// up as a NaN (the sums, differences, products and negations pass one on; a
// quotient, a power or a function checks its operands), so that the root
// alone decides the status.
struct Node;
struct Engine;
using NodeFunction = numbers::Extended (*)(const Node&);
enum class OperandKind : std::uint8_t { kNode, kNumber, kVariable, kInline };
struct Operand {
  const Node* node = nullptr;           // kNode, kInline
  VariableSlot* const* cell = nullptr;  // kVariable: its place in the table
  numbers::Extended number = 0;         // kNumber
};
struct Node {
  NodeFunction compute = nullptr;
  Operand left;
  Operand right;  // the only operand of a negation or a function
  OpCode code = OpCode::kSum;
  OperandKind left_kind = OperandKind::kNumber;
  OperandKind right_kind = OperandKind::kNumber;
  // Its parent computes it in place: a sum, difference or product whose
  // operands are numbers, variables or such nodes of numbers and variables.
  bool inline_in_parent = false;
  FunctionId function = kAbs;
  VariableCell first;  // a range's cells
  VariableCell last;
  Engine* engine = nullptr;  // a range's: its sum reads the cells one by one
};
enum class ProgramKind : std::uint8_t {
  kSyntaxError,    // status 0 whatever the variables
  kStackOverflow,  // the same, after the overflow's message
  kEvalError,      // a number the conversion rejects: status 5 or 6
  kOperations,     // the value of `ops`
};
// Every operation comes from a token of its own, so the text's length bounds
// them.
inline constexpr int kMaxOps = kScanInputMax;
// One operation of the program in doubles: + - * or negation (kNumber: the
// formula's one operand) of operands read in place, or the values below
// on the stack.
enum class DoubleSource : std::uint8_t { kStack, kNumber, kVariable };
struct DoubleOperand {
  DoubleSource source = DoubleSource::kStack;
  double number = 0;
  VariableSlot* const* cell = nullptr;  // its place in the table
};
struct DoubleOp {
  OpCode code = OpCode::kNumber;
  DoubleOperand left;
  DoubleOperand right;  // the only operand of a negation
};
// The nodes point into their own program, which is therefore never copied.
struct Program {
  Program() = default;
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;
  ProgramKind kind = ProgramKind::kSyntaxError;
  bool HasReference = false;
  int count = 0;
  std::array<Op, kMaxOps> ops{};
  const Node* root = nullptr;  // for kOperations
  std::array<Node, kMaxOps> nodes{};
  // Whether `double_ops` computes it, as long as every step is exact.
  bool InDoubles = false;
  int double_count = 0;
  std::array<DoubleOp, kMaxOps> double_ops{};
};

// Whether a parse-stack overflow shows its message at every evaluation or,
// during an image, the first time only.
enum class OverflowMessage : std::uint8_t { kAlways, kOnce, kShown };

// One formula engine: every evaluation, compilation and variable works on the
// engine it is handed. The program has one (formula::engine, entry_screen.h);
// a test may build its own, on the heap (it is large), and gives its slots
// back with ResetEngine.
struct Engine {
  Engine() = default;
  Engine(const Engine&) = delete;  // the program points into the table
  Engine& operator=(const Engine&) = delete;
  // The scanner's text and token and the three evaluation flags, set up
  // afresh by every evaluation.
  ScanState scan;
  // The parser's stack, likewise.
  ParseStackRec ParseStack;
  OverflowMessage Overflow = OverflowMessage::kAlways;
  // Each cell is empty (null) or refers to its slot; the slots come from the
  // heap and go back at the reset. What survives from one evaluation to the
  // next.
  CellArray<VariableSlot*> VariableTable{};
  CellArray<void*> SlotBlocks{};  // the heap block under each slot
  // The formula text last compiled (its first 79 characters) and its
  // program; CompiledText's length is -1 before the first.
  char CompiledText[kScanInputMax] = {};
  int CompiledLength = -1;
  Program program;
};

// The quantities of one element of the chain from which the formula's
// variables start: its value now, next and before, the coupling and the
// differences to its left and right neighbours.
struct FormulaSeed {
  std::int32_t y = 0, yn = 0, ya = 0;
  float k = 0;
  std::int32_t dl = 0, dr = 0;
  bool operator==(const FormulaSeed&) const = default;
};
// Creates the seven variables, "a" among them, from the seed: the engine's
// only slots.
void SeedVariables(Engine& engine, const FormulaSeed& seed);

// The value of the formula text with its status (only its first 79
// characters count; the text itself is not changed): the engine's compiled
// program, compiled again only when the text differs from the last one.
// Allocates nothing.
Evaluation Evaluate(Engine& engine, std::string_view text);
// The engine's program of the text, compiled when the text differs from the
// last one (scanned and parsed once; a stack overflow shows its message when
// it is run).
const Program& CompiledFormula(Engine& engine, std::string_view text);
// The program on the engine's variables as they are now; a stack overflow's
// message is shown here, at every run, as the parser shows it. Inline, so
// that the value reaches the caller in a register.
Evaluation RunWithoutOperations(Engine& engine, const Program& program);
// An unusable value anywhere in the tree gives status 5 or 6 with value 0,
// whichever it was, since nothing after it could change that: every syntax
// error is the text's, found when it was compiled. The program is the
// engine's: its nodes read the engine's cells.
// True with the program's value in doubles when every step of it was exact
// there; false (an inexact or unusable step) leaves it to the 80 bits.
bool RunInDoubles(const Program& program, double& value);
inline Evaluation RunIn80Bits(const Program& program);
inline Evaluation Run(Engine& engine, const Program& program) {
  if (program.kind != ProgramKind::kOperations) return RunWithoutOperations(engine, program);
#if defined(KAVENT_FORMULA_IN_DOUBLES)
  if (double d; program.InDoubles && RunInDoubles(program, d)) {
    return {numbers::Extended(d), program.HasReference ? kStatusValueWithVariables : kStatusValue};
  }
#endif
  return RunIn80Bits(program);
}
// Run's 80-bit path, for a program of operations.
inline Evaluation RunIn80Bits(const Program& program) {
  const numbers::Extended v = program.root->compute(*program.root);
  if (!numbers::IsFinite(v)) {
    return {0, program.HasReference ? kStatusEvalErrorWithVariables : kStatusEvalError};
  }
  return {v, program.HasReference ? kStatusValueWithVariables : kStatusValue};
}
// The same outcome by scanning and parsing the text, computing during the
// reductions: what the program must give, bit for bit.
Evaluation EvaluateByParsing(Engine& engine, std::string_view text);

// Allocates the cell's slot (or reuses the one it has) and stores the value.
// When the heap cannot give the slot the cell stays empty and reads 0.
void CreateVariable(Engine& engine, std::uint16_t column, std::uint16_t row,
                    numbers::Extended value);
inline void CreateVariable(Engine& engine, VariableCell cell, numbers::Extended value) {
  CreateVariable(engine, cell.column, cell.row, value);
}

// Stores the value into the cell's slot; an empty cell (never created, or
// its allocation failed) or a cell outside the table is left alone.
inline VariableSlot* SlotToSet(Engine& engine, std::uint16_t column, std::uint16_t row) {
  if (column >= kTableColumns || row >= kTableRows) return nullptr;
  return engine.VariableTable[column][row];
}
inline void SetVariable(Engine& engine, std::uint16_t column, std::uint16_t row,
                        numbers::Extended value) {
  if (VariableSlot* slot = SlotToSet(engine, column, row)) slot->Store(value);
}
inline void SetVariable(Engine& engine, VariableCell cell, numbers::Extended value) {
  SetVariable(engine, cell.column, cell.row, value);
}
// The same for the values a double holds exactly.
inline void SetVariable(Engine& engine, VariableCell cell, std::int32_t value) {
  if (VariableSlot* slot = SlotToSet(engine, cell.column, cell.row)) slot->StoreExact(value);
}
inline void SetVariable(Engine& engine, VariableCell cell, float value) {
  if (VariableSlot* slot = SlotToSet(engine, cell.column, cell.row)) slot->StoreExact(value);
}
inline void SetVariable(Engine& engine, VariableCell cell, double value) {
  if (VariableSlot* slot = SlotToSet(engine, cell.column, cell.row)) slot->StoreExact(value);
}

// The value a formula reads: 0 for an empty cell; a slot marked bad sets
// the engine's EvalError and still gives its value.
inline numbers::Extended VariableValue(Engine& engine, std::uint16_t column, std::uint16_t row) {
  if (column >= kTableColumns || row >= kTableRows) return 0;
  const VariableSlot* slot = engine.VariableTable[column][row];
  if (slot == nullptr) return 0;
  if (slot->ErrorFlag != 0 || slot->IsNumber == 0) engine.scan.EvalError = true;
  return slot->Number();
}
inline numbers::Extended VariableValue(Engine& engine, VariableCell cell) {
  return VariableValue(engine, cell.column, cell.row);
}

// The engine as a start leaves it: the variable table emptied and its slots
// given back to the heap, no program compiled, the scan and the stack fresh,
// an overflow's message shown at every evaluation.
void ResetEngine(Engine& engine);

}  // namespace formula
