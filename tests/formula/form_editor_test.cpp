#include "formula/form_editor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "backends/scripted/scripted.h"
#include "formula/entry_screen.h"
#include "formula_fixture.h"
#include "golden.h"
#include "machine/graphics/graphics.h"
#include "numbers/invariant.h"

namespace {

using formula::entry;
using formula::texts;

// Key commands one after the other, as a user types them (the keyboard
// buffer holds 15 keys).
std::string Keys(const std::vector<std::string>& names) {
  std::string script;
  for (const std::string& name : names) script += "key " + name + "\nwait 1\n";
  return script;
}
std::string Repeat(const std::string& name, int count) {
  return Keys(std::vector<std::string>(static_cast<std::size_t>(count), name));
}
std::string Type(const std::string& text) {
  std::vector<std::string> names;
  for (const char c : text) names.push_back(c == ' ' ? "space" : std::string(1, c));
  return Keys(names);
}

std::string Padded(const std::string& text) { return text + std::string(30 - text.size(), ' '); }

constexpr std::uint8_t kUntouched = 0xEE;

// The screen position of a cell of the formula form: column 1 is the
// formula's first character, row 1 its line.
int CellX(int column) { return 90 + 85 + 12 * column; }
int CellY(int row) { return 50 + 25 + 15 * row + (row > 1 ? 7 : 0); }

class FormEditorTest : public formula_test::FormulaMachineTest {
 protected:
  // Draws the form, then edits it with the script's keys.
  std::uint8_t DrawAndEdit(const std::string& script) {
    std::uint8_t exit_key = kUntouched;
    formula_test::RunWithKeys(script, [&] {
      formula::DrawForm(entry.FormulaForm);
      formula::EditForm(entry.FormulaForm, exit_key);
    });
    return exit_key;
  }

  // The pixels of colour in the 12 x 14 cell area from (x, y - 3).
  static std::vector<bool> Mask(int x, int y, std::uint8_t colour) {
    std::vector<bool> mask;
    for (int dy = -3; dy < 11; ++dy) {
      for (int dx = 0; dx < 12; ++dx) mask.push_back(PixelAt(x + dx, y + dy) == colour);
    }
    return mask;
  }

