// Evaluation of the user's formula: the ten functions with their domains, the
// power and the range sum. Every value is an 80-bit extended real; the
// variables and the outcome are those of the engine handed in (engine.h).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "formula/engine.h"

namespace formula {

// base^exponent as e^(exponent ln base); false for a base <= 0 or an
// exponent of e beyond +-11356, which would leave the extended range.
bool Power(numbers::Extended base, numbers::Extended exponent, numbers::Extended& result);
// The function applied to x; false when x lies outside its domain.
bool ApplyFunction(FunctionId function, numbers::Extended x, numbers::Extended& result);
// The sum over the engine's cells from the first reference to the second,
// along a row or a column; false when the two do not span one (a syntax
// error).
bool RangeSum(Engine& engine, std::uint16_t column1, std::uint16_t row1, std::uint16_t column2,
              std::uint16_t row2, numbers::Extended& sum);
// True when the two references span neither a row nor a column.
bool RangeIsMalformed(std::uint16_t column1, std::uint16_t row1, std::uint16_t column2,
                      std::uint16_t row2);

}  // namespace formula
