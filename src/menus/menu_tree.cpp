/*
 * Keeps the menu entries as constant tables of text, help, action and value, builds the toolkit's
 * menu records from them, and translates between item numbers and actions. BuildMenuTree
 * initialises the bar first, because the pull-down menus take their x from its title positions;
 * the file list has a fixed place. The lookups read the tables and not the records: TreeMenus
 * pairs the address of each record in the shared tree with its table, and a menu passed in is
 * recognised by that address. Items count from 1 and 0 means not found, so moving a table row
 * renumbers the items after it.
 */
#include "menus/menu_tree.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>

#include "machine/dos/text.h"
#include "numbers/numbers.h"
#include "screen/colours.h"
#include "screen/run_settings.h"
#include "simulation/chain_state.h"

namespace menus {

namespace {

// A CP437 text of the tree, held in a table of its own.
struct TreeText {
  // Fixed room, so that a text can be a compile-time constant. The limit is in CP437 bytes, where
  // an umlaut takes one, not in the longer UTF-8 of the source.
  std::array<char, 128> bytes{};
  std::size_t size = 0;
  // Points into this object's own bytes, so the view must not outlive the TreeText. The tables
  // below have static storage, which keeps their views valid for the whole run.
  constexpr std::string_view view() const { return {bytes.data(), size}; }
};

// Being consteval, it runs during compilation: a text of more than 128 CP437 bytes would index
// past the array and stop the build instead of being cut short.
template <std::size_t N>
consteval TreeText T(const char (&utf8)[N]) {
  const auto cp437 = machine::ConvertToCp437(utf8);
  TreeText text;
  for (std::size_t i = 0; i < cp437.size; ++i) text.bytes[i] = cp437.bytes[i];
  text.size = cp437.size;
  return text;
}

using A = MenuAction;

// Action and value together identify an entry, since several rows may share an action, as the
// three chain lengths do. A row that gives neither falls back to kNone and 0 and counts as a row
// without a function, but it still takes up an item number.
struct TreeEntry {
  TreeText item;
  TreeText help;
  MenuAction action = A::kNone;
  std::int16_t value = 0;
};

// A text for rows without help. It is a TreeText and not the action of the same name, which is
// written A::kNone here.
constexpr TreeText kNone = T("");

// The row order fixes the title numbers: kFileMenu is 1, kExperiment 6, kCalcMenu 7. The titles
// keep the value 0, because BuildMenuTree and PlaceOf look them up with it.
constexpr TreeEntry kBarTitles[] = {
    {T(" Datei "), T(" D a t e n v e r w a l t u n g "), A::kFileMenu},
    {T("  Bild  "), T(" Betrachtungsausschnitt  und  Blickrichtung  einstellen "), A::kImageMenu},
    {T("  Material "), T(" Eigenschaften  des  Mediums  einstellen  ( z.B. Ausbreitungsgeschw. )"),
     A::kMaterialMenu},
    {T("  Startwerte "), T(" Einstellen  der  Ausgangssituation. "), A::kStartMenu},
    {T("  Ränder "), T(" Verschiedene  Randbedingungen  können  gewählt  werden. "),
     A::kBorderMenu},
    {T("  Experimente "), T(" Beliebige Stellen lassen sich mit der Maus auslenken."),
     A::kExperiment},
    {T("  Rechenservice"), T(" Einstellen  von  Berechnungsweise  und  Zahl der Rechenschritte. "),
     A::kCalcMenu},
    // Takes the pointer right of the last title; chosen, it does nothing.
    {T(" "), kNone},
};

constexpr TreeText kFileSeparator = T("-------------------------- ");
// The separators are items 3 and 8, so kLoadConfiguration is item 4 and kEndProgram item 9.
constexpr TreeEntry kFileItems[] = {
    {T("         N E U   "),
     T(" Die Startwerte und Randbedingungen werden alle auf 0 zurückgesetzt."), A::kNewStart},
    {T(" Startwerte zurücksetzen"), T(" Die   Start-   und   Randwerte   werden   zurückgesetzt."),
     A::kResetStartValues},
    {kFileSeparator, kNone},
    {T("  Konfiguration laden "),
     T(" Werte  und  Randbedingungen  einer  gespeicherten  Konfiguration  laden."),
     A::kLoadConfiguration},
    {T("Konfiguration speichern   I"),
     T(" Die  momentanen  Werte  und  Randbedingungen  werden  gespeichert."),
     A::kSaveConfiguration},
    {T("Konfiguration speichern  II"),
     T(" Konfiguration speichern. Beim Wiederaufruf erfolgt Start im Experimentiermodus!"),
     A::kSaveForExperiment},
    {T("Konfiguration speichern III"),
     T(" Konfiguration speichern. Beim Wiederaufruf erfolgt Start im Nonstop-Modus!"),
     A::kSaveForNonstop},
    {kFileSeparator, kNone},
    {T("      E  N  D  E  "), T(" B E E N D E T   D A S   P R O G R A M M "), A::kEndProgram},
};

constexpr TreeText kFileRow = T("              ");  // replaced by a name
constexpr TreeText kFileRowHelp = T(" Auswählen   -   Laden mit Return oder linker Maustaste. ");
// Ten rows: eight for names between a top and a bottom row. None carries an action, so ActionOf
// gives kNone for each of them and cannot tell a name from the two outer rows.
constexpr TreeEntry kFileListRows[] = {
    {T("^^^  LADEN  ^^^  "), kNone},    {kFileRow, kFileRowHelp}, {kFileRow, kFileRowHelp},
    {kFileRow, kFileRowHelp},           {kFileRow, kFileRowHelp}, {kFileRow, kFileRowHelp},
    {kFileRow, kFileRowHelp},           {kFileRow, kFileRowHelp}, {kFileRow, kFileRowHelp},
    {T(" vvv         vvv "), T("   ")},
};

// The value is the chain length itself, so the item for length 16 is found as 3 without any
// arithmetic on item numbers.
constexpr TreeEntry kImageItems[] = {
    {T("Kettenlänge  64"), T(" 64  Kettenglieder  "), A::kChainLength, 64},
    {T("             32"), T(" 32  Kettenglieder "), A::kChainLength, 32},
    {T("             16"), T(" 16  Kettenglieder "), A::kChainLength, 16},
    {T("---------------------"), T(" ")},
    {T(" Farben invertieren "), T(" Die Farben werden invertiert. "), A::kInvertColours},
    {T("    Mono / Color "),
     T(" Schaltet auf Monochrom- bzw. Farb-Darstellung  ( z.B. für eine Hard-Copy )"),
     A::kMonoOrColour},
};

constexpr TreeText kDeviationHelp =
    T(" An der Diagonalen treffen sich zwei unterschiedliche Materialien.");
// Blank and dashed rows count too: the couplings are items 2 to 4 and the deviations 7 to 9.
// "Keine Materialabweichung" comes last here whatever its number is, so take the value from
// ValueOf and do not derive it from the item.
constexpr TreeEntry kMaterialItems[] = {
    {T(" "), kNone},
    {T("   Kopplung   klein "),
     T(" =>  rel. kleinere   Phasen- / Gruppengeschw.  bzw. (Wärme)-Diffusions-Konst."),
     A::kCoupling, simulation::kCouplingSmall},
    {T("   Kopplung   mittel "),
     T(" =>    mittlere    Phasen- / Gruppengeschw.  bzw. (Wärme)-Diffusions-Konst."), A::kCoupling,
     simulation::kCouplingMedium},
    {T("   Kopplung   groß "),
     T(" =>   größere   Phasen- / Gruppengeschw.  bzw. (Wärme)-Diffusions-Konst."), A::kCoupling,
     simulation::kCouplingLarge},
    {T(" "), kNone},
    {T("------------------------ "), kNone},
    {T(" Materialabweichung  I"), kDeviationHelp, A::kMaterialDeviation, simulation::kDeviationI},
    {T(" Materialabweichung  II"), kDeviationHelp, A::kMaterialDeviation, simulation::kDeviationII},
    {T("keine Materialabweichung "), T(" Keine  Materialunterschiede."), A::kMaterialDeviation,
     simulation::kNoDeviation},
};

constexpr TreeEntry kStartItems[] = {
    {T("  'Glocke' "), T("Die momentane Auslenkung läßt sich an verschiedenen Stellen verändern."),
     A::kBell},
    {T("Puls von links"), T(" Eine Störung breitet sich vom linken Rand aus."), A::kPulseFromLeft},
    {T("Puls von rechts"), T(" Eine Störung breitet sich vom rechten Rand aus."),
     A::kPulseFromRight},
};

constexpr TreeText kSideHelp = T(" Seite auswählen    ( zum Festlegen der Randbedingungen ).");
constexpr TreeEntry kBorderItems[] = {
    {T("  Rand links "), kSideHelp, A::kLeftBoundary},
    {T("   rechts"), kSideHelp, A::kRightBoundary},
    {T(" ------------  "), T("                  ")},  // eighteen blanks
    {T("   beide  "), T(" Randbedingungen  für  alle  Seiten  einheitlich  festlegen."),
     A::kBothBoundaries},
};

constexpr TreeText kKindHelp = T("Festlegen   der   Randbedingungen.");
// Stores the kind as a plain number in the entry's value; a reader of ValueOf has to cast it back
// to BoundaryKind.
constexpr TreeEntry Kind(TreeText item, simulation::BoundaryKind kind) {
  return {item, kKindHelp, A::kBoundaryKind, static_cast<std::int16_t>(kind)};
}
// In the order of the kinds' numbers.
constexpr TreeEntry kBoundaryKindItems[] = {
    Kind(T(" unendlich (fast)"), simulation::BoundaryKind::kAbsorbing),
    Kind(T("      offen  "), simulation::BoundaryKind::kFree),
    Kind(T("     fest auf 0  "), simulation::BoundaryKind::kFixedZero),
    Kind(T("     fest auf W1  "), simulation::BoundaryKind::kFixedW1),
    Kind(T("     fest auf 2*W1 "), simulation::BoundaryKind::kFixedTwoW1),
    Kind(T("periodisch (T groß)"), simulation::BoundaryKind::kPeriodicSlow),
    Kind(T("periodisch  "), simulation::BoundaryKind::kPeriodic),
    Kind(T("periodisch (T klein)"), simulation::BoundaryKind::kPeriodicFast),
};

constexpr TreeText kCalcSeparator = T("--------------------------- ");
// kChooseStepsPerImage is item 2 and leads to the rows of kStepsItems; the step count itself
// belongs to the separate action kStepsPerImage there.
constexpr TreeEntry kCalcItems[] = {
    {T("ein Bild weiter (\"+\"-Taste)"),
     T("Das nächste Bild ( nach vorgeg. Zahl von Rechenschritten ) wird gezeigt "), A::kNextImage},
    {T("Rechenschritte zum Folgebild"),
     T("Sie  bestimmen  die  Zahl  der  Berechnungsschritte  zwischen  den  Grafiken"),
     A::kChooseStepsPerImage},
    {kCalcSeparator, kNone},
    {T("         Wellen "), T("Berechnungen  erfolgen  nach  der  Wellengleichung"), A::kWaveMode},
    {T("    Wärme / Diffusion "),
     T("Berechnungen  erfolgen  nach  der  Wärmeleitungs- / Diffusionsgleichung"), A::kHeatMode},
    {T("  Selbst progr. Funktion"),
     T("Hier können Sie eine selbst progr. Funktion anwählen ( siehe Anleitung ! )"),
     A::kFormulaMode},
    {kCalcSeparator, kNone},
    {T(" Eigene Funktion eingeben "),
     T("Sie können eine Funktion für die Berechnung der einzelnen Punkte eingeben."),
     A::kEnterFormula},
    {kCalcSeparator, kNone},
    {T("     Nonstop - Lauf "), T("Berechnung  und  Anzeige  erfolgen  ohne  Zeitverzug. "),
     A::kNonstopRun},
};

constexpr TreeText kStepsHelp = T("Anzahl der Zeitschritte bis zur nächsten Grafik.");
constexpr TreeEntry Steps(TreeText item, std::int16_t steps) {
  return {item, kStepsHelp, A::kStepsPerImage, steps};
}
// The value is the number of steps and not the row: item 4 stands for 10 steps, item 6 for 20.
// InitialStepsItem relies on the first four rows being 1, 2, 5 and 10.
constexpr TreeEntry kStepsItems[] = {
    Steps(T("     1  Zeitschritt   "), 1), Steps(T("     2  Zeitschritte  "), 2),
    Steps(T("     5  Zeitschritte "), 5),  Steps(T("    10  Zeitschritte "), 10),
    Steps(T("    15  Zeitschritte "), 15), Steps(T("    20  Zeitschritte "), 20),
    Steps(T("    30  Zeitschritte"), 30),  Steps(T("    50  Zeitschritte "), 50),
    Steps(T("    75  Zeitschritte "), 75), Steps(T("   100  Zeitschritte "), 100),
};

// Where each table hangs: the title of the bar its menu is under (kNone for
// the bar itself and for the file list) and whether it is a second-level menu.
struct TreeMenu {
  // Used for its address alone, to recognise a menu; the record's contents are not read through
  // it.
  const toolkit::MenuBaseRec* record;
  std::span<const TreeEntry> entries;
  // PlaceOf skips a table whose title is kNone, while CaptionOf searches it as well.
  MenuAction title;
  bool second_level;
};

// The array has a fixed size of 10, so a new menu needs both a row and a larger count. The order
// matters where an action could occur twice, as the searches stop at the first match; the bar
// comes first.
const std::array<TreeMenu, 10>& TreeMenus() {
  static const std::array<TreeMenu, 10> menus = {{
      {&tree.MenuBar, kBarTitles, A::kNone, false},
      {&tree.FileMenu, kFileItems, A::kFileMenu, false},
      {&tree.FileList, kFileListRows, A::kNone, false},
      {&tree.ImageMenu, kImageItems, A::kImageMenu, false},
      {&tree.MaterialMenu, kMaterialItems, A::kMaterialMenu, false},
      {&tree.StartMenu, kStartItems, A::kStartMenu, false},
      {&tree.BorderMenu, kBorderItems, A::kBorderMenu, false},
      {&tree.BoundaryKindMenu, kBoundaryKindItems, A::kBorderMenu, true},
      {&tree.CalcMenu, kCalcItems, A::kCalcMenu, false},
      {&tree.StepsMenu, kStepsItems, A::kCalcMenu, true},
  }};
  return menus;
}

// Compares addresses, not contents: a copy of a record from the tree is not recognised.
std::span<const TreeEntry> EntriesOf(const toolkit::MenuBaseRec& menu) {
  for (const TreeMenu& m : TreeMenus()) {
    if (m.record == &menu) return m.entries;
  }
  // The empty span makes the callers answer kNone or 0 for a foreign menu without a test of their
  // own.
  return {};
}

std::int16_t FindItem(std::span<const TreeEntry> entries, MenuAction action, std::int16_t value) {
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // Both parts must match, so a search for kChainLength with value 0 finds nothing. A search for
    // kNone with 0 would stop at the first separator, which is why PlaceOf and CaptionOf turn that
    // action away beforehand.
    if (entries[i].action == action && entries[i].value == value) {
      return numbers::Wrap16(i + 1);
    }
  }
  return 0;
}

// The (item, help) pairs of a table as the toolkit takes them.
template <std::size_t N>
std::array<toolkit::MenuEntry, N> Entries(const TreeEntry (&table)[N]) {
  std::array<toolkit::MenuEntry, N> entries;
  for (std::size_t i = 0; i < N; ++i) entries[i] = {table[i].item.view(), table[i].help.view()};
  return entries;
}

// Every menu of the tree in the scheme's menu colours.
toolkit::MenuColors MenuColors() {
  // Reads the scheme at the time of the call. Records already built do not follow a later colour
  // change until BuildMenuTree runs again.
  return {.highlight = screen::colours.MenuHighlightColor,
          .item_text = screen::colours.MenuItemColor,
          .text = screen::colours.StatusTextColor,
          .frame = screen::colours.MenuFrameColor,
          .fill = screen::colours.MenuFillColor};
}

template <std::size_t N>
void Build(std::int16_t x, std::int16_t y, const TreeEntry (&table)[N], toolkit::MenuRec& m) {
  const auto entries = Entries(table);
  toolkit::InitMenu({.x = x, .y = y, .colors = MenuColors()}, entries, m);
}

// Index 1 is the slot in which BuildMenuTree puts the marked item of StepsMenu; 0 there stands for
// no marked item.
void Unmark(toolkit::MenuRec& m) { m.Marks[1] = 0; }

// The item of StepsMenu for the steps per image, where the build marks it:
// only the first four.
std::uint8_t InitialStepsItem(std::int16_t steps) {
  const std::int16_t item = FindItem(kStepsItems, A::kStepsPerImage, steps);
  // 10 steps give item 4 and are marked; 20 steps give item 6 and yield 0. A count that is not in
  // the table, such as 7, is already 0 from FindItem and passes the test unchanged.
  return item <= 4 ? static_cast<std::uint8_t>(item) : 0;
}

}  // namespace

