/*
 * Checks how menus and the menu bar are laid out, hit-tested, highlighted, opened and run. The
 * layout and hit tests call the toolkit directly and compare numbers. The running tests pass
 * RunMenu, RunMarkedMenu or TrackMenuBar to RunScript, which feeds in keys and pointer moves until
 * the call returns. Frames from before and after then show what stayed on the screen, and MaxAvail
 * shows whether memory was given back. The pointer record and menu_loop are global state that the
 * toolkit and the tests share, so some tests set them by hand before a call and read them after
 * it.
 */
#include "toolkit/menu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toolkit_fixture.h"

namespace {

using toolkit_test::BuildFiveItems;
using toolkit_test::BuildMenu;
using toolkit_test::ChangedInside;
using toolkit_test::ChangedOutside;
using toolkit_test::Frame;
using toolkit_test::ItemY;
using toolkit_test::Pixel;
using toolkit_test::RunScript;

class MenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    toolkit_test::StartScreen();
    toolkit_test::DrawBackdrop();
  }
};

// --- Building ---------------------------------------------------------------

TEST_F(MenuTest, ItemsCountUpToTheFirstEmptyText) {
  // Both texts are longer than a menu keeps: items are cut to 30 characters and help texts to 80.
  const std::string long_item(35, 'x');
  const std::string long_help(90, 'h');
  struct Case {
    const char* name;
    std::vector<toolkit::MenuEntry> entries;
    int count;
    int width;
  };
  // The width is 8 pixels per character of the longest counted item plus 15: "ten" gives 8 * 3 +
  // 15 = 39. In the gap case the list ends at slot 3, so "dddddddd" adds neither to the count nor
  // to the width, which stays 8 * 2 + 15 = 31. An empty text in the first slot is counted and does
  // not end the list.
  const std::vector<Case> cases = {
      {"ten",
       {{"1", ""},
        {"2", ""},
        {"3", ""},
        {"4", ""},
        {"5", ""},
        {"6", ""},
        {"7", ""},
        {"8", ""},
        {"9", ""},
        {"ten", ""}},
       10,
       8 * 3 + 15},
      {"gap_in_slot_3",
       {{"a", ""}, {"bb", ""}, {"", ""}, {"dddddddd", ""}, {"e", ""}},
       2,
       8 * 2 + 15},
      {"empty_first_item_still_counts", {{"", ""}}, 1, 15},
      {"empty_first_item_does_not_end_the_list",
       {{"", ""}, {"b", ""}, {"", ""}, {"d", ""}},
       2,
       8 + 15},
      {"cut_to_30", {{long_item, long_help}}, 1, 8 * 30 + 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    toolkit::MenuRec m;
    // Filled beforehand, so that the check for zeros below proves that InitMenu clears the marks.
    m.Marks = {0, 4, 5, 6};
    toolkit::InitMenu({.x = 30, .y = 40, .colors = toolkit_test::kColors},
                      std::span<const toolkit::MenuEntry>(c.entries), m);
    EXPECT_EQ(m.ItemCount, c.count);
    EXPECT_EQ(m.Width, c.width);
    EXPECT_EQ(m.X1, 30);
    EXPECT_EQ(m.Y1, 40);
    EXPECT_EQ(m.X2, 30 + c.width);
    EXPECT_EQ(m.Y2, 40 + 16 * c.count + 6);
    EXPECT_EQ(m.ImageSize, machine::ImageSize(30, 40, static_cast<std::int16_t>(m.X2),
                                              static_cast<std::int16_t>(m.Y2)));
    // Rows 0 to 21 stand for the 22 rows of a title tab, whatever the menu's own height.
    EXPECT_EQ(m.TabImageSize, machine::ImageSize(30, 0, static_cast<std::int16_t>(m.X2), 21));
    EXPECT_EQ(m.Marks, (std::array<std::uint8_t, 4>{}));
    EXPECT_EQ(m.HelpRect.y1, 463);
    EXPECT_EQ(m.HelpRect.x2, 638);
    // Slots count from 1, so entry 0 of the input lands in ItemText[1].
    EXPECT_EQ(m.ItemText[1].size(), std::min<std::size_t>(c.entries[0].Item.size(), 30));
    EXPECT_EQ(m.HelpText[1].size(), std::min<std::size_t>(c.entries[0].Help.size(), 80));
  }
}

TEST_F(MenuTest, BarPacksTitlesFromTheLeftAndPutsTheLastAtTheRightEnd) {
  for (const auto& [hardware, last_start] :
       {std::pair{machine::GraphicsHardware::kVga, 630},
        std::pair{machine::GraphicsHardware::kHercules, 710}}) {
    // Starts the screen again on the other hardware. The last title's place depends on the
    // screen's width, so the bar must be built after this.
    toolkit_test::StartScreen(hardware);
    toolkit::MenuBarRec bar;
    toolkit::InitMenuBar({.x = 99, .y = 99, .colors = toolkit_test::kColors},
                         {{"ab", ""}, {"cde", ""}, {"f", ""}}, bar);
    EXPECT_EQ(bar.ItemCount, 3);
    // "ab" takes 0 to 16, and "cde" follows at 17 and ends at 17 + 24 = 41. The last title does
    // not follow at 42 but sits 9 pixels before GetMaxX(), on VGA at 639 - 9 = 630. Slot 0 holds
    // -1, and the unused slots hold 5000, which is right of both screens.
    const std::array<std::int16_t, 12> start = {
        -1,   0,    17,  static_cast<std::int16_t>(last_start), 5000, 5000, 5000, 5000, 5000,
        5000, 5000, 5000};
    const std::array<std::int16_t, 12> end = {
        -1,   16,   41,  static_cast<std::int16_t>(last_start + 8), 5000, 5000, 5000, 5000, 5000,
        5000, 5000, 5000};
    EXPECT_EQ(bar.TitleStart, start);
    EXPECT_EQ(bar.TitleEnd, end);
    // The position (99, 99) passed in has no effect: a bar spans the top of the screen from (1,
    // 1).
    EXPECT_EQ(bar.X1, 1);
    EXPECT_EQ(bar.Y1, 1);
    EXPECT_EQ(bar.X2, machine::GetMaxX() - 1);
    EXPECT_EQ(bar.Y2, 16);
    EXPECT_EQ(bar.Width, bar.X2 - 1);
  }
}

// --- Hit tests --------------------------------------------------------------

TEST_F(MenuTest, TitleUnderThePointer) {
  toolkit::MenuBarRec bar;
  toolkit::InitMenuBar({.x = 0, .y = 0, .colors = toolkit_test::kColors},
                       {{"ab", ""}, {"cde", ""}, {"f", ""}}, bar);
  // The last title answers from the end of the one before it to the right edge.
  const std::vector<std::pair<int, int>> cases = {{0, 1},  {16, 1},  {17, 2}, {41, 2},
                                                  {42, 3}, {629, 3}, {639, 3}};
  for (const auto& [x, title] : cases) {
    // Writes the pointer record directly, without moving the pointer, because the hit test reads
    // its position from there.
    screen::mouse.MouseX = static_cast<std::uint16_t>(x);
    std::int16_t current = 0;
    toolkit::TitleAtPointer(bar, current);
    EXPECT_EQ(current, title) << "x = " << x;
  }
}

TEST_F(MenuTest, ItemUnderThePointerAndTheToleranceAroundTheMenu) {
  toolkit::MenuRec m;
  BuildFiveItems(m);  // (100, 50) - (155, 136)
  ASSERT_EQ(m.X2, 155);
  ASSERT_EQ(m.Y2, 136);
  // Not an item of this five-item menu, so a value of 7 afterwards means that the call left
  // current alone.
  constexpr int kKept = 7;
  struct Case {
    int x, y;
    int current;  // kKept: unchanged
    bool left;
  };
  // Item i answers in rows 50 + 16i - 13 to 50 + 16i + 1: item 1 in 53 to 67, item 2 from 69. Row
  // 68 between them keeps the current item. The pointer counts as outside from 9 rows above the
  // menu (41), 10 rows below it (146), or 2 columns to either side (98 and 157).
  const std::vector<Case> cases = {
      {120, 53, 1, false},      {120, 52, kKept, false}, {120, 67, 1, false},
      {120, 68, kKept, false},  {120, 69, 2, false},     {120, 131, 5, false},
      {120, 145, kKept, false}, {120, 146, kKept, true}, {120, 42, kKept, false},
      {120, 41, kKept, true},   {99, 60, 1, false},      {98, 60, kKept, true},
      {156, 60, 1, false},      {157, 60, kKept, true},
  };
  for (const Case& c : cases) {
    screen::mouse.MouseX = static_cast<std::uint16_t>(c.x);
    screen::mouse.MouseY = static_cast<std::uint16_t>(c.y);
    // The state is global and the call sets it to 1 when the pointer is outside, so without this
    // reset one case would show in the next.
    toolkit::menu_loop.MenuLoopState = toolkit::kLoopRunning;
    std::int16_t current = kKept;
    toolkit::ItemAtPointer(m, current);
    EXPECT_EQ(current, c.current) << c.x << ", " << c.y;
    EXPECT_EQ(toolkit::menu_loop.MenuLoopState, c.left ? 1 : 0) << c.x << ", " << c.y;
  }
}

// --- Highlights -------------------------------------------------------------

TEST_F(MenuTest, ItemHighlightCoversSixteenRowsInsideTheFrameAndToggles) {
  toolkit::MenuRec m;
  BuildFiveItems(m);
  toolkit::OpenMenu(m);
  ASSERT_FALSE(m.Failed);
  for (int item : {1, 3, 5}) {
    SCOPED_TRACE(item);
    const std::vector<std::uint8_t> before = Frame();
    toolkit::ToggleItemHighlight(m, static_cast<std::int16_t>(item));
    const std::vector<std::uint8_t> lit = Frame();
    for (int y = 0; y < machine::FrameHeight(); ++y) {
      for (int x = 0; x < machine::FrameWidth(); ++x) {
        const int rx = x - m.X1;
        const int ry = y - m.Y1;
        // Item 1 covers rows 5 to 20 of the menu and item 2 would start at 21, so neighbouring
        // bands touch without overlapping. The columns stop short of the frame on both sides.
        const bool in_band =
            rx >= 1 && rx <= m.Width - 2 && ry >= 16 * item - 11 && ry <= 16 * item + 4;
        // The highlight is an exclusive or with HighlightColor. That is why a second call with the
        // same item brings the old pixels back.
        const std::uint8_t expected =
            in_band ? Pixel(before, x, y) ^ m.HighlightColor : Pixel(before, x, y);
        ASSERT_EQ(Pixel(lit, x, y), expected) << x << ", " << y;
      }
    }
    toolkit::ToggleItemHighlight(m, static_cast<std::int16_t>(item));
    EXPECT_EQ(Frame(), before);
  }
  EXPECT_EQ(screen::mouse.MouseVisible, true);
  EXPECT_EQ(machine::CurrentMousePointer().visible, true);  // the driver's pairs balance
  // Takes the menu off the screen again; the highlights had to be checked while it was open.
  toolkit::RestoreUnder(m);
}

TEST_F(MenuTest, TitleHighlightCoversTheBarsHeightAndTitleZeroNothing) {
  toolkit::MenuBarRec bar;
  toolkit::InitMenuBar({.x = 0, .y = 0, .colors = toolkit_test::kColors},
                       {{"ab", ""}, {"cde", ""}, {"f", ""}}, bar);
  toolkit::DrawMenuBar(bar);
  const std::vector<std::uint8_t> before = Frame();
  // Title 0 stands for no title, so toggling it must not touch a pixel.
  toolkit::ToggleTitleHighlight(bar, 0);
  EXPECT_EQ(Frame(), before);
  toolkit::ToggleTitleHighlight(bar, 2);
  const std::vector<std::uint8_t> lit = Frame();
  // Title 2 spans 17..41 of the bar's viewport, which starts at x = 1.
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < machine::FrameWidth(); ++x) {
      const bool in_band = x >= 18 && x <= 42 && y >= 1 && y <= 16;
      ASSERT_EQ(Pixel(lit, x, y) != Pixel(before, x, y), in_band) << x << ", " << y;
    }
  }
  toolkit::ToggleTitleHighlight(bar, 2);
  EXPECT_EQ(Frame(), before);
}

