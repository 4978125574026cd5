// Console text (the Crt unit). Before the graphics screen is up the text goes
// to the terminal; in graphics mode, with direct video off, it is drawn into
// the graphics screen the way the BIOS teletype did: a character cell of 8
// pixels wide, 16 high on VGA (30 rows) and 14 on EGA and Hercules (25 rows).
#include <algorithm>
#include <cstdio>
#include <string>

#include "machine/dos/keyboard.h"
#include "machine/dos/text.h"
#include "machine/graphics/graphics.h"

namespace machine {

namespace {

constexpr int kColumns = 80;
constexpr int kCellWidth = 8;
constexpr int kGlyphHeight = 8;

struct ConsoleState {
  bool direct_video = true;
  // The window, 1-based and inclusive, in screen cells.
  int x1 = 1, y1 = 1, x2 = kColumns, y2 = 25;
  // The cursor, 1-based within the window.
  int column = 1;
  int row = 1;
};

ConsoleState console;

int CellHeight() { return GetMaxY() + 1 >= 480 ? 16 : 14; }
// The Hercules screen's 348 lines hold 24 rows and most of the 25th.
int ScreenRows() { return (GetMaxY() + CellHeight()) / CellHeight(); }

bool DrawsOnGraphics() { return InGraphicsMode() && !console.direct_video; }

// Keeps the current drawing settings; the console must not disturb a caller's.
class SavedGraphicsSettings {
 public:
  SavedGraphicsSettings() {
    GetViewSettings(view_);
    GetFillSettings(fill_);
    GetTextSettings(text_);
    color_ = GetColor();
    x_ = GetX();
    y_ = GetY();
    SetViewPort(0, 0, GetMaxX(), GetMaxY(), true);
  }
  ~SavedGraphicsSettings() {
    SetViewPort(view_.x1, view_.y1, view_.x2, view_.y2, view_.clip);
    SetFillStyle(fill_.pattern, fill_.color);
    SetTextStyle(text_.font, text_.direction, text_.char_size);
    SetColor(color_);
    MoveTo(x_, y_);
  }
  SavedGraphicsSettings(const SavedGraphicsSettings&) = delete;
  SavedGraphicsSettings& operator=(const SavedGraphicsSettings&) = delete;

 private:
  ViewPortType view_;
  FillSettingsType fill_;
  TextSettingsType text_;
  std::uint16_t color_ = 0;
  std::int16_t x_ = 0;
  std::int16_t y_ = 0;
};

void ClearCells(int x1, int y1, int x2, int y2) {
  const int h = CellHeight();
  SetFillStyle(kSolidFill, 0);
  Bar(static_cast<std::int16_t>((x1 - 1) * kCellWidth), static_cast<std::int16_t>((y1 - 1) * h),
      static_cast<std::int16_t>(x2 * kCellWidth - 1), static_cast<std::int16_t>(y2 * h - 1));
}

// One character at the cursor's cell: the cell cleared to colour 0, the glyph
// of the 8 x 8 font in light grey (or white on a two-colour screen) in the
// middle of it.
void DrawCell(char c) {
  const int screen_column = console.x1 + console.column - 1;
  const int screen_row = console.y1 + console.row - 1;
  if (screen_column > kColumns || screen_row > ScreenRows()) return;
  const int h = CellHeight();
  ClearCells(screen_column, screen_row, screen_column, screen_row);
  SetTextStyle(kDefaultFont, kHorizDir, 1);
  SetColor(GetMaxColor() == 1 ? 1 : 7);
  const char text[1] = {c};
  OutTextXY(static_cast<std::int16_t>((screen_column - 1) * kCellWidth),
            static_cast<std::int16_t>((screen_row - 1) * h + (h - kGlyphHeight) / 2),
            std::string_view(text, 1));
}

int WindowWidth() { return console.x2 - console.x1 + 1; }
int WindowHeight() { return console.y2 - console.y1 + 1; }

// The teletype moves on to the next line; at the window's bottom it stays
// on the last line (the picture under the console is not scrolled).
void NewLine() {
  console.column = 1;
  if (console.row < WindowHeight()) ++console.row;
}

void PutOnGraphics(char c) {
  switch (c) {
    case '\r': console.column = 1; return;
    case '\n': NewLine(); return;
    case '\b':
      if (console.column > 1) --console.column;
      return;
    case '\a': return;
    default: break;
  }
  DrawCell(c);
  if (++console.column > WindowWidth()) NewLine();
}

void PutOnTerminal(std::string_view cp437_text) {
  const std::string utf8 = Utf8FromCp437(cp437_text);
  std::fwrite(utf8.data(), 1, utf8.size(), stdout);
  std::fflush(stdout);
}

void Write(std::string_view cp437_text) {
  if (InGraphicsMode()) {
    if (console.direct_video) return;  // into the text page, which is not shown
    SavedGraphicsSettings saved;
    for (const char c : cp437_text) PutOnGraphics(c);
    return;
  }
  PutOnTerminal(cp437_text);
  for (const char c : cp437_text) {
    if (c == '\n') {
      NewLine();
    } else if (c == '\r') {
      console.column = 1;
    } else if (++console.column > WindowWidth()) {
      NewLine();
    }
  }
}

}  // namespace

void ResetConsoleState() { console = ConsoleState{}; }

void SetDirectVideo(bool direct) { console.direct_video = direct; }

void ClrScr() {
  if (DrawsOnGraphics()) {
    SavedGraphicsSettings saved;
    ClearCells(console.x1, console.y1, std::min(console.x2, kColumns),
               std::min(console.y2, ScreenRows()));
  }
  console.column = 1;
  console.row = 1;
}

// Like the Crt unit, a position outside the window is ignored.
void GotoXY(int column, int row) {
  if (column < 1 || row < 1 || column > WindowWidth() || row > WindowHeight()) return;
  console.column = column;
  console.row = row;
}

// A window that does not fit the 80-column screen, or is upside down, is
// ignored, as the Crt unit did.
void Window(int x1, int y1, int x2, int y2) {
  if (x1 < 1 || y1 < 1 || x2 > kColumns || x1 > x2 || y1 > y2) return;
  console.x1 = x1;
  console.y1 = y1;
  console.x2 = x2;
  console.y2 = y2;
  console.column = 1;
  console.row = 1;
}

void WriteText(std::string_view cp437_text) { Write(cp437_text); }

void WriteLine(std::string_view cp437_text) {
  std::string line(cp437_text);
  line += "\r\n";
  if (!InGraphicsMode()) line.erase(line.size() - 2, 1);  // the terminal wants "\n"
  Write(line);
}

int TextScreenRows() { return 25; }

}  // namespace machine