void BuildMenuTree() {
  const auto titles = Entries(kBarTitles);
  // Must come before the other builds: the lambda below reads TitleStart, which has no positions
  // for the current bar until this call.
  toolkit::InitMenuBar({.x = 1, .y = 1, .colors = MenuColors()}, titles, tree.MenuBar);
  // The menus hang from the title positions of the bar.
  const auto at = [](MenuAction title) {
    // TitleStart is indexed by the title number from 1, just as FindItem returns it. A title
    // missing from kBarTitles would silently read index 0.
    return tree.MenuBar.TitleStart[static_cast<std::size_t>(FindItem(kBarTitles, title, 0))];
  };
  // The sum is computed as int, and Wrap16 brings it back to the 16-bit coordinate. The offset
  // shifts the menu against its title: with a title starting at 200, this menu starts at 202 and
  // the image menu, with its own title at 200, at 190.
  Build(numbers::Wrap16(at(A::kFileMenu) + 2), 18, kFileItems, tree.FileMenu);
  // The one menu with fixed coordinates, as no title of the bar owns the file list.
  Build(100, 70, kFileListRows, tree.FileList);
  Build(numbers::Wrap16(at(A::kImageMenu) - 10), 18, kImageItems, tree.ImageMenu);
  Build(numbers::Wrap16(at(A::kMaterialMenu) - 25), 18, kMaterialItems, tree.MaterialMenu);
  Build(numbers::Wrap16(at(A::kBorderMenu) - 10), 18, kBorderItems, tree.BorderMenu);
  Unmark(tree.BorderMenu);
  Build(numbers::Wrap16(at(A::kCalcMenu) - 110), 18, kCalcItems, tree.CalcMenu);
  // The menus with a title tab start at y = 47, leaving room for the tab's
  // 22 rows below the bar.
  Build(numbers::Wrap16(at(A::kExperiment) + 10), 47, kStepsItems, tree.StepsMenu);
  // Taken from the settings on every build, so a rebuild replaces a mark set in the meantime with
  // the one that fits the current step count.
  tree.StepsMenu.Marks[1] = InitialStepsItem(screen::settings.StepsPerImage);
  Build(at(A::kExperiment), 47, kBoundaryKindItems, tree.BoundaryKindMenu);
  Unmark(tree.BoundaryKindMenu);
  Build(numbers::Wrap16(at(A::kStartMenu) + 10), 47, kStartItems, tree.StartMenu);
  Unmark(tree.StartMenu);
}

