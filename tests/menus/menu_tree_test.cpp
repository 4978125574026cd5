/*
 * Checks the menu tree's records (places, texts, actions, colours, marks) and how the menus look
 * and behave on the screen. StartTree brings up a screen, resets colours and settings and builds
 * the global menus::tree, which the record tests then read directly. MenuScreenTest starts the
 * same way and draws the frames and the bar; its ShotDuring runs a menu call under scripted input
 * that takes a picture and presses Esc. Most of those pictures are compared with stored golden
 * images. Tree, colours and settings are globals shared between tests, so tests that set them by
 * hand depend on the order of setting and building.
 */
#include "menus/menu_tree.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "screen/colours.h"
#include "screen/run_settings.h"
#include "screen/screen_areas.h"
#include "simulation/chain_state.h"
#include "toolkit/file_list.h"
#include "toolkit/toolkit_fixture.h"

namespace {

using toolkit_test::Frame;
using toolkit_test::Pixel;
using toolkit_test::RunScript;

struct Rect {
  int x1, y1, x2, y2;
  bool operator==(const Rect&) const = default;
};
Rect RectOf(const toolkit::WindowRec& w) { return {w.X1, w.Y1, w.X2, w.Y2}; }

// The build comes last because it reads what the earlier calls leave behind: the screen's size for
// the geometry, the colours, and StepsPerImage for the mark in the steps menu.
void StartTree(machine::GraphicsHardware hardware = machine::GraphicsHardware::kVga) {
  toolkit_test::StartScreen(hardware);
  screen::ResetColourState();
  screen::SetupColours();
  screen::ResetRunSettings();
  menus::ResetMenuTreeState();
  menus::BuildMenuTree();
}

// The nine pull-down records without the bar. The pointers lead into the global tree, so writing
// through them changes the menus themselves.
std::vector<toolkit::MenuRec*> AllMenus() {
  return {&menus::tree.FileMenu,     &menus::tree.FileList,         &menus::tree.ImageMenu,
          &menus::tree.MaterialMenu, &menus::tree.BorderMenu,       &menus::tree.CalcMenu,
          &menus::tree.StepsMenu,    &menus::tree.BoundaryKindMenu, &menus::tree.StartMenu};
}

// Titles and menus keep their places on every screen; only the blank eighth
// title follows the right edge.
TEST(MenuTreeTest, GeometryOnEveryScreenWidth) {
  for (const auto& [hardware, last] : {std::pair{machine::GraphicsHardware::kVga, 630},
                                       std::pair{machine::GraphicsHardware::kEga, 630},
                                       std::pair{machine::GraphicsHardware::kHercules, 710}}) {
    StartTree(hardware);
    const auto& bar = menus::tree.MenuBar;
    ASSERT_EQ(bar.ItemCount, 8);
    // Titles 1 to 7 adjoin, each starting one past the end of the one before (56, then 57). Title
    // 8 leaves a gap: with last = 630, the columns 623 to 629 belong to no title. The vector
    // counts from 0 and the bar from 1, hence i - 1 below.
    const std::vector<std::pair<int, int>> titles = {{0, 56},    {57, 121},       {122, 210},
                                                     {211, 315}, {316, 388},      {389, 501},
                                                     {502, 622}, {last, last + 8}};
    for (int i = 1; i <= 8; ++i) {
      EXPECT_EQ(bar.TitleStart[i], titles[static_cast<std::size_t>(i - 1)].first) << "title " << i;
      EXPECT_EQ(bar.TitleEnd[i], titles[static_cast<std::size_t>(i - 1)].second) << "title " << i;
    }
    // The slots around the eight titles hold values off every screen tested here: -1 on the left,
    // 5000 on the right.
    EXPECT_EQ(bar.TitleStart[0], -1);
    EXPECT_EQ(bar.TitleStart[9], 5000);
    EXPECT_EQ(bar.TitleEnd[11], 5000);
    EXPECT_EQ(RectOf(bar), (Rect{1, 1, machine::GetMaxX() - 1, 16}));

    const std::vector<std::pair<const toolkit::MenuRec*, Rect>> menus = {
        {&menus::tree.FileMenu, {2, 18, 233, 168}},
        {&menus::tree.ImageMenu, {47, 18, 230, 120}},
        {&menus::tree.MaterialMenu, {97, 18, 312, 168}},
        {&menus::tree.StartMenu, {221, 47, 356, 101}},
        {&menus::tree.BorderMenu, {306, 18, 441, 88}},
        {&menus::tree.BoundaryKindMenu, {389, 47, 564, 181}},
        {&menus::tree.StepsMenu, {399, 47, 590, 213}},
        {&menus::tree.CalcMenu, {392, 18, 631, 184}},
        {&menus::tree.FileList, {100, 70, 251, 236}},
    };
    for (const auto& [m, rect] : menus) {
      EXPECT_EQ(RectOf(*m), rect) << "menu at " << rect.x1 << ", " << rect.y1;
      // Width is the distance between the edges, one less than the columns covered: the file menu
      // from 2 to 233 has 231.
      EXPECT_EQ(m->Width, rect.x2 - rect.x1);
      // The help line hangs from the bottom edge, so it moves with the screen's height while the
      // menus stay. With GetMaxY at 479 it starts at row 463.
      EXPECT_EQ(m->HelpRect.y1, machine::GetMaxY() - 16);
    }
  }
}

TEST(MenuTreeTest, ItemCountsAndTexts) {
  StartTree();
  const std::vector<std::pair<const toolkit::MenuBaseRec*, int>> counts = {
      {&menus::tree.MenuBar, 8},    {&menus::tree.FileMenu, 9},         {&menus::tree.FileList, 10},
      {&menus::tree.ImageMenu, 6},  {&menus::tree.MaterialMenu, 9},     {&menus::tree.StartMenu, 3},
      {&menus::tree.BorderMenu, 4}, {&menus::tree.BoundaryKindMenu, 8}, {&menus::tree.CalcMenu, 10},
      {&menus::tree.StepsMenu, 10}};
  for (const auto& [m, count] : counts) EXPECT_EQ(m->ItemCount, count);
  // Code page 437 on screen: "  Ränder " and "   Kopplung   groß ".
  EXPECT_EQ(menus::tree.MenuBar.ItemText[5].view(), std::string_view("  R\x84nder "));
  // A hex escape swallows every hex digit after it. Here the blank ends \xe1, as the n ends \x84
  // above; a letter from a to f in that place would change the character.
  EXPECT_EQ(menus::tree.MaterialMenu.ItemText[4].view(),
            std::string_view("   Kopplung   gro\xe1 "));
  EXPECT_TRUE(menus::tree.MenuBar.HelpText[8].empty());
  EXPECT_EQ(menus::tree.FileMenu.HelpText[6].size(), 80u);  // the longest help line, whole
  // The file list is built with blank rows; the names come in only when a file is picked.
  EXPECT_EQ(menus::tree.FileList.ItemText[2].view(), std::string_view("              "));
  EXPECT_EQ(menus::tree.CalcMenu.ItemText[1].view(),
            std::string_view("ein Bild weiter (\"+\"-Taste)"));
}

using menus::MenuAction;

// Every item that can be chosen carries an action, no two items carry the
// same one, and PlaceOf finds each where the built records have it.
TEST(MenuTreeTest, EveryItemCarriesItsOwnAction) {
  StartTree();
  // One record with the place PlaceOf must report for its items: the bar title it belongs to, and
  // whether it opens from another menu rather than from the bar.
  struct Built {
    const toolkit::MenuBaseRec* record;
    int title;  // 0: the bar itself
    bool second_level;
  };
  // FileList is left out: its rows carry no action, as the last check of this test shows.
  const std::vector<Built> built = {
      {&menus::tree.MenuBar, 0, false},         {&menus::tree.FileMenu, 1, false},
      {&menus::tree.ImageMenu, 2, false},       {&menus::tree.MaterialMenu, 3, false},
      {&menus::tree.StartMenu, 4, false},       {&menus::tree.BorderMenu, 5, false},
      {&menus::tree.BoundaryKindMenu, 5, true}, {&menus::tree.CalcMenu, 7, false},
      {&menus::tree.StepsMenu, 7, true}};
  // Keyed by action and value together, since items of one menu may share an action and differ
  // only in the value, as the step counts do. One set serves all records, so a repeat in another
  // menu is caught too.
  std::set<std::pair<MenuAction, std::int16_t>> seen;
  for (const Built& b : built) {
    for (std::int16_t item = 1; item <= b.record->ItemCount; ++item) {
      const std::string_view text = b.record->ItemText[static_cast<std::size_t>(item)].view();
      const MenuAction action = menus::ActionOf(*b.record, item);
      const std::int16_t value = menus::ValueOf(*b.record, item);
      // Separators and blank entries: nothing but blanks and dashes, or no text at all, for which
      // find_first_not_of also gives npos.
      const bool filler = text.find_first_not_of(" -") == std::string_view::npos;
      SCOPED_TRACE(std::string(text));
      // The blank last title is the one title that does nothing.
      EXPECT_EQ(action == MenuAction::kNone, filler);
      if (action == MenuAction::kNone) continue;
      EXPECT_TRUE(seen.insert({action, value}).second) << "twice in the tree";
      EXPECT_EQ(menus::ItemOf(*b.record, action, value), item);
      const menus::MenuPlace place = menus::PlaceOf(action, value);
      // On the bar the item number is itself the title and the place's item is 0: the seventh
      // title gives {7, 0}, while item 5 of the calc menu gives {7, 5}.
      EXPECT_EQ(place.title, b.title == 0 ? item : b.title);
      EXPECT_EQ(place.item, b.title == 0 ? 0 : item);
      EXPECT_EQ(place.second_level, b.second_level);
    }
  }
  // Numbers outside the menu are allowed and mean no action: 0, which a menu returns after Esc,
  // and 11, one past the ten items.
  EXPECT_EQ(menus::ActionOf(menus::tree.CalcMenu, 0), MenuAction::kNone);
  EXPECT_EQ(menus::ActionOf(menus::tree.CalcMenu, 11), MenuAction::kNone);
  EXPECT_EQ(menus::ActionOf(menus::tree.FileList, 2), MenuAction::kNone);
}

TEST(MenuTreeTest, ActionsAndValuesWhereTheUsersFindThem) {
  using menus::PlaceOf;
  // Drops second_level, so kHeatMode and 15 steps per image both come out as {7, 5}. Only the
  // separate check of second_level tells them apart.
  const auto at = [](const menus::MenuPlace& p) { return std::pair{p.title, p.item}; };
  EXPECT_EQ(at(PlaceOf(MenuAction::kCalcMenu)), (std::pair<std::int16_t, std::int16_t>{7, 0}));
  EXPECT_EQ(at(PlaceOf(MenuAction::kExperiment)), (std::pair<std::int16_t, std::int16_t>{6, 0}));
  EXPECT_EQ(at(PlaceOf(MenuAction::kEndProgram)), (std::pair<std::int16_t, std::int16_t>{1, 9}));
  EXPECT_EQ(at(PlaceOf(MenuAction::kHeatMode)), (std::pair<std::int16_t, std::int16_t>{7, 5}));
  EXPECT_EQ(at(PlaceOf(MenuAction::kChainLength, 16)),
            (std::pair<std::int16_t, std::int16_t>{2, 3}));
  EXPECT_EQ(at(PlaceOf(MenuAction::kMaterialDeviation, 1)),
            (std::pair<std::int16_t, std::int16_t>{3, 9}));
  EXPECT_EQ(at(PlaceOf(MenuAction::kBoundaryKind,
                       static_cast<std::int16_t>(simulation::BoundaryKind::kFixedZero))),
            (std::pair<std::int16_t, std::int16_t>{5, 3}));
  EXPECT_EQ(at(PlaceOf(MenuAction::kStepsPerImage, 15)),
            (std::pair<std::int16_t, std::int16_t>{7, 5}));
  EXPECT_TRUE(PlaceOf(MenuAction::kStepsPerImage, 15).second_level);
  // Values the tree does not offer have no place.
  EXPECT_EQ(at(PlaceOf(MenuAction::kStepsPerImage, 3)),
            (std::pair<std::int16_t, std::int16_t>{0, 0}));
  EXPECT_EQ(at(PlaceOf(MenuAction::kNone)), (std::pair<std::int16_t, std::int16_t>{0, 0}));
}

// The colours are set by hand between the start of the screen and the build, so StartTree, which
// would set them up anew, is not used. Five different numbers make a mix-up of two fields visible.
TEST(MenuTreeTest, EveryRecordTakesTheFiveMenuColours) {
  toolkit_test::StartScreen();
  screen::colours.MenuHighlightColor = 11;
  screen::colours.MenuItemColor = 12;
  screen::colours.StatusTextColor = 13;
  screen::colours.MenuFrameColor = 9;
  screen::colours.MenuFillColor = 10;
  menus::BuildMenuTree();
  const std::vector<toolkit::MenuRec*> menus = AllMenus();
  std::vector<const toolkit::MenuBaseRec*> records(menus.begin(), menus.end());
  records.push_back(&menus::tree.MenuBar);
  for (const toolkit::MenuBaseRec* m : records) {
    EXPECT_EQ(m->HighlightColor, 11);
    EXPECT_EQ(m->ItemTextColor, 12);
    EXPECT_EQ(m->TextColor, 13);
    EXPECT_EQ(m->FrameColor, 9);
    EXPECT_EQ(m->FillColor, 10);
  }
}

TEST(MenuTreeTest, RebuildingClearsMarksAndMarksTheStepsPerImage) {
  // Each pair is a steps setting and the item to be marked, 0 for none. 15 stays unmarked although
  // the menu offers it as item 5; 7 is not among the marked values either.
  StartTree();
  const std::vector<std::pair<int, int>> steps_mark = {{1, 1},  {2, 2},   {5, 3}, {10, 4},
                                                       {15, 0}, {100, 0}, {7, 0}};
  for (const auto& [steps, mark] : steps_mark) {
    for (toolkit::MenuRec* m : AllMenus()) {
      // Every menu gets stale marks first, so that zeros after the build prove it cleared them.
      m->Marks = {0, 3, 2, 1};
    }
    screen::settings.StepsPerImage = static_cast<std::int16_t>(steps);
    menus::BuildMenuTree();
    for (toolkit::MenuRec* m : AllMenus()) {
      if (m == &menus::tree.StepsMenu) continue;
      EXPECT_EQ(m->Marks, (std::array<std::uint8_t, 4>{}));
    }
    EXPECT_EQ(menus::tree.StepsMenu.Marks,
              (std::array<std::uint8_t, 4>{0, static_cast<std::uint8_t>(mark), 0, 0}))
        << steps << " steps";
    // Ties the mark to the value behind it: for 10 steps, item 4 must stand for 10. Without a
    // mark, item 0 must not yield the setting by chance.
    EXPECT_EQ(menus::ValueOf(menus::tree.StepsMenu, static_cast<std::int16_t>(mark)) == steps,
              mark != 0);
  }
}

// --- On the screen ------------------------------------------------------------

class MenuScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartTree();
    screen::InitScreenAreas();
    screen::DrawAreaFrames();
    toolkit::DrawMenuBar(menus::tree.MenuBar);
  }

  // Runs fn with a script that takes a shot while it waits, then Esc.
  std::optional<golden::Image> ShotDuring(const std::string& name, const std::function<void()>& fn,
                                          const std::string& before_shot = "") {
    const std::string path = std::string(KAVENT_BINARY_DIR) + "/" + name + "_shot.png";
    // The menu call blocks until the script's Esc, so fn returns only after the shot. before_shot
    // is pasted in as it is and must end with a newline, or it would run into the shot command.
    RunScript("wait 50\n" + before_shot + "shot " + path + "\nkey esc", fn);
    return golden::ReadPng(path);
  }
};

