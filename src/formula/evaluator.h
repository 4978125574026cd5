// Evaluation of the user's formula: the variables it can read, the ten
// functions with their domains, and the outcome of one evaluation (a value
// and a status). Every value is an 80-bit extended real.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "formula/scanner.h"

namespace formula {

// The status of one evaluation.
enum FormulaStatus : std::int16_t {
  kStatusSyntaxError = 0,             // not well formed; value 0
  kStatusValue = 1,                   // computed; no variable used
  kStatusValueWithVariables = 2,      // computed; at least one variable used
  kStatusEvalError = 5,               // well formed, no variable, unusable value; value 0
  kStatusEvalErrorWithVariables = 6,  // the same with variables
};

// Scans, parses and computes the formula text (only its first 79 characters
// count; the text itself is not changed). The value is 0 unless the status
// is 1 or 2; it is always finite. Allocates nothing.
platform::Extended EvaluateFormula(std::string_view text, std::int16_t& status);

// One variable's storage, allocated once from the heap and never freed.
struct VariableSlot {
  std::uint8_t ErrorFlag = 0;  // not 0: the value is bad
  std::uint8_t IsNumber = 1;   // 0: the slot holds no number
  platform::Extended Value = 0;
};

// A cell of the variable table: column 0..2699 (A = 1, ZZ = 702), row 0..1.
struct VariableCell {
  std::uint16_t column = 0;
  std::uint16_t row = 1;
};
inline constexpr VariableCell kCellY{25, 1};    // "y": the element's current value
inline constexpr VariableCell kCellYa{651, 1};  // "ya": its previous value
inline constexpr VariableCell kCellYn{664, 1};  // "yn"
inline constexpr VariableCell kCellK{11, 1};    // "k": the coupling of material 1
inline constexpr VariableCell kCellDl{116, 1};  // "dl": difference to the left neighbour
inline constexpr VariableCell kCellDr{122, 1};  // "dr": difference to the right neighbour
inline constexpr VariableCell kCellA{1, 1};     // "a"

// Each cell is empty (null) or refers to its slot: the evaluator's one
// table, whose slots come from the heap and go back at its reset. It is the
// evaluator's whole state, so it stays free as a struct of one member would.
inline constexpr int kTableColumns = kLastColumn + 1;
inline constexpr int kTableRows = kLastRow + 1;
inline std::array<std::array<VariableSlot*, kTableRows>, kTableColumns> VariableTable{};

// Allocates the cell's slot (or reuses the one it has) and stores the value.
// When the heap cannot give the slot the cell stays empty and reads 0.
void CreateVariable(std::uint16_t column, std::uint16_t row, platform::Extended value);
inline void CreateVariable(VariableCell cell, platform::Extended value) {
  CreateVariable(cell.column, cell.row, value);
}

// Stores the value into the cell's slot; an empty cell (never created, or
// its allocation failed) or a cell outside the table is left alone.
inline void SetVariable(std::uint16_t column, std::uint16_t row, platform::Extended value) {
  if (column >= kTableColumns || row >= kTableRows) return;
  VariableSlot* slot = VariableTable[column][row];
  if (slot == nullptr) return;
  slot->Value = value;
  slot->ErrorFlag = 0;
  slot->IsNumber = 1;
}
inline void SetVariable(VariableCell cell, platform::Extended value) {
  SetVariable(cell.column, cell.row, value);
}

// The value a formula reads: 0 for an empty cell; a slot marked bad sets
// EvalError and still gives its value.
inline platform::Extended VariableValue(std::uint16_t column, std::uint16_t row) {
  if (column >= kTableColumns || row >= kTableRows) return 0;
  const VariableSlot* slot = VariableTable[column][row];
  if (slot == nullptr) return 0;
  if (slot->ErrorFlag != 0 || slot->IsNumber == 0) scan.EvalError = true;
  return slot->Value;
}
inline platform::Extended VariableValue(VariableCell cell) {
  return VariableValue(cell.column, cell.row);
}

// base^exponent as e^(exponent ln base); false for a base <= 0 or an
// exponent of e beyond +-11356, which would leave the extended range.
bool Power(platform::Extended base, platform::Extended exponent, platform::Extended& result);
// The function applied to x; false when x lies outside its domain.
bool ApplyFunction(FunctionId function, platform::Extended x, platform::Extended& result);
// The sum over the cells from the first reference to the second, along a row
// or a column; false when the two do not span one (a syntax error).
bool RangeSum(std::uint16_t column1, std::uint16_t row1, std::uint16_t column2, std::uint16_t row2,
              platform::Extended& sum);

// Empties the table and gives the slots back to the heap.
void ResetEvaluatorState();

}  // namespace formula