MenuAction ActionOf(const toolkit::MenuBaseRec& menu, std::int16_t item) {
  const std::span<const TreeEntry> entries = EntriesOf(menu);
  // The test against 1 has to stay: item 0 would pass the size comparison and then read the entry
  // before the first.
  if (item < 1 || static_cast<std::size_t>(item) > entries.size()) return A::kNone;
  return entries[static_cast<std::size_t>(item - 1)].action;
}

std::int16_t ValueOf(const toolkit::MenuBaseRec& menu, std::int16_t item) {
  const std::span<const TreeEntry> entries = EntriesOf(menu);
  if (item < 1 || static_cast<std::size_t>(item) > entries.size()) return 0;
  // Entries without a value also give 0, so 0 does not tell a missing item from a plain one;
  // ActionOf does.
  return entries[static_cast<std::size_t>(item - 1)].value;
}

std::int16_t ItemOf(const toolkit::MenuBaseRec& menu, MenuAction action, std::int16_t value) {
  return FindItem(EntriesOf(menu), action, value);
}

MenuPlace PlaceOf(MenuAction action, std::int16_t value) {
  if (action == A::kNone) return {};
  // The bar is searched first, so a title is reported as itself with item 0 and not as a row of
  // some menu.
  if (const std::int16_t title = FindItem(kBarTitles, action, value); title != 0)
    return {title, 0, false};
  for (const TreeMenu& m : TreeMenus()) {
    // Leaves out the bar, already searched above, and the file list, which has no title to report.
    if (m.title == A::kNone) continue;
    if (const std::int16_t item = FindItem(m.entries, action, value); item != 0) {
      // For kStepsPerImage with value 5 this gives title 7, item 3 and second_level true: the item
      // counts within the steps menu, not within the Rechenservice menu above it.
      return {FindItem(kBarTitles, m.title, 0), item, m.second_level};
    }
  }
  return {};
}

std::string_view CaptionOf(MenuAction action, std::int16_t value) {
  if (action == A::kNone) return {};
  for (const TreeMenu& m : TreeMenus()) {
    if (const std::int16_t item = FindItem(m.entries, action, value); item != 0) {
      // The text comes back with the padding blanks of its row. It points into the constant table,
      // so it stays valid after a rebuild or a reset of the tree.
      return m.entries[static_cast<std::size_t>(item - 1)].item.view();
    }
  }
  return {};
}

// Assigns in place, so the addresses held by TreeMenus still fit and the lookups go on working.
// The records themselves need BuildMenuTree before they are shown again.
void ResetMenuTreeState() { tree = MenuTree{}; }

}  // namespace menus
