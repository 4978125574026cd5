#include "formula/evaluator.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>

#include "formula/parser.h"
#include "machine/dos/dos.h"
#include "numbers/invariant.h"
#include "numbers/numbers.h"

namespace formula {

namespace {

using numbers::Extended;

constexpr std::int32_t kExpLimit = 11356;           // e^11356 is still inside the extended range
constexpr std::int32_t kIntegerLimit = 1000000000;  // ROUND and TRUNC go through 32 bits
// Its square is still inside the range. Read on first use: the decimal
// reading is long in software numbers, and every start paid it.
const Extended& SqrLimit() {
  static const Extended limit = numbers::Decimal("1e2466");
  return limit;
}

// Slots are taken with room to align them: the heap promises no alignment
// for an 80-bit value.
constexpr std::uint32_t kSlotRequest = sizeof(VariableSlot) + alignof(VariableSlot) - 1;
constexpr std::int64_t kVariableA = 100000000000;  // "a": 10^11

}  // namespace

void CreateVariable(Engine& engine, std::uint16_t column, std::uint16_t row,
                    numbers::Extended value) {
  if (column >= kTableColumns || row >= kTableRows) return;
  VariableSlot*& cell = engine.VariableTable[column][row];
  if (cell == nullptr) {
    void* block = machine::GetMem(kSlotRequest);
    if (block == nullptr) return;  // the cell stays empty and reads 0
    void* aligned = block;
    std::size_t space = kSlotRequest;
    std::align(alignof(VariableSlot), sizeof(VariableSlot), aligned, space);
    cell = new (aligned) VariableSlot;
    engine.SlotBlocks[column][row] = block;
  }
  cell->Store(value);
}

bool Power(numbers::Extended base, numbers::Extended exponent, numbers::Extended& result) {
  if (base <= 0) return false;
  const Extended t = numbers::Log(base) * exponent;
  if (t < -kExpLimit || t > kExpLimit) return false;
  result = numbers::Exp(t);
  return true;
}

bool ApplyFunction(FunctionId function, numbers::Extended x, numbers::Extended& result) {
  switch (function) {
    case kAbs: result = numbers::Fabs(x); return true;
    case kAtan: result = numbers::Atan(x); return true;
    case kCos: result = numbers::Cos(x); return true;
    case kExp:
      if (x < -kExpLimit || x > kExpLimit) return false;
      result = numbers::Exp(x);
      return true;
    case kLn:
      if (!(x > 0)) return false;
      result = numbers::Log(x);
      return true;
    case kRound:
      if (x < -kIntegerLimit || x > kIntegerLimit) return false;
      result = numbers::Round32(x);  // halves to the even neighbour
      return true;
    case kSin: result = numbers::Sin(x); return true;
    case kSqrt:
      if (x < 0) return false;
      result = numbers::Sqrt(x);
      return true;
    case kSqr:
      if (x < -SqrLimit() || x > SqrLimit()) return false;
      result = x * x;
      return true;
    case kTrunc:
      if (x < -kIntegerLimit || x > kIntegerLimit) return false;
      result = numbers::Round32(numbers::Trunc(x));  // toward zero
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

bool RangeSum(Engine& engine, std::uint16_t column1, std::uint16_t row1, std::uint16_t column2,
              std::uint16_t row2, numbers::Extended& sum) {
  sum = 0;
  if (RangeIsMalformed(column1, row1, column2, row2)) return false;
  if (row1 == row2) {
    for (int c = column1; c <= column2; ++c) {
      sum += VariableValue(engine, static_cast<std::uint16_t>(c), row1);
    }
  } else {
    for (int r = row1; r <= row2; ++r) {
      sum += VariableValue(engine, column1, static_cast<std::uint16_t>(r));
    }
  }
  return true;
}

namespace {

FormulaStatus ErrorStatus(bool has_reference) {
  return has_reference ? kStatusEvalErrorWithVariables : kStatusEvalError;
}

// Clears the flags and loads the scanner with the text.
void StartEvaluation(ScanState& scan, std::string_view text) {
  scan.SyntaxError = false;
  scan.EvalError = false;
  scan.HasReference = false;
  StartScan(scan, text);
}

using Kind = OperandKind;

// Never a result: a NaN tells the nodes above that the value is unusable.
const Extended kPoison = Extended::FromBits(0x7FFF, 0xC000000000000000ull);

// An empty cell reads 0; a slot marked bad makes the value unusable, and so
// does one whose value is not finite, since it passes on as it is.
[[gnu::always_inline]] inline Extended SlotValue(VariableSlot* const* cell) {
  const VariableSlot* slot = *cell;
  if (slot == nullptr) return 0;
  if (slot->ErrorFlag != 0 || slot->IsNumber == 0) return kPoison;
  return slot->Number();
}

[[gnu::always_inline]] inline Extended LeafValue(Kind kind, const Operand& operand) {
  return kind == Kind::kNumber ? operand.number : SlotValue(operand.cell);
}

[[gnu::always_inline]] inline Extended Arithmetic(OpCode code, Extended l, Extended r) {
  switch (code) {
    case OpCode::kSum: return l + r;
    case OpCode::kDifference: return l - r;
    default: return l * r;
  }
}

// An inline node of numbers and variables, or of those and such nodes.
[[gnu::always_inline]] inline Extended InlineLeaves(const Node& node) {
  return Arithmetic(node.code, LeafValue(node.left_kind, node.left),
                    LeafValue(node.right_kind, node.right));
}
[[gnu::always_inline]] inline Extended InlineOperand(Kind kind, const Operand& operand) {
  return kind == Kind::kInline ? InlineLeaves(*operand.node) : LeafValue(kind, operand);
}
[[gnu::always_inline]] inline Extended InlineValue(const Node& node) {
  return Arithmetic(node.code, InlineOperand(node.left_kind, node.left),
                    InlineOperand(node.right_kind, node.right));
}

template <Kind K>
[[gnu::always_inline]] inline Extended OperandValue(const Operand& operand) {
  if constexpr (K == Kind::kNode) {
    return operand.node->compute(*operand.node);
  } else if constexpr (K == Kind::kInline) {
    return InlineValue(*operand.node);
  } else if constexpr (K == Kind::kNumber) {
    return operand.number;
  } else {
    return SlotValue(operand.cell);
  }
}

// A non-finite operand of + - * and of the dividend gives a non-finite
// result, which the root finds. A quotient by an infinity would be finite,
// and the functions and the power may map one to a number: those check.
template <OpCode C, Kind L, Kind R>
Extended Binary(const Node& node) {
  const Extended l = OperandValue<L>(node.left);
  const Extended r = OperandValue<R>(node.right);
  if constexpr (C == OpCode::kSum) {
    return l + r;
  } else if constexpr (C == OpCode::kDifference) {
    return l - r;
  } else if constexpr (C == OpCode::kProduct) {
    return l * r;
  } else if constexpr (C == OpCode::kQuotient) {
    if (!numbers::IsFinite(r) || r == 0) return kPoison;
    return l / r;
  } else {
    static_assert(C == OpCode::kPower);
    Extended v;
    if (!numbers::IsFinite(l) || !numbers::IsFinite(r) || !Power(l, r, v)) return kPoison;
    return v;
  }
}

template <Kind K>
Extended Negation(const Node& node) {
  return -OperandValue<K>(node.right);
}

template <Kind K>
Extended Function(const Node& node) {
  const Extended x = OperandValue<K>(node.right);
  Extended v;
  if (!numbers::IsFinite(x) || !ApplyFunction(node.function, x, v)) return kPoison;
  return v;
}

// A formula that is one number or one variable.
template <Kind K>
Extended Leaf(const Node& node) {
  return OperandValue<K>(node.right);
}

Extended Range(const Node& node) {
  Engine& engine = *node.engine;
  engine.scan.EvalError = false;  // a slot marked bad sets it
  Extended sum;
  RangeSum(engine, node.first.column, node.first.row, node.last.column, node.last.row, sum);
  return engine.scan.EvalError ? kPoison : sum;
}

// The function of the template by the kind of an operand.
template <template <Kind> class Of>
NodeFunction ByKind(Kind k) {
  switch (k) {
    case Kind::kNode: return Of<Kind::kNode>::value;
    case Kind::kNumber: return Of<Kind::kNumber>::value;
    case Kind::kVariable: return Of<Kind::kVariable>::value;
    case Kind::kInline: return Of<Kind::kInline>::value;
  }
  return nullptr;
}

template <OpCode C, Kind L>
struct BinaryOf {
  template <Kind R>
  struct Right {
    static constexpr NodeFunction value = &Binary<C, L, R>;
  };
};
template <OpCode C>
NodeFunction BinaryFunction(Kind l, Kind r) {
  switch (l) {
    case Kind::kNode: return ByKind<BinaryOf<C, Kind::kNode>::template Right>(r);
    case Kind::kNumber: return ByKind<BinaryOf<C, Kind::kNumber>::template Right>(r);
    case Kind::kVariable: return ByKind<BinaryOf<C, Kind::kVariable>::template Right>(r);
    case Kind::kInline: return ByKind<BinaryOf<C, Kind::kInline>::template Right>(r);
  }
  return nullptr;
}

NodeFunction BinaryFunction(OpCode code, Kind l, Kind r) {
  switch (code) {
    case OpCode::kSum: return BinaryFunction<OpCode::kSum>(l, r);
    case OpCode::kDifference: return BinaryFunction<OpCode::kDifference>(l, r);
    case OpCode::kProduct: return BinaryFunction<OpCode::kProduct>(l, r);
    case OpCode::kQuotient: return BinaryFunction<OpCode::kQuotient>(l, r);
    case OpCode::kPower: return BinaryFunction<OpCode::kPower>(l, r);
    default: return nullptr;
  }
}

template <Kind K>
struct NegationOf {
  static constexpr NodeFunction value = &Negation<K>;
};
template <Kind K>
struct FunctionOf {
  static constexpr NodeFunction value = &Function<K>;
};
template <Kind K>
struct LeafOf {
  static constexpr NodeFunction value = &Leaf<K>;
};

bool IsLeaf(Kind k) { return k == Kind::kNumber || k == Kind::kVariable; }

// The postfix operations as a tree over the engine's cells, its root in
// `root`.
void Link(Engine& engine, Program& program) {
  struct Entry {
    Kind kind;
    Operand operand;
  };
  Entry stack[kMaxOps];
  int top = 0;
  int nodes = 0;
  const auto new_node = [&](OpCode code) -> Node& {
    Node& node = program.nodes[static_cast<std::size_t>(nodes++)];
    node = Node{};
    node.code = code;
    return node;
  };
  // A node's parent calls it or, for a small one, computes it in place.
  const auto push_node = [&](const Node& node) {
    stack[top++] = {node.inline_in_parent ? Kind::kInline : Kind::kNode,
                    Operand{&node, nullptr, 0}};
  };
  const auto pop = [&]() -> Entry { return stack[--top]; };
  for (int i = 0; i < program.count; ++i) {
    const Op& op = program.ops[static_cast<std::size_t>(i)];
    switch (op.code) {
      case OpCode::kNumber:
        stack[top++] = {Kind::kNumber, Operand{nullptr, nullptr, op.number}};
        break;
      case OpCode::kVariable:
        stack[top++] = {Kind::kVariable,
                        Operand{nullptr, &engine.VariableTable[op.cell.column][op.cell.row], 0}};
        break;
      case OpCode::kSum:
      case OpCode::kDifference:
      case OpCode::kProduct:
      case OpCode::kQuotient:
      case OpCode::kPower: {
        const Entry r = pop();
        const Entry l = pop();
        Node& node = new_node(op.code);
        node.compute = BinaryFunction(op.code, l.kind, r.kind);
        node.left = l.operand;
        node.left_kind = l.kind;
        node.right = r.operand;
        node.right_kind = r.kind;
        // Two levels at most, so that the code computing it stays small.
        const auto small = [](const Entry& e) {
          return IsLeaf(e.kind) || (e.kind == Kind::kInline && IsLeaf(e.operand.node->left_kind) &&
                                    IsLeaf(e.operand.node->right_kind));
        };
        node.inline_in_parent = (op.code == OpCode::kSum || op.code == OpCode::kDifference ||
                                 op.code == OpCode::kProduct) &&
                                small(l) && small(r);
        push_node(node);
        break;
      }
      case OpCode::kNegation:
      case OpCode::kFunction: {
        const Entry x = pop();
        Node& node = new_node(op.code);
        node.compute =
            op.code == OpCode::kNegation ? ByKind<NegationOf>(x.kind) : ByKind<FunctionOf>(x.kind);
        node.function = op.function;
        node.right = x.operand;
        node.right_kind = x.kind;
        push_node(node);
        break;
      }
      case OpCode::kRange: {
        Node& node = new_node(op.code);
        node.compute = &Range;
        node.engine = &engine;
        node.first = op.cell;
        node.last = op.last;
        push_node(node);
        break;
      }
    }
  }
  numbers::Assert(top == 1, "a formula's operations leave one value");
  if (stack[0].kind == Kind::kNode || stack[0].kind == Kind::kInline) {
    program.root = stack[0].operand.node;
  } else {
    Node& node = new_node(OpCode::kNumber);
    node.compute = ByKind<LeafOf>(stack[0].kind);
    node.right = stack[0].operand;
    node.right_kind = stack[0].kind;
    program.root = &node;
  }
}

#if defined(KAVENT_FORMULA_IN_DOUBLES)
// The doubles' program where it has only numbers that are doubles,
// variables, + - * and negation; the numbers and variables are read by the
// operations that take them.
void LinkInDoubles(Engine& engine, Program& program) {
  program.InDoubles = false;
  DoubleOperand pending[kMaxOps];
  int top = 0;
  int count = 0;
  for (int i = 0; i < program.count; ++i) {
    const Op& op = program.ops[static_cast<std::size_t>(i)];
    switch (op.code) {
      case OpCode::kNumber: {
        DoubleOperand& leaf = pending[top++] = {DoubleSource::kNumber, 0, nullptr};
        if (!ExactDouble(op.number, leaf.number)) return;
        break;
      }
      case OpCode::kVariable:
        pending[top++] = {DoubleSource::kVariable, 0,
                          &engine.VariableTable[op.cell.column][op.cell.row]};
        break;
      case OpCode::kSum:
      case OpCode::kDifference:
      case OpCode::kProduct: {
        DoubleOp& d = program.double_ops[static_cast<std::size_t>(count++)];
        d.code = op.code;
        d.right = pending[--top];
        d.left = pending[--top];
        pending[top++] = DoubleOperand{};
        break;
      }
      case OpCode::kNegation: {
        DoubleOp& d = program.double_ops[static_cast<std::size_t>(count++)];
        d.code = op.code;
        d.left = DoubleOperand{};
        d.right = pending[--top];
        pending[top++] = DoubleOperand{};
        break;
      }
      default: return;
    }
  }
  if (pending[0].source != DoubleSource::kStack) {
    DoubleOp& d = program.double_ops[static_cast<std::size_t>(count++)];
    d.code = OpCode::kNumber;
    d.right = pending[0];
  }
  program.double_count = count;
  program.InDoubles = true;
}

// The significant bits of a finite double's significand: 0 for a zero.
int SignificantBits(double x) {
  std::uint64_t bits;
  std::memcpy(&bits, &x, 8);
  const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
  const std::uint64_t m =
      (bits & (std::uint64_t{0x7FF} << 52)) != 0 ? fraction | (std::uint64_t{1} << 52) : fraction;
  if (m == 0) return 0;
  return 64 - __builtin_clzll(m) - __builtin_ctzll(m);
}
#endif

void Compile(Engine& engine, std::string_view text, Program& program) {
  StartEvaluation(engine.scan, text);
  bool overflow = false;
  const bool accepted = RunCompilingParseLoop(engine, program, overflow);
  program.HasReference = engine.scan.HasReference;
  program.root = nullptr;
  if (!accepted || engine.scan.SyntaxError) {
    program.kind = overflow ? ProgramKind::kStackOverflow : ProgramKind::kSyntaxError;
  } else if (engine.scan.EvalError) {
    program.kind = ProgramKind::kEvalError;
  } else {
    program.kind = ProgramKind::kOperations;
    Link(engine, program);
  }
#if defined(KAVENT_FORMULA_IN_DOUBLES)
  if (program.kind == ProgramKind::kOperations) {
    LinkInDoubles(engine, program);
  } else {
    program.InDoubles = false;
  }
#endif
}

}  // namespace

#if defined(KAVENT_FORMULA_IN_DOUBLES)
// Exact in doubles is exact in 80 bits, with the same value and the same
// zero's sign. Every value on the stack is finite.
bool RunInDoubles(const Program& program, double& value) {
  double stack[kMaxOps];
  int top = 0;
  // The right operand first: where both are on the stack it is the top.
  const auto read = [&](const DoubleOperand& operand, double& v) {
    switch (operand.source) {
      case DoubleSource::kStack: v = stack[--top]; return true;
      case DoubleSource::kNumber: v = operand.number; return true;
      case DoubleSource::kVariable: break;
    }
    const VariableSlot* slot = *operand.cell;
    if (slot == nullptr) {
      v = 0;
      return true;
    }
    v = slot->DoubleValue;
    return slot->HasDouble && slot->ErrorFlag == 0 && slot->IsNumber != 0;
  };
  for (int i = 0; i < program.double_count; ++i) {
    const DoubleOp& op = program.double_ops[static_cast<std::size_t>(i)];
    double b;
    if (!read(op.right, b)) return false;
    if (op.code == OpCode::kNegation) {
      stack[top++] = -b;
      continue;
    }
    if (op.code == OpCode::kNumber) {
      stack[top++] = b;
      continue;
    }
    double a;
    if (!read(op.left, a)) return false;
    switch (op.code) {
      case OpCode::kSum:
      case OpCode::kDifference: {
        if (op.code == OpCode::kDifference) b = -b;
        // The sum's rounding error, exactly (two-sum); a NaN for an overflow.
        const double s = a + b;
        const double b_part = s - a;
        const double error = (a - (s - b_part)) + (b - b_part);
        if (error != 0) return false;
        stack[top++] = s;
        break;
      }
      default: {
        const double p = a * b;
        // Significands of 53 bits at most together, and a normal product:
        // nothing was rounded away. Above DBL_MIN, since a product just
        // below it may round up to it.
        if (a != 0 && b != 0 &&
            (SignificantBits(a) + SignificantBits(b) > 53 || !(std::fabs(p) > DBL_MIN) ||
             !std::isfinite(p))) {
          return false;
        }
        stack[top++] = p;
        break;
      }
    }
  }
  value = stack[0];
  return true;
}
#endif

Evaluation EvaluateByParsing(Engine& engine, std::string_view text) {
  const ScanState& scan = engine.scan;
  StartEvaluation(engine.scan, text);
  const bool accepted = RunParseLoop(engine);
  if (!accepted || scan.SyntaxError) return {0, kStatusSyntaxError};
  if (scan.EvalError) return {0, ErrorStatus(scan.HasReference)};
  return {engine.ParseStack.entries[engine.ParseStack.top - 1].value.number,
          scan.HasReference ? kStatusValueWithVariables : kStatusValue};
}

const Program& CompiledFormula(Engine& engine, std::string_view text) {
  const std::string_view counted = text.substr(0, kScanInputMax);
  const auto n = static_cast<int>(counted.size());
  if (n != engine.CompiledLength ||
      counted != std::string_view(engine.CompiledText, static_cast<std::size_t>(n))) {
    Compile(engine, text, engine.program);
    std::copy(counted.begin(), counted.end(), engine.CompiledText);
    engine.CompiledLength = n;
  }
  return engine.program;
}

Evaluation RunWithoutOperations(Engine& engine, const Program& program) {
  switch (program.kind) {
    case ProgramKind::kStackOverflow:
      ShowStackOverflowMessage(engine);
      return {0, kStatusSyntaxError};
    case ProgramKind::kSyntaxError: return {0, kStatusSyntaxError};
    case ProgramKind::kEvalError: return {0, ErrorStatus(program.HasReference)};
    case ProgramKind::kOperations: break;
  }
  return Run(engine, program);
}

Evaluation Evaluate(Engine& engine, std::string_view text) {
  return Run(engine, CompiledFormula(engine, text));
}

void SeedVariables(Engine& engine, const FormulaSeed& seed) {
  CreateVariable(engine, kCellY, seed.y);
  // "yn" keeps element 3's next value of the start for the whole run: the
  // step rule sets only the five quantities of the element it computes.
  CreateVariable(engine, kCellYn, seed.yn);
  CreateVariable(engine, kCellYa, seed.ya);
  CreateVariable(engine, kCellK, seed.k);
  CreateVariable(engine, kCellDl, seed.dl);
  CreateVariable(engine, kCellDr, seed.dr);
  CreateVariable(engine, kCellA, kVariableA);
}

void ResetEngine(Engine& engine) {
  for (int c = 0; c < kTableColumns; ++c) {
    for (int r = 0; r < kTableRows; ++r) {
      VariableSlot*& cell =
          engine.VariableTable[static_cast<std::size_t>(c)][static_cast<std::size_t>(r)];
      void*& block = engine.SlotBlocks[static_cast<std::size_t>(c)][static_cast<std::size_t>(r)];
      if (cell != nullptr) {
        cell->~VariableSlot();
        machine::FreeMem(block, kSlotRequest);
      }
      cell = nullptr;
      block = nullptr;
    }
  }
  engine.CompiledLength = -1;
  engine.scan = ScanState{};
  engine.ParseStack = {};
  engine.Overflow = OverflowMessage::kAlways;
}

}  // namespace formula