TEST_F(MenuScreenTest, RightOfTheLastTitleTheBlankTitleIsHighlightedWithAnEmptyHelpLine) {
  // Column 625 lies in the gap between title 7, ending at 622, and title 8, starting at 630. The
  // pointer is on no title, yet the eighth must light up.
  screen::MouseSetPos(625, 8);
  // Puts text on the help line first, so that the empty row checked below shows it was wiped.
  screen::ShowStatusLine("something");
  // Starts at -1, so the 0 expected at the end must come from the call.
  std::int16_t choice = -1;
  const auto image =
      ShotDuring("menu_blank_title", [&] { choice = toolkit::TrackMenuBar(menus::tree.MenuBar); });
  ASSERT_TRUE(image.has_value());
  const auto at = [&](int x, int y) {
    return image->rgb[static_cast<std::size_t>(y) * 640 + static_cast<std::size_t>(x)];
  };
  const std::uint32_t fill = machine::PaletteRgb(7);
  EXPECT_NE(at(635, 8), fill);  // title 8 spans 631..639 on the screen
  EXPECT_EQ(at(629, 8), fill);
  for (int x = 1; x < 639; ++x) EXPECT_EQ(at(x, 470), 0u) << x;  // the help line is clear
  EXPECT_EQ(choice, 0);
}

