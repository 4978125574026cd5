// The menu bar across the top of the screen, the pull-down menus below it,
// their help lines at the bottom, check marks and captioned title tabs. The
// toolkit never acts on a choice: a menu returns the number and the menu
// dispatch acts on it. Everything is drawn in the 8 x 8 font and every text
// is measured as 8 pixels per character.
//
// Keys: a menu loop reads the keyboard between pointer polls. Arrow keys
// arrive as the byte 0 followed by the scan code (machine::kScanUp, ...);
// Enter chooses, Esc cancels.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>

#include "machine/dos/text.h"
#include "toolkit/window.h"

namespace toolkit {

inline constexpr int kMaxMenuItems = 10;

struct HelpRectType {
  std::uint16_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

// The fields a menu and the menu bar share, after the window's. Item arrays
// are indexed from 1 (slot 0 is unused).
struct MenuBaseRec : WindowRec {
  std::uint8_t ItemCount = 0;  // texts before the first empty one: 1..10
  std::array<machine::String30, kMaxMenuItems + 1> ItemText{};
  std::array<machine::String80, kMaxMenuItems + 1> HelpText{};
  HelpRectType HelpRect;           // the status line's rectangle
  std::uint16_t TabImageSize = 0;  // bytes to save the strip under the title tab
  std::int16_t ScreenMaxX = 0;     // GetMaxX when built; centres help lines
};

// A pull-down menu.
struct MenuRec : MenuBaseRec {
  // Item numbers drawn with a check mark; 0 leaves a slot empty. Indexed 1..3.
  std::array<std::uint8_t, 4> Marks{};
};

// The menu bar: its items are the titles.
struct MenuBarRec : MenuBaseRec {
  // Left and right x of each title, relative to the bar's viewport. Slot 0
  // holds kBeforeFirstTitle and every slot after the last title
  // kAfterLastTitle, so the hit test treats the first and the last title like
  // the others.
  std::array<std::int16_t, 12> TitleStart{};
  std::array<std::int16_t, 12> TitleEnd{};
};

// One item (or title) and its help line, as CP437 text.
struct MenuEntry {
  std::string_view Item;
  std::string_view Help;
};

// How a menu loop stands; the values are the numbers the state dump shows.
enum LoopState : std::int16_t {
  kLoopRunning = 0,
  // Ended with a choice or because the pointer left the menu (also the Down
  // key in the bar, Esc in the file list).
  kLoopEnded = 1,
  kLoopLeftBar = 111,  // the pointer left the menu bar downward
};

// What the menu loops keep between two loops, as a start leaves it.
struct MenuLoopRec {
  // The last key a menu loop read; a blank when a loop starts.
  char MenuKey = ' ';
  LoopState MenuLoopState = kLoopRunning;
  // The strip saved under the one open title tab.
  void* TabImage = nullptr;
};
inline MenuLoopRec menu_loop;

// The hit test's bounds around the titles (TitleStart, TitleEnd): before the
// first title, and after the last.
inline constexpr std::int16_t kBeforeFirstTitle = -1;
inline constexpr std::int16_t kAfterLastTitle = 5000;
// The rows from the top that belong to the bar: the main loop tracks the bar
// while the pointer is above this row, and an open menu ends there.
inline constexpr std::int16_t kBarRows = 18;

// --- Building -----------------------------------------------------------
// The palette indices a menu is drawn in.
struct MenuColors {
  std::uint16_t highlight = 0;  // XOR band over the current item or title
  std::uint16_t item_text = 0;  // items, titles and check marks
  std::uint16_t text = 0;       // the help line and a tab's caption
  std::uint16_t frame = 0;
  std::uint16_t fill = 0;
};

// Where a menu hangs and how it looks.
struct MenuDef {
  std::int16_t x = 0, y = 0;  // the top left; the bar ignores it
  MenuColors colors;
};

// Up to ten (item, help) pairs; missing pairs count as empty texts. Items are
// cut to 30 characters and help lines to 80. Building clears Marks.
void InitMenu(const MenuDef& def, std::span<const MenuEntry> entries, MenuRec& m);
void InitMenu(const MenuDef& def, std::initializer_list<MenuEntry> entries, MenuRec& m);
// The bar always spans (1, 1) to (GetMaxX - 1, 16). Its titles are packed
// from the left, the last one right-aligned.
void InitMenuBar(const MenuDef& def, std::span<const MenuEntry> entries, MenuBarRec& bar);
void InitMenuBar(const MenuDef& def, std::initializer_list<MenuEntry> entries, MenuBarRec& bar);

// --- The bar ------------------------------------------------------------
void DrawMenuBar(MenuBarRec& bar);
// Follows the pointer and the keys along the bar until a title is chosen
// (left button alone or Enter), Esc, the Down key or the pointer leaving the
// bar downward. Returns the chosen title (0 = none).
std::int16_t TrackMenuBar(MenuBarRec& bar);
// Sets current to the title under the pointer; unchanged where there is none.
void TitleAtPointer(const MenuBarRec& bar, std::int16_t& current);
// The arrow keys of the bar; called when MenuKey is the extended-key prefix.
void MenuBarKeys(const MenuBarRec& bar, std::int16_t& current);
// XOR band over title k; a second call removes it. k = 0 changes nothing.
void ToggleTitleHighlight(const MenuBarRec& bar, std::int16_t k);

// --- Pull-down menus ----------------------------------------------------
// Opens the menu, lets the user choose and closes it. Returns the item (0 =
// none), which Marks[1] keeps when one is chosen. RunMenu clears
// Marks[1] first; RunMarkedMenu shows the marks as the caller left them. A
// menu that cannot save the screen under it does not open: after a pause of
// two seconds it returns 0.
std::int16_t RunMenu(MenuRec& m);
std::int16_t RunMarkedMenu(MenuRec& m);
// Draws the menu with save-under (Failed set when memory is short).
void OpenMenu(MenuRec& m);
// XOR band over item i; a second call removes it.
void ToggleItemHighlight(const MenuRec& m, std::int16_t i);
// Sets current to the item under the pointer. A pointer outside the menu
// (with a tolerance band that stops at the bar) ends the loop: MenuLoopState
// becomes kLoopEnded.
void ItemAtPointer(const MenuRec& m, std::int16_t& current);
// Up and Down arrows, stopping at the first and the last item; the pointer
// follows. Called when MenuKey is the extended-key prefix.
void MenuKeys(const MenuRec& m, std::int16_t& current);

// A captioned strip 22 rows high whose bottom row is the menu's top row,
// with save-under. At most one tab is open at a time.
void OpenMenuTab(MenuRec& m, std::string_view caption);
void CloseMenuTab(MenuRec& m);

// Writes the text centred into the help line (the status line).
void ShowHelpLine(const MenuBaseRec& m, std::string_view text);

void ResetMenuState();

}  // namespace toolkit
