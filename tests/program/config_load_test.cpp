// What a lesson sees after a configuration is loaded, from the file list and
// from the command line: the file's colours, and the session's formula left
// alone when the file is no configuration.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "formula/entry_screen.h"
#include "formula/formula_text.h"
#include "machine/graphics/graphics.h"
#include "menus/config_files.h"
#include "menus/menu_tree.h"
#include "program_fixture.h"
#include "screen/colours.h"
#include "simulation/chain_state.h"

namespace program_test {
namespace {

using A = menus::MenuAction;

const std::string kPointerOffTheBar = "move 300 300\nwait 100\n";

std::vector<std::uint8_t> Frame() {
  const std::size_t size = static_cast<std::size_t>(machine::FrameWidth()) *
                           static_cast<std::size_t>(machine::FrameHeight());
  return {machine::FramePixels(), machine::FramePixels() + size};
}

// "x,y" of the first pixel that is neither 0 nor 15, or empty.
std::string FirstColouredPixel() {
  for (int y = 0; y < machine::FrameHeight(); ++y) {
    for (int x = 0; x < machine::FrameWidth(); ++x) {
      const std::uint8_t c = PixelAt(x, y);
      if (c != 0 && c != 15) {
        return std::to_string(x) + "," + std::to_string(y) + " is " + std::to_string(c);
      }
    }
  }
  return {};
}

// The menus, the form and the chain take their colours from the slots.
void ExpectEverythingInTheSlotsColours() {
  EXPECT_EQ(menus::tree.MenuBar.FillColor, screen::colours.MenuFillColor);
  EXPECT_EQ(menus::tree.FileMenu.FillColor, screen::colours.MenuFillColor);
  EXPECT_EQ(menus::tree.ImageMenu.ItemTextColor, screen::colours.MenuItemColor);
  EXPECT_EQ(formula::entry.FormulaForm.DrawBackColor, screen::colours.FormPaperColor);
}

struct ListColourCase {
  const char* name;
  bool file_mono;
  bool inverted;  // the session's colours inverted before
};
void PrintTo(const ListColourCase& c, std::ostream* os) { *os << c.name; }

class ListLoadColours : public ConfigurationMenu,
                        public testing::WithParamInterface<ListColourCase> {};

// A file saved in one colour set and loaded from the list in a session of
// the other: the screen afterwards is the one a session already in the
// file's colours shows after the same load, pixel for pixel. Inversion is
// the session's and stays.
TEST_P(ListLoadColours, TheScreenIsDrawnInTheFilesColours) {
  const ListColourCase& c = GetParam();
  config::ConfigRecord record = StartUpRecord();
  record.MonoDisplay = c.file_mono;
  record.MaterialBoundary = 20;  // both materials on the screen
  SetAtRest(record, 10, simulation::W1 / 4);
  WriteConfig(dir_ / "Test.cfg", record);
  const std::string start =
      kLeaveExperiment + (c.inverted ? Choose(A::kInvertColours) : std::string());
  const std::string toggle = Choose(A::kMonoOrColour);
  const std::string load = kLoadFirstFile + kPointerOffTheBar;

  RunProgram(start + (c.file_mono ? toggle : "") + load, options_);
  ASSERT_EQ(screen::colours.MonoDisplay, c.file_mono);
  const std::vector<std::uint8_t> same_colours = Frame();

  RunProgram(start + (c.file_mono ? "" : toggle) + load, options_);
  EXPECT_EQ(screen::colours.MonoDisplay, c.file_mono);
  EXPECT_EQ(screen::colours.InvertColours, c.inverted);
  EXPECT_EQ(screen::colours.Material1Color, c.inverted ? 0 : c.file_mono ? 15 : 14);
  ExpectEverythingInTheSlotsColours();
  const std::vector<std::uint8_t> other_colours = Frame();
  ASSERT_EQ(other_colours.size(), same_colours.size());
  int differing = 0;
  for (std::size_t i = 0; i < same_colours.size(); ++i)
    differing += other_colours[i] != same_colours[i];
  EXPECT_EQ(differing, 0) << "pixels drawn in the session's colours";
}

INSTANTIATE_TEST_SUITE_P(
    Files, ListLoadColours,
    testing::Values(ListColourCase{"MonoFileInAColourSession", true, false},
                    ListColourCase{"ColourFileInAMonoSession", false, false},
                    ListColourCase{"MonoFileInAnInvertedSession", true, true},
                    ListColourCase{"ColourFileInAnInvertedMonoSession", false, true}),
    [](const testing::TestParamInfo<ListColourCase>& info) { return info.param.name; });

// A monochrome file leaves nothing in colour, the menus opened afterwards
// included, whichever way it was loaded.
TEST_F(ConfigurationMenu, AMonochromeFileLeavesNoColourOnTheScreen) {
  config::ConfigRecord record = StartUpRecord();
  record.MonoDisplay = true;
  WriteConfig(dir_ / "Test.cfg", record);
  const std::string open_file_menu = Choose(A::kFileMenu) + "wait 100\n";
  for (const bool from_list : {true, false}) {
    SCOPED_TRACE(from_list ? "from the list" : "from the command line");
    scripted::Options options = options_;
    if (!from_list) options.args = {"Test.cfg"};
    RunProgram(kLeaveExperiment + (from_list ? kLoadFirstFile : "") + kPointerOffTheBar, options);
    EXPECT_EQ(FirstColouredPixel(), "");
    ExpectEverythingInTheSlotsColours();
    RunProgram(kLeaveExperiment + (from_list ? kLoadFirstFile : "") + open_file_menu, options);
    EXPECT_EQ(FirstColouredPixel(), "") << "in the open menu";
  }
}

struct RefusedFileCase {
  const char* name;
  std::string before;   // what the user did before the load
  std::string formula;  // the formula in use then, up to its first blank
};
void PrintTo(const RefusedFileCase& c, std::ostream* os) { *os << c.name; }

class RefusedFile : public ConfigurationMenu,
                    public testing::WithParamInterface<RefusedFileCase> {};

// A file from the list that is no configuration changes nothing, the formula
// in use included: neither the empty copy of a session that has not saved
// nor the formula of an earlier save takes its place.
TEST_P(RefusedFile, KeepsTheFormulaInUse) {
  const RefusedFileCase& c = GetParam();
  {
    std::ofstream out(dir_ / "Bad.cfg", std::ios::binary);  // listed before Test.cfg
    out << "not a configuration";
  }
  RunProgram(kLeaveExperiment + c.before + kLoadFirstFile + Repeat("key x\nwait 200\n", 3),
             options_);
  EXPECT_EQ(formula::texts.FormulaText.view().substr(0, c.formula.size() + 1), c.formula + " ");
}

const std::string kEnterOne = Choose(A::kEnterFormula) + "type 1\nkey Enter\nwait 200\n";
const std::string kEnterThree = Choose(A::kEnterFormula) + "type 3\nkey Enter\nwait 200\n";
const std::string kSave = Choose(A::kSaveConfiguration) + "wait 200\nkey Enter\nwait 300\n";

INSTANTIATE_TEST_SUITE_P(
    Sessions, RefusedFile,
    testing::Values(RefusedFileCase{"NothingSavedYet", "", "2*y"},
                    RefusedFileCase{"EditedAfterASave", kEnterOne + kSave + kEnterThree, "312*y"}),
    [](const testing::TestParamInfo<RefusedFileCase>& info) { return info.param.name; });

}  // namespace
}  // namespace program_test