// --- Opening ----------------------------------------------------------------

TEST_F(MenuTest, MarksAreDrawnAtTheirItemsAndClippedBeyondTheBox) {
  toolkit::MenuRec plain;
  BuildFiveItems(plain);
  toolkit::MenuRec marked;
  BuildFiveItems(marked);
  // Set after the menu is built, since InitMenu clears the marks. The entry 2 puts a mark at item
  // 2, and 0 draws none. Item 12 would lie ten items of 16 rows further down, at screen row 74 +
  // 160 = 234, far below the menu's last row 136, so its mark must not appear.
  marked.Marks = {0, 2, 0, 12};
  toolkit::OpenMenu(plain);
  const std::vector<std::uint8_t> without = Frame();
  // The first menu must be gone before the second opens, so that both frames show a menu over the
  // same backdrop and differ only by the marks.
  toolkit::RestoreUnder(plain);
  toolkit::OpenMenu(marked);
  const std::vector<std::uint8_t> with = Frame();
  toolkit::RestoreUnder(marked);
  // The check mark's cell of item 2: x 5..12, y 24..31 of the menu.
  EXPECT_TRUE(ChangedInside(without, with, 105, 74, 112, 81));
  EXPECT_FALSE(ChangedOutside(without, with, 105, 74, 112, 81));
}

