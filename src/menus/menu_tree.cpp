#include "menus/menu_tree.h"

#include <algorithm>
#include <cstddef>

#include "platform/text.h"
#include "screen/colours.h"
#include "screen/run_settings.h"

namespace menus {

namespace {

// A CP437 text of the tree, held in a table of its own.
struct TreeText {
  std::array<char, 128> bytes{};
  std::size_t size = 0;
  constexpr std::string_view view() const { return {bytes.data(), size}; }
};

template <std::size_t N>
consteval TreeText T(const char (&utf8)[N]) {
  const auto cp437 = platform::ConvertToCp437(utf8);
  TreeText text;
  for (std::size_t i = 0; i < cp437.size; ++i) text.bytes[i] = cp437.bytes[i];
  text.size = cp437.size;
  return text;
}

struct TreeEntry {
  TreeText item;
  TreeText help;
};

constexpr TreeText kNone = T("");

constexpr TreeEntry kBarTitles[] = {
    {T(" Datei "), T(" D a t e n v e r w a l t u n g ")},
    {T("  Bild  "), T(" Betrachtungsausschnitt  und  Blickrichtung  einstellen ")},
    {T("  Material "),
     T(" Eigenschaften  des  Mediums  einstellen  ( z.B. Ausbreitungsgeschw. )")},
    {T("  Startwerte "), T(" Einstellen  der  Ausgangssituation. ")},
    {T("  Ränder "), T(" Verschiedene  Randbedingungen  können  gewählt  werden. ")},
    {T("  Experimente "), T(" Beliebige Stellen lassen sich mit der Maus auslenken.")},
    {T("  Rechenservice"),
     T(" Einstellen  von  Berechnungsweise  und  Zahl der Rechenschritte. ")},
    // Takes the pointer right of the last title; chosen, it does nothing.
    {T(" "), kNone},
};

constexpr TreeText kFileSeparator = T("-------------------------- ");
constexpr TreeEntry kFileItems[] = {
    {T("         N E U   "),
     T(" Die Startwerte und Randbedingungen werden alle auf 0 zurückgesetzt.")},
    {T(" Startwerte zurücksetzen"),
     T(" Die   Start-   und   Randwerte   werden   zurückgesetzt.")},
    {kFileSeparator, kNone},
    {T("  Konfiguration laden "),
     T(" Werte  und  Randbedingungen  einer  gespeicherten  Konfiguration  laden.")},
    {T("Konfiguration speichern   I"),
     T(" Die  momentanen  Werte  und  Randbedingungen  werden  gespeichert.")},
    {T("Konfiguration speichern  II"),
     T(" Konfiguration speichern. Beim Wiederaufruf erfolgt Start im Experimentiermodus!")},
    {T("Konfiguration speichern III"),
     T(" Konfiguration speichern. Beim Wiederaufruf erfolgt Start im Nonstop-Modus!")},
    {kFileSeparator, kNone},
    {T("      E  N  D  E  "), T(" B E E N D E T   D A S   P R O G R A M M ")},
};

constexpr TreeText kFileRow = T("              ");  // replaced by a name
constexpr TreeText kFileRowHelp = T(" Auswählen   -   Laden mit Return oder linker Maustaste. ");
constexpr TreeEntry kFileListRows[] = {
    {T("^^^  LADEN  ^^^  "), kNone},
    {kFileRow, kFileRowHelp},
    {kFileRow, kFileRowHelp},
    {kFileRow, kFileRowHelp},
    {kFileRow, kFileRowHelp},
    {kFileRow, kFileRowHelp},
    {kFileRow, kFileRowHelp},
    {kFileRow, kFileRowHelp},
    {kFileRow, kFileRowHelp},
    {T(" vvv         vvv "), T("   ")},
};

constexpr TreeEntry kImageItems[] = {
    {T("Kettenlänge  64"), T(" 64  Kettenglieder  ")},
    {T("             32"), T(" 32  Kettenglieder ")},
    {T("             16"), T(" 16  Kettenglieder ")},
    {T("---------------------"), T(" ")},
    {T(" Farben invertieren "), T(" Die Farben werden invertiert. ")},
    {T("    Mono / Color "),
     T(" Schaltet auf Monochrom- bzw. Farb-Darstellung  ( z.B. für eine Hard-Copy )")},
};

constexpr TreeText kDeviationHelp =
    T(" An der Diagonalen treffen sich zwei unterschiedliche Materialien.");
constexpr TreeEntry kMaterialItems[] = {
    {T(" "), kNone},
    {T("   Kopplung   klein "),
     T(" =>  rel. kleinere   Phasen- / Gruppengeschw.  bzw. (Wärme)-Diffusions-Konst.")},
    {T("   Kopplung   mittel "),
     T(" =>    mittlere    Phasen- / Gruppengeschw.  bzw. (Wärme)-Diffusions-Konst.")},
    {T("   Kopplung   groß "),
     T(" =>   größere   Phasen- / Gruppengeschw.  bzw. (Wärme)-Diffusions-Konst.")},
    {T(" "), kNone},
    {T("------------------------ "), kNone},
    {T(" Materialabweichung  I"), kDeviationHelp},
    {T(" Materialabweichung  II"), kDeviationHelp},
    {T("keine Materialabweichung "), T(" Keine  Materialunterschiede.")},
};

constexpr TreeEntry kStartItems[] = {
    {T("  'Glocke' "),
     T("Die momentane Auslenkung läßt sich an verschiedenen Stellen verändern.")},
    {T("Puls von links"), T(" Eine Störung breitet sich vom linken Rand aus.")},
    {T("Puls von rechts"), T(" Eine Störung breitet sich vom rechten Rand aus.")},
};

constexpr TreeText kSideHelp = T(" Seite auswählen    ( zum Festlegen der Randbedingungen ).");
constexpr TreeEntry kBorderItems[] = {
    {T("  Rand links "), kSideHelp},
    {T("   rechts"), kSideHelp},
    {T(" ------------  "), T("                  ")},  // eighteen blanks
    {T("   beide  "), T(" Randbedingungen  für  alle  Seiten  einheitlich  festlegen.")},
};

// Item k is boundary kind k.
constexpr TreeText kKindHelp = T("Festlegen   der   Randbedingungen.");
constexpr TreeEntry kBoundaryKindItems[] = {
    {T(" unendlich (fast)"), kKindHelp},   {T("      offen  "), kKindHelp},
    {T("     fest auf 0  "), kKindHelp},   {T("     fest auf W1  "), kKindHelp},
    {T("     fest auf 2*W1 "), kKindHelp}, {T("periodisch (T groß)"), kKindHelp},
    {T("periodisch  "), kKindHelp},        {T("periodisch (T klein)"), kKindHelp},
};

constexpr TreeText kCalcSeparator = T("--------------------------- ");
constexpr TreeEntry kCalcItems[] = {
    {T("ein Bild weiter (\"+\"-Taste)"),
     T("Das nächste Bild ( nach vorgeg. Zahl von Rechenschritten ) wird gezeigt ")},
    {T("Rechenschritte zum Folgebild"),
     T("Sie  bestimmen  die  Zahl  der  Berechnungsschritte  zwischen  den  Grafiken")},
    {kCalcSeparator, kNone},
    {T("         Wellen "), T("Berechnungen  erfolgen  nach  der  Wellengleichung")},
    {T("    Wärme / Diffusion "),
     T("Berechnungen  erfolgen  nach  der  Wärmeleitungs- / Diffusionsgleichung")},
    {T("  Selbst progr. Funktion"),
     T("Hier können Sie eine selbst progr. Funktion anwählen ( siehe Anleitung ! )")},
    {kCalcSeparator, kNone},
    {T(" Eigene Funktion eingeben "),
     T("Sie können eine Funktion für die Berechnung der einzelnen Punkte eingeben.")},
    {kCalcSeparator, kNone},
    {T("     Nonstop - Lauf "), T("Berechnung  und  Anzeige  erfolgen  ohne  Zeitverzug. ")},
};

// Item k stands for StepsMenuValues[k] time steps per image.
constexpr TreeText kStepsHelp = T("Anzahl der Zeitschritte bis zur nächsten Grafik.");
constexpr TreeEntry kStepsItems[] = {
    {T("     1  Zeitschritt   "), kStepsHelp}, {T("     2  Zeitschritte  "), kStepsHelp},
    {T("     5  Zeitschritte "), kStepsHelp},  {T("    10  Zeitschritte "), kStepsHelp},
    {T("    15  Zeitschritte "), kStepsHelp},  {T("    20  Zeitschritte "), kStepsHelp},
    {T("    30  Zeitschritte"), kStepsHelp},   {T("    50  Zeitschritte "), kStepsHelp},
    {T("    75  Zeitschritte "), kStepsHelp},  {T("   100  Zeitschritte "), kStepsHelp},
};

// The (item, help) pairs of a table as the toolkit takes them.
template <std::size_t N>
std::array<toolkit::MenuEntry, N> Entries(const TreeEntry (&table)[N]) {
  std::array<toolkit::MenuEntry, N> entries;
  for (std::size_t i = 0; i < N; ++i) entries[i] = {table[i].item.view(), table[i].help.view()};
  return entries;
}

template <std::size_t N>
void Build(std::int16_t x, std::int16_t y, const TreeEntry (&table)[N], toolkit::MenuRec& m) {
  const auto entries = Entries(table);
  toolkit::InitMenu(x, y, screen::MenuHighlightColor, screen::MenuItemColor, screen::StatusTextColor,
                    screen::MenuFrameColor, screen::MenuFillColor, entries, m);
}

void Unmark(toolkit::MenuRec& m) {
  m.Marks[1] = 0;
  m.Choice = 0;
}

// The item of StepsMenu for the steps per image, where the build marks it.
std::uint8_t InitialStepsItem(std::int16_t steps) {
  for (std::uint8_t k = 1; k <= 4; ++k) {
    if (StepsMenuValues[k] == steps) return k;
  }
  return 0;
}

}  // namespace

void BuildMenuTree() {
  const auto titles = Entries(kBarTitles);
  toolkit::InitMenuBar(1, 1, screen::MenuHighlightColor, screen::MenuItemColor,
                       screen::StatusTextColor, screen::MenuFrameColor, screen::MenuFillColor, titles,
                       MenuBar);
  // The menus hang from the title positions of the bar.
  const auto& at = MenuBar.TitleStart;
  Build(static_cast<std::int16_t>(at[1] + 2), 18, kFileItems, FileMenu);
  Build(100, 70, kFileListRows, FileList);
  Build(static_cast<std::int16_t>(at[2] - 10), 18, kImageItems, ImageMenu);
  Build(static_cast<std::int16_t>(at[3] - 25), 18, kMaterialItems, MaterialMenu);
  Build(static_cast<std::int16_t>(at[5] - 10), 18, kBorderItems, BorderMenu);
  Unmark(BorderMenu);
  Build(static_cast<std::int16_t>(at[7] - 110), 18, kCalcItems, CalcMenu);
  // The menus with a title tab start at y = 47, leaving room for the tab's
  // 22 rows below the bar.
  Build(static_cast<std::int16_t>(at[6] + 10), 47, kStepsItems, StepsMenu);
  StepsMenu.Marks[1] = InitialStepsItem(screen::StepsPerImage);
  StepsMenu.Choice = StepsMenu.Marks[1];
  Build(at[6], 47, kBoundaryKindItems, BoundaryKindMenu);
  Unmark(BoundaryKindMenu);
  Build(static_cast<std::int16_t>(at[4] + 10), 47, kStartItems, StartMenu);
  Unmark(StartMenu);
}

void ResetMenuTreeState() {
  MenuBar = {};
  FileMenu = {};
  ImageMenu = {};
  MaterialMenu = {};
  StartMenu = {};
  BorderMenu = {};
  BoundaryKindMenu = {};
  CalcMenu = {};
  StepsMenu = {};
  FileList = {};
}

}  // namespace menus
