// Every menu record of the program: the bar, the pull-down menus under its
// titles, the three second-level menus and the row layout of the file list.
// Items are numbered from 1 in the order they are shown; each entry of the
// tree carries the action it stands for, and the menu dispatch acts on that.
#pragma once

#include <cstdint>

#include "machine/dos/text.h"
#include "toolkit/menu.h"

namespace menus {

// Every record of the tree; BuildMenuTree fills them, again after every
// colour change, and a reset assigns a fresh, empty tree.
struct MenuTree {
  toolkit::MenuBarRec MenuBar;
  toolkit::MenuRec FileMenu;          // title 1
  toolkit::MenuRec ImageMenu;         // title 2
  toolkit::MenuRec MaterialMenu;      // title 3
  toolkit::MenuRec StartMenu;         // title 4, with a title tab
  toolkit::MenuRec BorderMenu;        // title 5
  toolkit::MenuRec BoundaryKindMenu;  // from BorderMenu, with a title tab
  toolkit::MenuRec CalcMenu;          // title 7
  toolkit::MenuRec StepsMenu;         // from CalcMenu item 2, with a title tab
  toolkit::MenuRec FileList;          // rows of the file list
};
inline MenuTree tree;

// What an entry of the tree stands for. Some carry a value (ValueOf): the
// chain length, the coupling level, the material deviation, the boundary
// kind, the steps per image.
enum class MenuAction : std::uint8_t {
  kNone,  // separators, blank lines, the blank last title
  // The titles of the bar.
  kFileMenu,
  kImageMenu,
  kMaterialMenu,
  kStartMenu,
  kBorderMenu,
  kExperiment,
  kCalcMenu,
  // "Datei"
  kNewStart,
  kResetStartValues,
  kLoadConfiguration,
  kSaveConfiguration,
  kSaveForExperiment,  // the file starts in experiment mode
  kSaveForNonstop,     // the file starts the nonstop run
  kEndProgram,
  // "Bild"
  kChainLength,  // value: 64, 32, 16
  kInvertColours,
  kMonoOrColour,
  // "Material"
  kCoupling,           // value: 1 small, 2 medium, 3 large
  kMaterialDeviation,  // value: MaterialDeviation (1 none, 2 I, 3 II)
  // "Startwerte"
  kBell,
  kPulseFromLeft,
  kPulseFromRight,
  // "Ränder", then the kind for the side chosen
  kLeftBoundary,
  kRightBoundary,
  kBothBoundaries,
  kBoundaryKind,  // value: simulation::BoundaryKind
  // "Rechenservice", then the number of steps
  kNextImage,
  kChooseStepsPerImage,
  kWaveMode,
  kHeatMode,
  kFormulaMode,
  kEnterFormula,
  kNonstopRun,
  kStepsPerImage,  // value: time steps per image
};

// The action and value of item `item` of the bar or of one of the tree's
// menus (kNone and 0 for anything else).
MenuAction ActionOf(const toolkit::MenuBaseRec& menu, std::int16_t item);
std::int16_t ValueOf(const toolkit::MenuBaseRec& menu, std::int16_t item);
// The item of the bar or menu that stands for the action with that value
// (0 when it has none).
std::int16_t ItemOf(const toolkit::MenuBaseRec& menu, MenuAction action, std::int16_t value = 0);

// Where an action sits, without a built tree: the title of the bar that it is
// or whose menu holds it, and its item in that menu (0 for a title). A
// second-level menu (boundary kinds, steps) counts as its parent title's.
struct MenuPlace {
  std::int16_t title = 0;
  std::int16_t item = 0;
  bool second_level = false;
};
MenuPlace PlaceOf(MenuAction action, std::int16_t value = 0);
// The item text (CP437) of the entry that stands for the action with that
// value; empty when the tree has none.
std::string_view CaptionOf(MenuAction action, std::int16_t value = 0);

// Captions of the title tabs the main loop puts on the second-level menus.
inline constexpr auto kStartChooseCaption = machine::Cp437("   Auswahl   ");
inline constexpr auto kStartPlaceCaption = machine::Cp437("positionieren");
inline constexpr auto kLeftBoundaryCaption = machine::Cp437("      links ");
inline constexpr auto kRightBoundaryCaption = machine::Cp437("      rechts");
inline constexpr auto kBothBoundariesCaption = machine::Cp437("  alle Ränder");
inline constexpr auto kStepsCaption = machine::Cp437("Zahl d. Rechenschritte");

// Builds every record with the current colour scheme and screen size (the
// graphics mode must be open); clears every Marks, except that
// StepsMenu is marked at the current number of steps per image when it is
// 1, 2, 5 or 10. The caller draws the bar afterwards.
void BuildMenuTree();

void ResetMenuTreeState();

}  // namespace menus