// --- Running a menu ---------------------------------------------------------

struct RunCase {
  const char* name;
  std::string script;
  int choice;
};

// Takes the screen set-up from MenuTest and adds the parameter, so MenuTest stays usable for plain
// tests.
class RunMenuTest : public MenuTest, public ::testing::WithParamInterface<RunCase> {};

TEST_P(RunMenuTest, ChoosesByKeysAndMouseAndRestoresTheScreen) {
  toolkit::MenuRec m;
  BuildFiveItems(m);
  const std::vector<std::uint8_t> before = Frame();
  const std::uint32_t heap = machine::MaxAvail();
  // The wait lets the menu's flush of the keyboard pass first.
  std::int16_t choice = -1;
  const scripted::RunResult r =
      RunScript("wait 20\n" + GetParam().script, [&] { choice = toolkit::RunMenu(m); });
  ASSERT_TRUE(r.returned);
  EXPECT_EQ(choice, GetParam().choice);
  // The first mark records the choice. It is 0 when nothing was chosen, the same value that
  // RunMenu returns then.
  EXPECT_EQ(m.Marks[1], GetParam().choice);
  // The help line keeps the last item's help; everything else is as before.
  EXPECT_FALSE(ChangedOutside(before, Frame(), 1, 463, 638, 478));
  EXPECT_EQ(machine::MaxAvail(), heap);
  EXPECT_TRUE(screen::mouse.MouseVisible);
}

