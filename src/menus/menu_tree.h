// Every menu record of the program: the bar, the pull-down menus under its
// titles, the three second-level menus and the row layout of the file list.
// Items are numbered from 1 in the order they are shown; the menu dispatch
// acts on those numbers.
#pragma once

#include <array>
#include <cstdint>

#include "platform/text.h"
#include "toolkit/menu.h"

namespace menus {

inline toolkit::MenuBarRec MenuBar;
// The title chosen in the bar (0 = none).
inline std::int16_t& MenuChoice = MenuBar.Choice;

inline toolkit::MenuRec FileMenu;          // title 1
inline toolkit::MenuRec ImageMenu;         // title 2
inline toolkit::MenuRec MaterialMenu;      // title 3
inline toolkit::MenuRec StartMenu;         // title 4, with a title tab
inline toolkit::MenuRec BorderMenu;        // title 5
inline toolkit::MenuRec BoundaryKindMenu;  // from BorderMenu, with a title tab
inline toolkit::MenuRec CalcMenu;          // title 7
inline toolkit::MenuRec StepsMenu;         // from CalcMenu item 2, with a title tab
inline toolkit::MenuRec FileList;          // rows of the file list

// Time steps per image of StepsMenu's items 1..10 (slot 0 unused).
inline constexpr std::array<std::int16_t, 11> StepsMenuValues = {0,  1,  2,  5,  10, 15,
                                                                 20, 30, 50, 75, 100};

// Captions of the title tabs the main loop puts on the second-level menus.
inline constexpr auto kStartChooseCaption = platform::Cp437("   Auswahl   ");
inline constexpr auto kStartPlaceCaption = platform::Cp437("positionieren");
inline constexpr auto kLeftBoundaryCaption = platform::Cp437("      links ");
inline constexpr auto kRightBoundaryCaption = platform::Cp437("      rechts");
inline constexpr auto kBothBoundariesCaption = platform::Cp437("  alle Ränder");
inline constexpr auto kStepsCaption = platform::Cp437("Zahl d. Rechenschritte");

// Titles of the bar; title 6 opens no menu and the blank title 8 does nothing.
inline constexpr std::int16_t kFileTitle = 1;
inline constexpr std::int16_t kImageTitle = 2;
inline constexpr std::int16_t kMaterialTitle = 3;
inline constexpr std::int16_t kStartTitle = 4;
inline constexpr std::int16_t kBorderTitle = 5;
inline constexpr std::int16_t kExperimentTitle = 6;
inline constexpr std::int16_t kCalcTitle = 7;
inline constexpr std::int16_t kBlankTitle = 8;

// Builds every record with the current colour scheme and screen size (the
// graphics mode must be open); clears every Marks and Choice, except that
// StepsMenu is marked at the current number of steps per image when it is
// 1, 2, 5 or 10. The caller draws the bar afterwards.
void BuildMenuTree();

void ResetMenuTreeState();

}  // namespace menus
