/*
 * Checks the formula entry unit through its shared objects: the default text, the variables the
 * evaluator reads, the form's layout and colours, and the JSON dump. formula::entry,
 * formula::texts and formula::engine outlive a single test, so each test depends on a reset. The
 * fixture's TearDown does part of that; the plain TEST cases have no fixture and call
 * ResetFormulaState first. Values are read back by evaluating a name as a formula, which tests the
 * stored cell and the name lookup together.
 */
#include "formula/entry_screen.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "extended_print.h"
#include "formula/evaluator.h"
#include "formula_fixture.h"
#include "machine/dos/dos.h"
#include "screen/colours.h"
#include "simulation/chain_state.h"
#include "simulation/formula_step_rule.h"

namespace {

using formula::entry;

// Status 2 means that the text evaluated and contained a name. The check does not stop the test,
// so the value is returned even after a failure.
numbers::Extended Value(const char* text) {
  const formula::Evaluation e = formula::Evaluate(formula::engine, text);
  EXPECT_EQ(e.status, 2) << text;
  return e.value;
}

class EntryScreenTest : public formula_test::FormulaMachineTest {
 protected:
  void TearDown() override {
    simulation::ResetChainState();
    formula_test::FormulaMachineTest::TearDown();
    // Gives back the default heap after a test that set the heap limit to 0.
    machine::ResetDosState();
  }
};

TEST_F(EntryScreenTest, TheUnitStartSetsTheDefaultFormula) {
  EXPECT_EQ(formula::texts.DefaultFormula.view(), "2*y - ya + k* (dr-dl)         ");
  EXPECT_EQ(formula::texts.FormulaText.view(), formula::texts.DefaultFormula.view());
  EXPECT_EQ(formula::MessageLine, 25);
  // The form's line is FormulaText itself, before and after a reset.
  EXPECT_EQ(entry.FormulaForm.Line, &formula::texts.FormulaText);
  formula::ResetFormulaState();
  EXPECT_EQ(entry.FormulaForm.Line, &formula::texts.FormulaText);
}

TEST_F(EntryScreenTest, TheSevenVariablesStartFromTheSeed) {
  formula::InitFormulaEngine(formula::engine,
                             {.y = 12, .yn = 13, .ya = 11, .k = 0.25f, .dl = 7, .dr = 8});
  EXPECT_EQ(Value("y"), 12);
  EXPECT_EQ(Value("yn"), 13);
  EXPECT_EQ(Value("ya"), 11);
  // 0.25 is exact in binary, so the float that went in equals the decimal; 0.01f would not.
  EXPECT_EQ(Value("k"), numbers::Decimal("0.25"));
  EXPECT_EQ(Value("dl"), 7);
  EXPECT_EQ(Value("dr"), 8);
  EXPECT_EQ(Value("a"), numbers::Decimal("100000000000.0"));
  EXPECT_EQ(Value("b"), 0);  // no other cell holds a variable
}

TEST_F(EntryScreenTest, TheFormTakesItsLayoutAndTheColoursOfStartUp) {
  EXPECT_EQ(entry.FormulaForm.X1, 90);
  EXPECT_EQ(entry.FormulaForm.Y1, 50);
  EXPECT_EQ(entry.FormulaForm.X2, 550);
  EXPECT_EQ(entry.FormulaForm.Y2, 180);
  EXPECT_EQ(entry.FormulaForm.DrawTextColor, 1);
  EXPECT_EQ(entry.FormulaForm.CursorColor, 1);
  EXPECT_EQ(entry.FormulaForm.DrawBackColor, 7);
  EXPECT_EQ(entry.FormulaForm.EditBackColor, 7);
  EXPECT_EQ(entry.FormulaForm.EditTextColor, 4);
  // A later colour set reaches the form when it takes the colours again.
  screen::colours.InvertColours = true;
  screen::SetupColours();
  EXPECT_EQ(screen::colours.FormInkColor, 14);
  // The form holds copies of the colours, so SetupColours alone leaves it unchanged.
  EXPECT_EQ(entry.FormulaForm.DrawTextColor, 1);
  formula::TakeFormColours();
  EXPECT_EQ(entry.FormulaForm.DrawTextColor, 14);
  EXPECT_EQ(entry.FormulaForm.CursorColor, 14);
  EXPECT_EQ(entry.FormulaForm.DrawBackColor, 8);
  EXPECT_EQ(entry.FormulaForm.EditBackColor, 8);
  EXPECT_EQ(entry.FormulaForm.EditTextColor, 11);
  // No ":" among the typeable characters, so no range can be typed.
  EXPECT_FALSE(entry.FormulaForm.TypeableChars.test(':'));
  EXPECT_TRUE(entry.FormulaForm.TypeableChars.test(' '));
  EXPECT_TRUE(entry.FormulaForm.TypeableChars.test('('));
  EXPECT_TRUE(entry.FormulaForm.TypeableChars.test('9'));
  EXPECT_TRUE(entry.FormulaForm.TypeableChars.test('z'));
  EXPECT_FALSE(entry.FormulaForm.TypeableChars.test('{'));
  // The sum fits the blank, the 18 codes from '(' (40) to '9' (57) and the 58 from 'A' (65) to 'z'
  // (122).
  EXPECT_EQ(entry.FormulaForm.TypeableChars.count(), 1u + 18u + 58u);
}

TEST_F(EntryScreenTest, WithoutHeapTheVariablesReadZero) {
  formula::ResetFormulaState();
  // The limit must be set before the variables are created; a slot that already exists would keep
  // its value.
  machine::SetHeapLimit(0);
  formula::InitFormulaUnit();
  formula::InitFormulaEngine(formula::engine, {.y = 12});
  EXPECT_EQ(Value("y"), 0);
  EXPECT_EQ(Value("a"), 0);
  EXPECT_EQ(formula::texts.FormulaText.view(), formula::texts.DefaultFormula.view());
}

TEST(FormulaTextTest, SetFormulaTextPadsAndCuts) {
  formula::ResetFormulaState();
  formula::SetFormulaText("1/0");
  EXPECT_EQ(formula::texts.FormulaText.view(), "1/0" + std::string(27, ' '));
  formula::SetFormulaText(std::string(40, 'y'));
  EXPECT_EQ(formula::texts.FormulaText.view(), std::string(30, 'y'));
}

TEST(FormulaTextTest, TheStateDumpGivesTheFormulaAsJsonText) {
  formula::ResetFormulaState();
  EXPECT_EQ(formula::FormulaStateJson(), "\"FormulaText\": \"2*y - ya + k* (dr-dl)         \"");
  // A quote, a backslash, an umlaut and a control byte of code page 437.
  formula::SetFormulaText(std::string("a\"b\\") + '\x84' + '\0' + '\x1f');
  // The seven characters are padded with 23 blanks to 30. Byte 0x84 becomes the two UTF-8 bytes C3
  // A4, and the NUL does not end the text.
  EXPECT_EQ(formula::FormulaStateJson(),
            "\"FormulaText\": \"a\\\"b\\\\\xc3\xa4\\u0000\\u001f" + std::string(23, ' ') + "\"");
}

}  // namespace