// Gives a point in the middle of an item's rows: item 4 answers to rows 101 to 115, and 50 + 64 -
// 6 is 108. Column 120 lies inside the menu, which spans 100 to 155.
std::string At(int item) { return std::to_string(120) + " " + std::to_string(50 + 16 * item - 6); }

// Seven presses of Down in a menu of five items end on item 5, so the highlight does not wrap
// round. The pointer and the keys move the same current item, so Enter takes the one the pointer
// reached. The cases with the right button end with Esc, because the buttons must not end the menu
// by themselves.
INSTANTIATE_TEST_SUITE_P(
    Choices, RunMenuTest,
    ::testing::Values(
        RunCase{"enter_on_the_first", "key enter", 1},
        RunCase{"down_twice", "key down down enter", 3},
        RunCase{"down_stops_at_the_last", "key down down down down down down down enter", 5},
        RunCase{"up_stops_at_the_first", "key up up enter", 1},
        RunCase{"down_and_back", "key down down up enter", 2}, RunCase{"esc", "key down esc", 0},
        RunCase{"click", "click " + At(4), 4},
        RunCase{"pointer_then_enter", "move " + At(5) + "\nwait 20\nkey enter", 5},
        RunCase{"both_buttons_choose_nothing",
                "move " + At(3) +
                    "\ndown right\ndown left\nwait 50\nup left\nwait 20\nup right\n"
                    "wait 20\nkey esc",
                0},
        RunCase{"right_button_chooses_nothing",
                "move " + At(3) + "\ndown right\nwait 50\nup right\nwait 20\nkey esc", 0},
        RunCase{"leaving_the_menu", "move 400 300", 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MenuTest, LeavingTheMenuEndsTheLoop) {
  toolkit::MenuRec m;
  BuildFiveItems(m);
  std::int16_t choice = -1;
  RunScript("wait 20\nmove 300 300", [&] { choice = toolkit::RunMenu(m); });
  EXPECT_EQ(choice, 0);
  // The state stays at 1 after RunMenu returns, so a caller can still read it.
  EXPECT_EQ(toolkit::menu_loop.MenuLoopState, 1);
}

TEST_F(MenuTest, RunMenuClearsTheFirstMarkAndRunMarkedMenuKeepsIt) {
  struct Case {
    bool marked;
    int mark_after_esc;
    int pointer_x, pointer_y;
  };
  // The two calls also place the pointer differently: RunMenu at (25, 8) from the menu's corner,
  // RunMarkedMenu at (15, 6). Both points lie in item 1's rows 53 to 67. Only the first mark is
  // treated differently; the second keeps its 4 either way.
  for (const Case& c : {Case{false, 0, 125, 58}, Case{true, 3, 115, 56}}) {
    toolkit::MenuRec m;
    BuildFiveItems(m);
    m.Marks[1] = 3;
    m.Marks[2] = 4;
    RunScript("wait 20\nkey esc",
              [&] { c.marked ? toolkit::RunMarkedMenu(m) : toolkit::RunMenu(m); });
    EXPECT_EQ(m.Marks[1], c.mark_after_esc);
    EXPECT_EQ(m.Marks[2], 4);
    // The pointer was put on item 1.
    EXPECT_EQ(screen::mouse.MouseX, c.pointer_x);
    EXPECT_EQ(screen::mouse.MouseY, c.pointer_y);
  }
}

TEST_F(MenuTest, AMenuWithoutMemoryReturnsNoChoiceAfterItsPause) {
  toolkit::MenuRec m;
  BuildFiveItems(m);
  // A heap of exactly ImageSize is still too small, so opening a menu needs more than the image's
  // own bytes.
  machine::SetHeapLimit(m.ImageSize);
  // Virtual time in microseconds: 3 * 200 ms plus 2000 ms is 2,600,000. The upper limit leaves
  // less than 100 ms for everything else the call does.
  const std::uint64_t start = scripted::VirtualTimeUs();
  std::int16_t choice = -1;
  const scripted::RunResult r = RunScript("wait 10000", [&] { choice = toolkit::RunMenu(m); });
  ASSERT_TRUE(r.returned);
  EXPECT_EQ(choice, 0);
  EXPECT_TRUE(m.Failed);
  EXPECT_EQ(machine::MaxAvail(), m.ImageSize);  // nothing allocated
  // Three tones of 200 ms, then the pause of two seconds.
  EXPECT_GE(scripted::VirtualTimeUs() - start, 2600000u);
  EXPECT_LT(scripted::VirtualTimeUs() - start, 2700000u);
}

// --- Title tabs ---------------------------------------------------------------

class MenuTabTest : public MenuTest {
 protected:
  void SetUp() override {
    // The screen must be started before the menu is built on it.
    MenuTest::SetUp();
    BuildMenu(200, 47, {{"one", "h"}, {"two", "h"}}, m);
  }
  toolkit::MenuRec m;
};

TEST_F(MenuTabTest, TabShowsItsCaptionAboveTheMenuAndClosesExactly) {
  const std::vector<std::uint8_t> before = Frame();
  const std::uint32_t heap = machine::MaxAvail();
  toolkit::OpenMenuTab(m, "Caption");
  EXPECT_FALSE(m.Failed);
  const std::vector<std::uint8_t> open = Frame();
  EXPECT_TRUE(ChangedInside(before, open, m.X1, 26, m.X2, 47));
  EXPECT_FALSE(ChangedOutside(before, open, m.X1, 26, m.X2, 47));
  // While the tab is open exactly one image block is in use.
  EXPECT_EQ(machine::MaxAvail(), heap - m.TabImageSize);
  toolkit::CloseMenuTab(m);
  EXPECT_EQ(Frame(), before);
  EXPECT_EQ(machine::MaxAvail(), heap);
  EXPECT_EQ(toolkit::menu_loop.TabImage, nullptr);
}

TEST_F(MenuTabTest, TabWithoutMemoryReportsInTheHelpLineAndClosesHarmlessly) {
  // As with a menu, a heap just as large as the image is not enough, so the tab fails to open.
  machine::SetHeapLimit(m.TabImageSize);
  const std::vector<std::uint8_t> before = Frame();
  toolkit::OpenMenuTab(m, "Caption");
  EXPECT_TRUE(m.Failed);
  const std::vector<std::uint8_t> after = Frame();
  EXPECT_TRUE(ChangedInside(before, after, 1, 463, 638, 478));
  EXPECT_FALSE(ChangedOutside(before, after, 1, 463, 638, 478));
  // A caller may close the tab without looking at Failed: after a failed opening this changes
  // neither the screen nor the heap.
  toolkit::CloseMenuTab(m);
  EXPECT_EQ(Frame(), after);
  EXPECT_EQ(machine::MaxAvail(), m.TabImageSize);
}

// The menu below a tab needs more memory than the tab: when only the tab
// fits, the menu reports no choice and closing the tab still puts the strip
// back and gives its block back.
TEST_F(MenuTabTest, TabIsRemovedEvenWhenItsMenuCouldNotOpen) {
  ASSERT_GT(m.ImageSize, m.TabImageSize);
  // Puts the limit about halfway between the two sizes. With a tab of 400 bytes and a menu of 1000
  // it would be 400 + 1 + 300 = 701: the tab fits, and the 301 bytes left are too few for the
  // menu. The assertion above makes sure that the difference is positive.
  machine::SetHeapLimit(m.TabImageSize + 1u + (m.ImageSize - m.TabImageSize) / 2);
  const std::uint32_t heap = machine::MaxAvail();
  const std::vector<std::uint8_t> before = Frame();
  std::int16_t choice = -1;
  RunScript("wait 10000", [&] {
    toolkit::OpenMenuTab(m, "Caption");
    choice = toolkit::RunMarkedMenu(m);
    toolkit::CloseMenuTab(m);
  });
  EXPECT_EQ(choice, 0);
  EXPECT_EQ(machine::MaxAvail(), heap);
  // Only the memory text at (100, 100) of the menu's area is left.
  EXPECT_FALSE(ChangedOutside(before, Frame(), m.X1, m.Y1, m.X2, m.Y2));
}

// --- The bar ------------------------------------------------------------------

struct TrackCase {
  const char* name;
  int start_x, start_y;
  std::string script;
  int choice;
  // The expected MenuLoopState afterwards: 1 after a choice or the Down key, 0 after Esc, and 111
  // when the pointer has dropped below the bar.
  int loop_state;
  int end_y;  // the pointer's row afterwards; 0: not checked
};

class TrackMenuBarTest : public MenuTest, public ::testing::WithParamInterface<TrackCase> {
 protected:
  // The bar is drawn here, so it already belongs to the frame that a test takes before tracking
  // starts.
  void SetUp() override {
    MenuTest::SetUp();
    toolkit::InitMenuBar({.x = 0, .y = 0, .colors = toolkit_test::kColors},
                         {{"ab", "help a"}, {"cde", "help c"}, {"f", "help f"}}, bar);
    toolkit::DrawMenuBar(bar);
  }
  toolkit::MenuBarRec bar;
};

TEST_P(TrackMenuBarTest, FollowsPointerAndKeys) {
  const TrackCase& c = GetParam();
  // The column decides which title is current at first: x = 5 lies on title 1 and x = 30 on title
  // 2, which spans 17 to 41.
  screen::MouseSetPos(static_cast<std::uint16_t>(c.start_x), static_cast<std::uint16_t>(c.start_y));
  const std::vector<std::uint8_t> before = Frame();
  std::int16_t choice = -1;
  const scripted::RunResult r =
      RunScript("wait 20\n" + c.script, [&] { choice = toolkit::TrackMenuBar(bar); });
  ASSERT_TRUE(r.returned);
  EXPECT_EQ(choice, c.choice);
  EXPECT_EQ(toolkit::menu_loop.MenuLoopState, c.loop_state);
  if (c.end_y != 0) {
    EXPECT_EQ(screen::mouse.MouseY, c.end_y);
  }
  // No highlight is left behind; only the help line may have changed.
  EXPECT_FALSE(ChangedOutside(before, Frame(), 1, 463, 638, 478));
}

// Right and Left stop at the last and first title. Down moves the pointer from row 8 to row 10 and
// ends the tracking without a choice, while Up stops at row 1. The pointer may go down to row 19,
// three rows below the bar, and only row 20 ends the tracking. After both buttons have been
// pressed the loop still runs, so Esc has to end it.
INSTANTIATE_TEST_SUITE_P(
    Bar, TrackMenuBarTest,
    ::testing::Values(
        TrackCase{"click", 5, 8, "click 30 8", 2, 1, 0},
        TrackCase{"enter", 30, 8, "key enter", 2, 1, 0},
        TrackCase{"right_stops_at_the_last", 5, 8, "key right right right right enter", 3, 1, 0},
        TrackCase{"left_stops_at_the_first", 30, 8, "key left left left enter", 1, 1, 0},
        TrackCase{"down_leaves_without_choice", 5, 8, "key down", 0, 1, 10},
        TrackCase{"up_stops_at_the_top", 5, 2, "key up\nwait 20\nkey up\nwait 20\nkey esc", 0, 0,
                  1},
        TrackCase{"pointer_below_the_bar", 5, 8, "move 5 19\nwait 20\nmove 5 20", 0, 111, 20},
        TrackCase{"both_buttons_choose_nothing", 5, 8,
                  "down right\ndown left\nwait 50\nup left\nwait 20\nup right\nwait 20\nkey esc", 0,
                  0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TrackMenuBarTest, EscBeforeAnyTitleDrawsNothing) {
  screen::MouseSetPos(5, 8);
  // The key is waiting before the call and the script is empty. TrackMenuBar must therefore not
  // flush the keyboard at its start, or nothing would end it. Esc is taken before any title
  // becomes current, so not even the help line changes.
  machine::PushKey(machine::kEscapeKey);
  const std::vector<std::uint8_t> before = Frame();
  std::int16_t choice = -1;
  RunScript("", [&] { choice = toolkit::TrackMenuBar(bar); });
  EXPECT_EQ(choice, 0);
  EXPECT_EQ(Frame(), before);
}

TEST_F(TrackMenuBarTest, TheTitleUnderThePointerShowsItsHelpLine) {
  screen::MouseSetPos(30, 8);
  RunScript("wait 20\nkey esc", [&] { toolkit::TrackMenuBar(bar); });
  std::vector<std::uint8_t> expected = Frame();
  // Drawing the same text again must change nothing, which proves that tracking had already shown
  // it. The other text afterwards shows that the comparison can tell two help lines apart.
  toolkit::ShowHelpLine(bar, "help c");
  EXPECT_EQ(Frame(), expected);
  toolkit::ShowHelpLine(bar, "help a");
  EXPECT_NE(Frame(), expected);
}

// --- Help line ----------------------------------------------------------------

TEST_F(MenuTest, HelpLineIsCentredAndStartsAtTheLeftWhenTooLong) {
  toolkit::MenuRec m;
  BuildFiveItems(m);
  const char block = static_cast<char>(219);  // a full cell, so ink starts at x
  // The line is 638 pixels wide, so 10 characters start at (638 - 80) / 2 = 279 and 79 at (638 -
  // 632) / 2 = 3. 80 characters need 640 pixels and start at 0, as do 90. The starts never move to
  // the right from one length to the next, so ink left by an earlier text cannot be found first.
  for (const auto& [length, x] :
       std::vector<std::pair<int, int>>{{10, 279}, {79, 3}, {80, 0}, {90, 0}}) {
    toolkit::ShowHelpLine(m, std::string(static_cast<std::size_t>(length), block));
    const std::vector<std::uint8_t> f = Frame();
    int first = -1;
    for (int sx = 1; sx < 640 && first < 0; ++sx) {
      // Looks along one row inside the characters for the first pixel that is not colour 0. The
      // help line begins at screen column 1, hence the 1 added to the expected start.
      if (Pixel(f, sx, 463 + 4) != 0) first = sx;
    }
    EXPECT_EQ(first, 1 + x) << "length " << length;
  }
}

}  // namespace