  // The mask of one character of the 8 x 8 font drawn dy pixels low, on a
  // free part of the screen.
  static std::vector<bool> Reference(char c, int dy, std::uint8_t colour) {
    constexpr int kX = 580;
    constexpr int kY = 300;
    machine::SetViewPort(0, 0, machine::GetMaxX(), machine::GetMaxY(), true);
    machine::SetFillStyle(machine::kSolidFill, 0);
    machine::Bar(kX, kY - 3, kX + 11, kY + 10);
    machine::SetColor(colour);
    machine::OutTextXY(kX, static_cast<std::int16_t>(kY + dy), std::string_view(&c, 1));
    return Mask(kX, kY, colour);
  }
};

constexpr std::uint8_t kInk = 1;      // FormInkColor
constexpr std::uint8_t kEditInk = 4;  // FormEditInkColor
constexpr std::uint8_t kPaper = 7;    // FormPaperColor

struct EditCase {
  const char* name;
  const char* start;  // the line before editing; nullptr: the default formula
  std::string script;
  const char* line;  // the line afterwards
  std::uint8_t exit_key;
  std::size_t beeps;  // tones of the error beep (two per beep)
};

void PrintTo(const EditCase& c, std::ostream* os) { *os << c.name; }

class EditCaseTest : public FormEditorTest, public ::testing::WithParamInterface<EditCase> {};

TEST_P(EditCaseTest, EditsTheLine) {
  const EditCase& c = GetParam();
  if (c.start != nullptr) formula::SetFormulaText(c.start);
  const std::uint8_t exit_key = DrawAndEdit(c.script);
  EXPECT_EQ(texts.FormulaText.view(), Padded(c.line));
  EXPECT_EQ(exit_key, c.exit_key);
  EXPECT_EQ(scripted::SoundLog().size(), c.beeps);
}

const char* const kFull = "123456789012345678901234567890";

INSTANTIATE_TEST_SUITE_P(
    Keys, EditCaseTest,
    ::testing::Values(
        EditCase{"ReturnKeepsTheFormula", nullptr, Keys({"enter"}), "2*y - ya + k* (dr-dl)",
                 kUntouched, 0},
        EditCase{"TypedCommaIsStoredAsPoint", nullptr, Type("3,5") + Keys({"enter"}),
                 "3.52*y - ya + k* (dr-dl)", kUntouched, 0},
        EditCase{"InsertingIntoAFullLineDropsTheLastCharacter", kFull, Type("x") + Keys({"enter"}),
                 "x12345678901234567890123456789", kUntouched, 0},
        EditCase{"TheLastColumnIsReplacedAndTheCursorStays", kFull,
                 Repeat("right", 35) + Type("ab") + Keys({"enter"}),
                 "12345678901234567890123456789b", kUntouched, 0},
        EditCase{"BackspaceInTheFirstColumnDoesNothing", "abc", Keys({"backspace", "enter"}), "abc",
                 kUntouched, 0},
        EditCase{"BackspaceDeletesLeftOfTheCursor", "abc",
                 Keys({"right", "right", "backspace", "enter"}), "ac", kUntouched, 0},
        EditCase{"DelInTheLastColumnPutsABlankThere", kFull,
                 Repeat("right", 29) + Keys({"del", "enter"}), "12345678901234567890123456789",
                 kUntouched, 0},
        EditCase{"DelPullsTheRestLeft", "abc", Keys({"del", "enter"}), "bc", kUntouched, 0},
        EditCase{"InsInsertsABlankAndTheCursorStays", "abc",
                 Keys({"right", "ins"}) + Type("x") + Keys({"enter"}), "ax bc", kUntouched, 0},
        EditCase{"LeftMovesOneColumnBack", "abc",
                 Keys({"right", "right", "right", "left", "left"}) + Type("x") + Keys({"enter"}),
                 "axbc", kUntouched, 0},
        EditCase{"LeftStopsAtTheFirstColumn", "abc",
                 Keys({"left", "left"}) + Type("x") + Keys({"enter"}), "xabc", kUntouched, 0},
        EditCase{"UpDownHomeAndEndAreIgnored", "abc",
                 Keys({"up", "down", "home", "end", "right"}) + Type("x") + Keys({"enter"}), "axbc",
                 kUntouched, 0},
        EditCase{"F6ToF10InsertTheSpecialCharacter", "y", Keys({"f6", "f10"}) + Keys({"enter"}),
                 "ddy", kUntouched, 0},
        EditCase{"EscRestoresTheLineAndBeeps", nullptr, Type("1+") + Keys({"del", "esc"}),
                 "2*y - ya + k* (dr-dl)", kUntouched, 2},
        EditCase{"KeysThatAreNotTypeableBeep", "abc", Keys({":", "tab", "!"}) + Keys({"enter"}),
                 "abc", kUntouched, 6},
        EditCase{"F1EndsWithItsScanCode", "abc", Type("x") + Keys({"f1"}), "xabc", 59, 0},
        EditCase{"F2EndsWithItsScanCode", "abc", Keys({"f2"}), "abc", 60, 0},
        EditCase{"F3EndsWithItsScanCode", "abc", Keys({"f3"}), "abc", 61, 0},
        EditCase{"F5EndsWithItsScanCode", "abc", Keys({"f5"}), "abc", 63, 0},
        EditCase{"F4IsIgnored", "abc", Keys({"f4", "enter"}), "abc", kUntouched, 0}),
    [](const ::testing::TestParamInfo<EditCase>& info) { return std::string(info.param.name); });

TEST_F(FormEditorTest, TheFormShowsTheSubstitutionsAndTheIndices) {
  formula_test::RunWithKeys("", [] { formula::DrawForm(entry.FormulaForm); });
  const int y = CellY(1);
  // "2*y - ya + k* (dr-dl)": the bullet for "*", "a" of "ya" lowered, "r"
  // and "l" after a delta not lowered.
  EXPECT_EQ(Mask(CellX(2), y, kInk), Reference(static_cast<char>(249), 0, kInk));
  EXPECT_EQ(Mask(CellX(3), y, kInk), Reference('y', 0, kInk));
  EXPECT_EQ(Mask(CellX(8), y, kInk), Reference('a', 3, kInk));
  EXPECT_EQ(Mask(CellX(17), y, kInk), Reference('r', 0, kInk));
  EXPECT_EQ(Mask(CellX(20), y, kInk), Reference('l', 0, kInk));
  // Each "d" is the bold delta: two apexes above the character cell.
  for (const int column : {16, 19}) {
    EXPECT_EQ(PixelAt(CellX(column) + 4, y - 2), kInk) << column;
    EXPECT_EQ(PixelAt(CellX(column) + 5, y - 2), kInk) << column;
    EXPECT_NE(Mask(CellX(column), y, kInk), Reference('d', 0, kInk)) << column;
  }
  // The label "yneu = ": "neu" as an index of the "y".
  EXPECT_EQ(Mask(CellX(-6), y, kInk), Reference('y', 0, kInk));
  EXPECT_EQ(Mask(CellX(-5), y, kInk), Reference('n', 3, kInk));
  EXPECT_EQ(Mask(CellX(-4), y, kInk), Reference('e', 3, kInk));
  EXPECT_EQ(Mask(CellX(-3), y, kInk), Reference('u', 3, kInk));
  EXPECT_EQ(Mask(CellX(-1), y, kInk), Reference('=', 0, kInk));
  // The title in 12-pixel cells from x = 37, y = 10 of the form.
  EXPECT_EQ(Mask(90 + 37, 50 + 10, kInk), Reference('G', 0, kInk));
  EXPECT_EQ(Mask(90 + 37 + 12, 50 + 10, kInk), Reference('e', 0, kInk));
  // The paper fills the form's rectangle, and nothing is drawn outside it.
  EXPECT_EQ(PixelAt(90, 50), kPaper);
  EXPECT_EQ(PixelAt(550, 180), kPaper);
  EXPECT_EQ(PixelAt(89, 50), 0);
  EXPECT_EQ(PixelAt(551, 180), 0);
}

TEST_F(FormEditorTest, TypedCharactersAreRedAndAPointShowsAsComma) {
  DrawAndEdit(Type("3,5") + Keys({"enter"}));
  const int y = CellY(1);
  EXPECT_EQ(Mask(CellX(1), y, kEditInk), Reference('3', 0, kEditInk));
  EXPECT_EQ(Mask(CellX(2), y, kEditInk), Reference(',', 0, kEditInk));
  // The rest of the line moved right and was drawn again in the edit ink.
  EXPECT_EQ(Mask(CellX(5), y, kEditInk), Reference(static_cast<char>(249), 0, kEditInk));
  EXPECT_EQ(Mask(CellX(11), y, kEditInk), Reference('a', 3, kEditInk));
  // Erasing left nothing of the old characters in their old cells.
  EXPECT_EQ(Mask(CellX(3), y, kInk), std::vector<bool>(12 * 14, false));
}

TEST_F(FormEditorTest, EscLeavesTheEditedTextOnTheScreen) {
  DrawAndEdit(Type("7") + Keys({"esc"}));
  EXPECT_EQ(texts.FormulaText.view(), Padded("2*y - ya + k* (dr-dl)"));
  EXPECT_EQ(Mask(CellX(1), CellY(1), kEditInk), Reference('7', 0, kEditInk));
  EXPECT_EQ(scripted::SoundLog(), (std::vector<std::uint16_t>{440, 880}));
}

TEST_F(FormEditorTest, TheCursorBarStandsUnderItsCellAndGoesAtTheEnd) {
  std::uint8_t exit_key = kUntouched;
  formula_test::RunWithKeys(Keys({"right"}) + Keys({"enter"}), [&] {
    formula::DrawForm(entry.FormulaForm);
    formula::EditForm(entry.FormulaForm, exit_key);
  });
  // After the end no cursor pixel is left anywhere on the line's row.
  for (int x = CellX(1); x < CellX(31); ++x) {
    for (int y = CellY(1) + 10; y < CellY(1) + 15; ++y)
      ASSERT_NE(PixelAt(x, y), kInk) << x << "," << y;
  }
}

// The form as it opens for editing: cursor bar under column 1.
TEST_F(FormEditorTest, OpenFormMatchesGolden) {
  const std::string shot = std::string(KAVENT_BINARY_DIR) + "/formula_form_open.png";
  std::uint8_t exit_key = kUntouched;
  formula_test::RunWithKeys("shot " + shot + "\nkey enter\n", [&] {
    formula::DrawForm(entry.FormulaForm);
    formula::EditForm(entry.FormulaForm, exit_key);
  });
  const std::optional<golden::Image> image = golden::ReadPng(shot);
  ASSERT_TRUE(image.has_value());
  ExpectMatchesGolden(image->rgb, image->width, image->height, "formula_form");
}

// The record edits whatever line its owner hands it, and cannot do without
// one.
TEST_F(FormEditorTest, TheFormEditsTheLineItIsGiven) {
  machine::String30 own;
  formula::FormRecord form = entry.FormulaForm;
  form.Line = &own;
  formula::InitForm(form, "y");
  EXPECT_EQ(own.view(), Padded("y"));
  EXPECT_EQ(form.LineBackup.view(), own.view());
  std::uint8_t exit_key = kUntouched;
  formula_test::RunWithKeys(Type("5") + Keys({"enter"}), [&] {
    formula::DrawForm(form);
    formula::EditForm(form, exit_key);
  });
  EXPECT_EQ(own.view(), Padded("5y"));
  EXPECT_EQ(texts.FormulaText.view(), formula::texts.DefaultFormula.view());
  form.Line = nullptr;
  EXPECT_THROW(formula::DrawForm(form), numbers::InvariantBroken);
  EXPECT_THROW(formula::InitForm(form, "y"), numbers::InvariantBroken);
}

}  // namespace