TEST_F(MenuScreenTest, MenuBarGolden) {
  // Column 80 falls within the second title, 57 to 121.
  screen::MouseSetPos(80, 8);
  const auto image = ShotDuring("menu_bar", [] { toolkit::TrackMenuBar(menus::tree.MenuBar); });
  ASSERT_TRUE(image.has_value());
  ExpectMatchesGolden(image->rgb, image->width, image->height, "menu_bar");
}

// One pull-down to photograph. marks are copied into the menu before it runs, and marked selects
// RunMarkedMenu instead of RunMenu.
struct MenuShot {
  const char* name;
  std::int16_t title;
  toolkit::MenuRec* menu;
  bool marked;
  std::array<std::uint8_t, 4> marks;
  std::string_view caption;  // empty: no title tab
};

// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the one from MenuScreenTest.
class PullDownGoldenTest : public MenuScreenTest, public ::testing::WithParamInterface<MenuShot> {};

// As the main loop runs them: the title highlighted, the tab if any, the
// menu with its marks and the help line of its first item.
TEST_P(PullDownGoldenTest, OpensUnderItsTitleAndClosesWithoutATrace) {
  const MenuShot& s = GetParam();
  const std::vector<std::uint8_t> before = Frame();
  // Has to follow the build in SetUp, which clears the marks.
  s.menu->Marks = s.marks;
  std::int16_t choice = -1;
  const auto image = ShotDuring(std::string("menu_") + s.name, [&] {
    // Highlight and tab are undone in reverse order after the menu closes; the second toggle takes
    // back the first. A step left out would show up in the comparison of the frames.
    toolkit::ToggleTitleHighlight(menus::tree.MenuBar, s.title);
    if (!s.caption.empty()) toolkit::OpenMenuTab(*s.menu, s.caption);
    choice = s.marked ? toolkit::RunMarkedMenu(*s.menu) : toolkit::RunMenu(*s.menu);
    if (!s.caption.empty()) toolkit::CloseMenuTab(*s.menu);
    toolkit::ToggleTitleHighlight(menus::tree.MenuBar, s.title);
  });
  ASSERT_TRUE(image.has_value());
  ExpectMatchesGolden(image->rgb, image->width, image->height, std::string("menu_") + s.name);
  EXPECT_EQ(choice, 0);
  // Everything but the help line is as it was.
  const std::vector<std::uint8_t> after = Frame();
  EXPECT_FALSE(toolkit_test::ChangedOutside(before, after, 1, 463, 638, 478));
}

