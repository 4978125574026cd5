/*
 * Checks the evaluator by status and value, and below it the scanner, the variable cells and the
 * parser's stack limit. Most formulas stand in tables of Case rows that run through one
 * parameterised test; behaviour that needs several steps has its own test. All of them share
 * formula::engine, so CreateTestVariables has to run before a formula that expects the seven
 * values. The engine also keeps the scan flags of the last evaluation, which some tests read
 * afterwards.
 */
#include "formula/evaluator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "extended_print.h"
#include "formula/entry_screen.h"
#include "formula/parser.h"
#include "formula/scanner.h"
#include "formula_fixture.h"
#include "machine/dos/dos.h"
#include "machine/dos/text.h"
#include "param_names.h"

namespace {

using numbers::Decimal;

// The value, and the status through `status`.
numbers::Extended EvaluateFormula(std::string_view text, std::int16_t& status) {
  const formula::Evaluation e = formula::Evaluate(formula::engine, text);
  status = e.status;
  return e.value;
}

// The seven variables with the values of an element in motion.
void CreateTestVariables() {
  // The table is emptied and the heap set to its default size before the first CreateVariable,
  // because a cell gets no slot when the heap has no room.
  formula::ResetFormulaState();
  machine::ResetDosState();  // a heap of the default size
  formula::CreateVariable(formula::engine, formula::kCellY, 10);
  formula::CreateVariable(formula::engine, formula::kCellYn, 7);
  formula::CreateVariable(formula::engine, formula::kCellYa, 8);
  formula::CreateVariable(formula::engine, formula::kCellK, 0.01f);
  formula::CreateVariable(formula::engine, formula::kCellDl, 1);
  formula::CreateVariable(formula::engine, formula::kCellDr, -2);
  formula::CreateVariable(formula::engine, formula::kCellA, Decimal("100000000000.0"));
}

struct Case {
  const char* text;
  // 0 is a syntax error, 1 a result without names and 2 a result with at least one name. 5 and 6
  // are evaluation errors, without and with a name. The rows with 0, 5 or 6 expect the value 0,
  // not a partial result.
  std::int16_t status;
  numbers::Extended value;
  numbers::Extended tolerance = 0;  // 0: exactly
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Case;
// without it a failure would print the raw bytes of the row.
void PrintTo(const Case& c, std::ostream* os) { *os << '"' << c.text << '"'; }
// GoogleTest wants test names that are unique within an instantiation and made of letters, digits
// and underscores, so a text such as "2+3*4" cannot serve as it is.
std::string ByText(const ::testing::TestParamInfo<Case>& info) {
  return test_names::ParamName(info.param.text);
}

class FormulaTableTest : public ::testing::TestWithParam<Case> {
 protected:
  // Runs for each row, so no row sees variables that another one changed.
  void SetUp() override { CreateTestVariables(); }
  void TearDown() override { formula::ResetFormulaState(); }
};

TEST_P(FormulaTableTest, GivesStatusAndValue) {
  const Case& c = GetParam();
  std::int16_t status = -1;
  const numbers::Extended value = EvaluateFormula(c.text, status);
  EXPECT_EQ(status, c.status);
  if (c.tolerance == 0) {
    EXPECT_EQ(value, c.value) << static_cast<double>(value);
  } else {
    // EXPECT_NEAR takes doubles. A result such as 1e4932 is far beyond their range, so rows with
    // such values must leave the tolerance at 0 and be compared exactly.
    EXPECT_NEAR(static_cast<double>(value), static_cast<double>(c.value),
                static_cast<double>(c.tolerance));
  }
}

const numbers::Extended kFine = Decimal("1e-15");
const numbers::Extended kPi = numbers::Pi();

// Minus and division group from the left: 10-4-3 is 3, not 9. Powers group from the right: 2^3^2
// is 2^9 = 512, not 8^2 = 64. Powers carry a tolerance even where the result is a whole number.
// One sign may follow an operator, as in 2--3.
INSTANTIATE_TEST_SUITE_P(
    Precedence, FormulaTableTest,
    ::testing::Values(Case{"2+3*4", 1, 14}, Case{"(2+3)*4", 1, 20}, Case{"10-4-3", 1, 3},
                      Case{"8/4/2", 1, 1}, Case{"2*3^2", 1, 18, Decimal("1e-12")},
                      Case{"2^3^2", 1, 512, Decimal("1e-12")},
                      Case{"2^-2", 1, Decimal("0.25"), kFine},
                      Case{"2^0.5", 1, numbers::Sqrt(numbers::Extended(2)), kFine},
                      Case{"-(2^2)", 1, -4, Decimal("1e-15")}, Case{"2*-3", 1, -6},
                      Case{"2--3", 1, 5}, Case{"-(-2)", 1, 2}, Case{"-3*2", 1, -6},
                      Case{" 2 +  3 ", 1, 5}),
    ByText);

// A second sign needs parentheses: --2 fails where -(-2) passes, and a leading plus is refused.
// ABSX(1) scans as the function ABS followed by the name X, so the parenthesis that a function
// needs is missing. 1/0 2 gives 0 and not 5, because a syntax error outranks the division error
// found before it.
INSTANTIATE_TEST_SUITE_P(
    SyntaxErrors, FormulaTableTest,
    ::testing::Values(Case{"--2", 0, 0}, Case{"2 3", 0, 0}, Case{"2y", 0, 0}, Case{"SIN 1", 0, 0},
                      Case{"()", 0, 0}, Case{"(1", 0, 0}, Case{"1)", 0, 0}, Case{"+1", 0, 0},
                      Case{"2+", 0, 0}, Case{"", 0, 0}, Case{"      ", 0, 0}, Case{"1,5", 0, 0},
                      Case{".", 0, 0}, Case{"1.2.3", 0, 0},
                      Case{"2\t+3", 0, 0},                  // only the space is a blank
                      Case{"y#", 0, 0}, Case{"d l", 0, 0},  // a blank splits a name
                      Case{"1 2", 0, 0},                    // and a number
                      Case{"ABSX(1)", 0, 0}, Case{"SQRT4", 0, 0}, Case{"SIN(1)(2)", 0, 0},
                      Case{"LN(0)+", 0, 0},  // the syntax error decides, after an evaluation error
                      Case{"1/0 2", 0, 0}),
    ByText);

// 1E0002 uses up the four exponent digits and gives 10^2 = 100. 1E12345 reads as 1E1234 followed
// by 5, two numbers in a row, hence the syntax error. 1E4933 is a complete number that is too
// large, hence 5.
INSTANTIATE_TEST_SUITE_P(
    Numbers, FormulaTableTest,
    ::testing::Values(
        Case{".5", 1, Decimal("0.5")}, Case{".5+1", 1, Decimal("1.5")}, Case{"5.", 1, 5},
        Case{"0.1", 1, Decimal("0.1")}, Case{"1E3", 1, 1000}, Case{"1e-3", 1, Decimal("0.001")},
        Case{"1.5E+2", 1, 150}, Case{"1E0002", 1, 100},
        Case{"123456789012345678901234567890", 1, Decimal("123456789012345678901234567890.0")},
        Case{"0.000000000000000000000000000000123", 1, Decimal("1.23e-31")},
        Case{"1E4932", 1, Decimal("1e4932")}, Case{"1E", 5, 0},  // an exponent without digits
        Case{"1E+", 5, 0}, Case{"1E4933", 5, 0},                 // beyond the extended range
        Case{"1E12345", 0, 0}),
    ByText);  // the exponent takes 4 digits, then the Number 5

// A valid name whose cell is empty, such as b, reads 0 and still gives status 2. The full formula
// is 2*10 - 8 + 0.01*(-2-1) = 11.97. Its tolerance is needed because k is stored from 0.01f, which
// is about 2.2e-10 below 0.01; times 3 that is about 7e-10, just under 1e-9.
INSTANTIATE_TEST_SUITE_P(
    Names, FormulaTableTest,
    ::testing::Values(Case{"y", 2, 10}, Case{"Y1", 2, 10}, Case{"ya", 2, 8}, Case{"YN", 2, 7},
                      Case{"a", 2, Decimal("100000000000.0")}, Case{"b", 2, 0}, Case{"y0", 2, 0},
                      Case{"zz1", 2, 0}, Case{"Y2", 0, 0},
                      Case{"Y12", 0, 0},  // Y1 followed by the Number 2
                      Case{"YNE", 0, 0},  // YN followed by E
                      Case{"2*y - ya + k* (dr-dl)", 2, Decimal("11.97"), Decimal("1e-9")},
                      Case{"2*Y-YA+K*(DR-DL)", 2, Decimal("11.97"), Decimal("1e-9")}),
    ByText);

// A range is the sum of its cells, with empty ones counting 0. dl:dr is 1 + (-2) = -1, and y:ya is
// 10 + 1 - 2 + 8 = 17, without yn in column 664. The sign in -dl:dr applies to the whole sum and
// gives 1; applied to dl alone it would give -3. Both ends must be names, and neither column nor
// row may descend.
INSTANTIATE_TEST_SUITE_P(
    Ranges, FormulaTableTest,
    ::testing::Values(Case{"dl:dr", 2, -1},
                      Case{"y:ya", 2,
                           17},  // y, dl, dr and ya lie in row 1 between columns 25 and 651
                      Case{"y0:y", 2, 10}, Case{"a0:a1+1", 2, Decimal("100000000001.0")},
                      Case{"-dl:dr", 2, 1}, Case{"dr:dl", 0, 0},  // descending
                      Case{"y1:y0", 0, 0}, Case{"dl:y0", 0, 0},   // neither a row nor a column
                      Case{"dl:2", 0, 0}),
    ByText);

// ROUND takes halves to the even neighbour, so 2.5 gives 2 and 3.5 gives 4; TRUNC cuts towards
// zero. The limit of 1E9 applies to the argument, not the result: 1000000000.5 would round to
// 1000000000 and is still refused. SQR likewise refuses 1.0001E2466 by its argument, although the
// square, about 1.0002e4932, would fit an 80-bit value. SQRT(y-1) gives status 2 because a name
// inside an argument counts.
INSTANTIATE_TEST_SUITE_P(
    Functions, FormulaTableTest,
    ::testing::Values(
        Case{"ABS(-3)", 1, 3}, Case{"ATAN(1)", 1, kPi / 4, kFine}, Case{"COS(0)", 1, 1},
        Case{"SIN(0)", 1, 0}, Case{"sin(1)^2+cos(1)^2", 1, 1, kFine}, Case{"EXP(0)", 1, 1},
        Case{"EXP(11356)", 1, numbers::Exp(numbers::Extended(11356))},
        Case{"EXP(-11356)", 1, numbers::Exp(numbers::Extended(-11356))}, Case{"EXP(11357)", 5, 0},
        Case{"EXP(-11357)", 5, 0}, Case{"LN(1)", 1, 0}, Case{"LN(0)", 5, 0}, Case{"LN(-1)", 5, 0},
        Case{"ROUND(2.5)", 1, 2}, Case{"ROUND(3.5)", 1, 4}, Case{"ROUND(-2.5)", 1, -2},
        Case{"ROUND(1E9)", 1, 1000000000}, Case{"ROUND(-1E9)", 1, -1000000000},
        Case{"ROUND(1E10)", 5, 0}, Case{"ROUND(1000000000.5)", 5, 0}, Case{"TRUNC(-2.7)", 1, -2},
        Case{"TRUNC(2.7)", 1, 2}, Case{"TRUNC(1E9)", 1, 1000000000}, Case{"TRUNC(-1E10)", 5, 0},
        Case{"SQRT(4)", 1, 2}, Case{"SQRT(0)", 1, 0}, Case{"SQRT(-1)", 5, 0}, Case{"SQR(4)", 1, 16},
        Case{"SQR(-1E2466)", 1, Decimal("1e2466") * Decimal("1e2466")},
        Case{"SQR(1.0001E2466)", 5, 0}, Case{"SQRT(y-1)", 2, 3}),
    ByText);

// An overflow counts where it happens: 1E4000*1E4000 fails at the first product, although the
// subtraction would cancel it. EXP(11356)-EXP(11356) passes because both operands are still in
// range. LN(0)*y gives 6 and not 5, so the names after an error are still noted.
INSTANTIATE_TEST_SUITE_P(EvaluationErrors, FormulaTableTest,
                         ::testing::Values(Case{"1/0", 5, 0}, Case{"y/0", 6, 0}, Case{"0^2", 5, 0},
                                           Case{"-2^2", 5, 0},  // (-2)^2: the base must be positive
                                           Case{"(-8)^(1/3)", 5, 0}, Case{"10^5000", 5, 0},
                                           Case{"EXP(11356)*EXP(11356)", 5, 0},  // overflow
                                           Case{"1E4000*1E4000-1E4000*1E4000", 5, 0},
                                           Case{"1E4932/1E-10", 5, 0}, Case{"LN(0)*y", 6, 0},
                                           Case{"EXP(11356)-EXP(11356)", 1, 0}),
                         ByText);

TEST(FormulaTextTest, OnlyTheFirst79CharactersCount) {
  CreateTestVariables();
  std::string text = "1";
  // One digit and 39 times "+1" make 1 + 78 = 79 characters with the value 40. If the appended "0"
  // were read, the last term would be 10 and the sum 49; if "+$!" were read, the status would be
  // 0.
  for (int k = 0; k < 39; ++k) text += "+1";
  ASSERT_EQ(text.size(), 79u);
  std::int16_t status = -1;
  EXPECT_EQ(EvaluateFormula(text + "0", status), 40);  // the last term would be 10
  EXPECT_EQ(status, 1);
  EXPECT_EQ(EvaluateFormula(text + "+$!", status), 40);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(EvaluateFormula(std::string_view{}, status), 0);  // no text at all
  EXPECT_EQ(status, 0);
}

TEST(FormulaTextTest, HasReferenceFollowsTheNames) {
  CreateTestVariables();
  std::int16_t status = -1;
  EvaluateFormula("2*y - ya + k* (dr-dl)", status);
  EXPECT_TRUE(formula::engine.scan.HasReference);
  EXPECT_FALSE(formula::engine.scan.SyntaxError);
  // The flag must start afresh with each evaluation, or the name from the formula before would
  // still show here.
  EvaluateFormula("1+1", status);
  EXPECT_FALSE(formula::engine.scan.HasReference);
}

TEST(FormulaTextTest, SeventeenParenthesesFit) {
  CreateTestVariables();
  // One below the limit: 17 parentheses, the start entry and the Expression take 19 of the 20
  // stack entries, which leaves one for the first closing parenthesis.
  const std::string text = std::string(17, '(') + "7" + std::string(17, ')');
  std::int16_t status = -1;
  EXPECT_EQ(EvaluateFormula(text, status), 7);
  EXPECT_EQ(status, 1);
}

TEST(VariableTest, SetVariableRewritesTheValueTheFormulaReads) {
  CreateTestVariables();
  formula::SetVariable(formula::engine, formula::kCellY, -Decimal("3.5"));
  std::int16_t status = -1;
  EXPECT_EQ(EvaluateFormula("y*2", status), -7);
  EXPECT_EQ(formula::VariableValue(formula::engine, 25, 1), -Decimal("3.5"));
  // Cells outside the table are no variables.
  formula::SetVariable(formula::engine, 2700, 1, 5);
  // Row 2 lies past the last row, just as "Y2" is no name; the call must simply return.
  formula::SetVariable(formula::engine, 1, 2, 5);
  EXPECT_EQ(formula::VariableValue(formula::engine, 2700, 1), 0);
}

// An integer, a float or a double is stored as it comes where that is
// quicker; the formula reads the same bits either way, and an 80-bit value
// stored afterwards replaces it.
TEST(VariableTest, EveryStoredTypeReadsAsItsExtendedValue) {
  CreateTestVariables();
  // Compares the bits, because == takes -0 and 0 as equal and would miss a lost sign in the -0.0f
  // case.
  const auto same = [](const numbers::Extended& a, const numbers::Extended& b) {
    return a.SignExponent() == b.SignExponent() && a.Significand() == b.Significand();
  };
  const auto reads = [](const char* text) {
    return formula::Evaluate(formula::engine, text).value;
  };
  for (const std::int32_t v : {0, 1, -1, 2147483647, -2147483647 - 1, 1234567}) {
    formula::SetVariable(formula::engine, formula::kCellDl, v);
    EXPECT_TRUE(
        same(formula::VariableValue(formula::engine, formula::kCellDl), numbers::Extended(v)))
        << v;
    EXPECT_TRUE(same(reads("dl"), numbers::Extended(v))) << v;
    // A range of one cell goes through the summing and must still give the same bits.
    EXPECT_TRUE(same(reads("dl:dl"), numbers::Extended(v))) << v;
  }
  // 1e-40f is subnormal as a float and 3.4e38f is close to its maximum; both are ordinary values
  // in the extended format, as is 5e-324, the smallest double, further down.
  for (const float v : {0.01f, -0.0f, 1e-40f, 3.4e38f}) {
    formula::SetVariable(formula::engine, formula::kCellK, v);
    EXPECT_TRUE(
        same(formula::VariableValue(formula::engine, formula::kCellK), numbers::Extended(v)))
        << v;
    EXPECT_TRUE(same(reads("k"), numbers::Extended(v))) << v;
  }
  for (const double v : {0.1, -1e300, 5e-324}) {
    formula::SetVariable(formula::engine, formula::kCellK, v);
    EXPECT_TRUE(same(reads("k"), numbers::Extended(v))) << v;
  }
  formula::SetVariable(formula::engine, formula::kCellK, 0.5f);
  // The 80-bit value must win over the float stored just before. -0.1 in 80 bits differs from its
  // float and double forms, so a stale or narrowed value would show.
  formula::SetVariable(formula::engine, formula::kCellK, -Decimal("0.1"));
  EXPECT_TRUE(same(reads("k"), -Decimal("0.1")));
  EXPECT_TRUE(same(reads("k*1"), -Decimal("0.1")));
}

TEST(VariableTest, ASlotMarkedBadIsAnEvaluationError) {
  CreateTestVariables();
  // The table is indexed by column, then row. The pointer is set here because CreateTestVariables
  // made the cell; without heap it would be null.
  formula::engine.VariableTable[formula::kCellDl.column][1]->ErrorFlag = 1;
  std::int16_t status = -1;
  EXPECT_EQ(EvaluateFormula("y+dl", status), 0);
  EXPECT_EQ(status, 6);
  // dl is in column 116, between y (25) and ya (651), so the sum meets the bad slot although the
  // text does not name it.
  EXPECT_EQ(EvaluateFormula("y:ya", status), 0);  // the range reads it too
  EXPECT_EQ(status, 6);
  formula::SetVariable(formula::engine, formula::kCellDl, 4);  // storing clears the mark
  EXPECT_EQ(EvaluateFormula("y+dl", status), 14);
  EXPECT_EQ(status, 2);
}

TEST(VariableTest, WithoutHeapTheCellsStayEmptyAndReadZero) {
  formula::ResetFormulaState();
  machine::ResetDosState();
  // Must follow ResetDosState, which would bring back the default heap.
  machine::SetHeapLimit(0);
  formula::CreateVariable(formula::engine, formula::kCellY, 10);
  // Storing into a cell without a slot has to be harmless and must not create one, as the null
  // pointer below shows.
  formula::SetVariable(formula::engine, formula::kCellY, 11);
  EXPECT_EQ(formula::engine.VariableTable[formula::kCellY.column][1], nullptr);
  std::int16_t status = -1;
  EXPECT_EQ(EvaluateFormula("y+1", status), 1);
  EXPECT_EQ(status, 2);
  // This test has no fixture, so it must lift the heap limit itself for the tests that follow.
  machine::ResetDosState();
}

// Column letters count in base 26 from A = 1: dl is 4*26 + 12 = 116 and ya is 25*26 + 1 = 651. A
// name without a digit means row 1. The length tells how much text was used: Y12 uses two
// characters and leaves the "2" for the next token.
TEST(ScannerTest, NamesGiveTheirCells) {
  struct NameCase {
    const char* name;
    std::uint16_t column;
    std::uint16_t row;
    std::size_t length;
  };
  for (const NameCase& c :
       {NameCase{"y", 25, 1, 1}, NameCase{"Y1", 25, 1, 2}, NameCase{"ya", 651, 1, 2},
        NameCase{"dl", 116, 1, 2}, NameCase{"dr", 122, 1, 2}, NameCase{"k", 11, 1, 1},
        NameCase{"yn", 664, 1, 2}, NameCase{"a", 1, 1, 1}, NameCase{"Y0", 25, 0, 2},
        NameCase{"ZZ", 702, 1, 2}, NameCase{"Y12", 25, 1, 2}}) {
    std::uint16_t column = 0;
    std::uint16_t row = 0;
    std::size_t length = 0;
    ASSERT_TRUE(formula::ParseReference(c.name, 0, column, row, length)) << c.name;
    EXPECT_EQ(column, c.column) << c.name;
    EXPECT_EQ(row, c.row) << c.name;
    EXPECT_EQ(length, c.length) << c.name;
  }
  std::uint16_t column = 0;
  std::uint16_t row = 0;
  std::size_t length = 0;
  // A digit beyond the last row makes the whole name invalid; it is not read as Y followed by 2.
  EXPECT_FALSE(formula::ParseReference("Y2", 0, column, row, length));
  EXPECT_FALSE(formula::ParseReference("1Y", 0, column, row, length));
  EXPECT_FALSE(formula::ParseReference("", 0, column, row, length));
  // Ties the two constants together: a last row with more digits needs a larger kRowDigits too.
  EXPECT_EQ(formula::DigitCount(formula::kLastRow), formula::kRowDigits);
  EXPECT_EQ(formula::DigitCount(1), 1);
  EXPECT_EQ(formula::DigitCount(10), 2);
  EXPECT_EQ(formula::DigitCount(2699), 4);
}

TEST(ScannerTest, FunctionNamesArePrefixesTriedInOrder) {
  formula::ResetFormulaState();
  // SQRT has to be tried before SQR, which would otherwise match its first three letters and leave
  // a "t". After "sin" the "x" is read as the name in column 24. The open parentheses do not
  // matter, since no parser runs here.
  formula::StartScan(formula::engine.scan, "sqrt(sqr(sinx");
  EXPECT_EQ(formula::NextToken(formula::engine.scan), formula::kFunction);
  EXPECT_EQ(formula::engine.scan.TokenValue.function, formula::kSqrt);
  EXPECT_EQ(formula::NextToken(formula::engine.scan), formula::kLParen);
  EXPECT_EQ(formula::NextToken(formula::engine.scan), formula::kFunction);
  EXPECT_EQ(formula::engine.scan.TokenValue.function, formula::kSqr);
  EXPECT_EQ(formula::NextToken(formula::engine.scan), formula::kLParen);
  EXPECT_EQ(formula::NextToken(formula::engine.scan), formula::kFunction);
  EXPECT_EQ(formula::engine.scan.TokenValue.function, formula::kSin);
  EXPECT_EQ(formula::NextToken(formula::engine.scan), formula::kReference);
  EXPECT_EQ(formula::engine.scan.TokenValue.column, 24);
  EXPECT_EQ(formula::NextToken(formula::engine.scan), formula::kEndOfText);
  // The end can be asked for again and stays the end.
  EXPECT_EQ(formula::NextToken(formula::engine.scan), formula::kEndOfText);
}

// The stack holds 20 entries: 18 open parentheses, the start entry and the
// Expression fill it, and the first closing parenthesis overflows it.
using StackOverflowTest = formula_test::FormulaMachineTest;

TEST_F(StackOverflowTest, EighteenParenthesesOverflowTheStackWithAMessage) {
  CreateTestVariables();
  const std::string text = std::string(18, '(') + "7" + std::string(18, ')');
  std::int16_t status = -1;
  // Starts at -1 so that the 0 expected below must come from the evaluation.
  numbers::Extended value = -1;
  // The message waits for a key and takes the x; the q is there to show that it takes no more than
  // one.
  formula_test::RunWithKeys("wait 600\nkey x\nkey q\n",
                            [&] { value = EvaluateFormula(text, status); });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(value, 0);
  // One key was taken; the second one is still there.
  ASSERT_TRUE(machine::KeyPressed());
  EXPECT_EQ(machine::ReadKey(), 'q');
  EXPECT_EQ(scripted::SoundLog(), std::vector<std::uint16_t>{1000});
  EXPECT_EQ(scripted::CurrentSoundHz(), 0);
  // The message and the hint stand at the start of line 25 (16-pixel cells):
  // 69 characters, nothing after them.
  const auto ink_in_cells = [&](int first_column, int last_column) {
    int ink = 0;
    for (int y = 24 * 16; y < 25 * 16; ++y) {
      for (int x = (first_column - 1) * 8; x < last_column * 8; ++x) ink += PixelAt(x, y) != 0;
    }
    return ink;
  };
  EXPECT_GT(ink_in_cells(1, 1), 0);    // "S"
  EXPECT_GT(ink_in_cells(69, 69), 0);  // the last "r" of "Weiter"
  EXPECT_EQ(ink_in_cells(70, 80), 0);
}

}  // namespace