INSTANTIATE_TEST_SUITE_P(
    Menus, PullDownGoldenTest,
    ::testing::Values(
        MenuShot{"file", 1, &menus::tree.FileMenu, false, {}, {}},
        MenuShot{"image", 2, &menus::tree.ImageMenu, true, {0, 1, 0, 0}, {}},
        MenuShot{"material", 3, &menus::tree.MaterialMenu, true, {0, 3, 9, 0}, {}},
        MenuShot{"start", 4, &menus::tree.StartMenu, false, {}, menus::kStartChooseCaption},
        MenuShot{"border", 5, &menus::tree.BorderMenu, false, {}, {}},
        MenuShot{"boundary_kind",
                 5,
                 &menus::tree.BoundaryKindMenu,
                 true,
                 {0, 2, 0, 0},
                 menus::kLeftBoundaryCaption},
        MenuShot{"calc", 7, &menus::tree.CalcMenu, false, {}, {}},
        MenuShot{"steps", 7, &menus::tree.StepsMenu, true, {0, 3, 0, 0}, menus::kStepsCaption}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MenuScreenTest, FileListGolden) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / "kavent_file_list_golden";
  // Files left by an interrupted run would appear in the list and spoil the picture.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  for (const char* name : {"WELLE.CFG", "diffus.cfg", "Puls.cfg"}) std::ofstream(dir / name) << "x";
  const std::filesystem::path here = std::filesystem::current_path();
  // The pattern has no directory, so the list is read from the current one. That setting belongs
  // to the whole process, so it is put back before any check can end the test early.
  std::filesystem::current_path(dir);
  std::string name = "*.cfg";
  const auto image = ShotDuring(
      "file_list", [&] { toolkit::PickFile(name, menus::tree.FileList); }, "key down\nwait 50\n");
  std::filesystem::current_path(here);
  std::filesystem::remove_all(dir);
  // The name goes in as the pattern and comes back empty when the list is left with Esc.
  EXPECT_EQ(name, "");
  ASSERT_TRUE(image.has_value());
  ExpectMatchesGolden(image->rgb, image->width, image->height, "file_list");
}

}  // namespace
