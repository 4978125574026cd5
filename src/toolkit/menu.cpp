#include "toolkit/menu.h"

#include <algorithm>

#include "machine/dos/dos.h"
#include "machine/dos/keyboard.h"
#include "machine/graphics/graphics.h"
#include "numbers/numbers.h"
#include "screen/pointer.h"

namespace toolkit {

namespace {

constexpr auto kCheckMark = machine::Cp437("√");

using numbers::SaturateU16;
using numbers::Wrap16;

int TextPixels(std::string_view text) { return 8 * static_cast<int>(text.size()); }

void InitMenuRec(const MenuDef& def, std::span<const MenuEntry> entries, MenuBaseRec& m) {
  m.ScreenMaxX = machine::GetMaxX();
  m.HighlightColor = def.colors.highlight;
  m.ItemTextColor = def.colors.item_text;
  m.TextColor = def.colors.text;
  m.FrameColor = def.colors.frame;
  m.FillColor = def.colors.fill;
  int i = 1;
  for (const MenuEntry& entry : entries) {
    if (i > kMaxMenuItems) break;
    m.ItemText[i] = entry.Item;
    m.HelpText[i] = entry.Help;
    ++i;
  }
  for (; i <= kMaxMenuItems; ++i) {
    m.ItemText[i] = std::string_view();
    m.HelpText[i] = std::string_view();
  }
  m.Width = 0;
  m.ImageSize = 0;
  m.TabImageSize = 0;
  // Item 1 always counts, even when empty; texts after the first empty one
  // are ignored.
  int width = 0;
  i = 1;
  do {
    width = std::max(width, TextPixels(m.ItemText[i]) + 15);
    ++i;
  } while (i <= kMaxMenuItems && !m.ItemText[i].empty());
  m.Width = SaturateU16(width);
  m.ItemCount = static_cast<std::uint8_t>(i - 1);
  m.HelpRect = {1, SaturateU16(machine::GetMaxY() - 16), SaturateU16(machine::GetMaxX() - 1),
                SaturateU16(machine::GetMaxY() - 1)};
  m.X1 = SaturateU16(def.x);
  m.Y1 = SaturateU16(def.y);
  m.Failed = false;
  m.SavedImage = nullptr;
}

void SetThickXor(std::uint16_t color) {
  machine::SetColor(color);
  machine::SetLineStyle(machine::kSolidLn, 0, machine::kThickWidth);
  machine::SetWriteMode(machine::kXorPut);
}

std::int16_t MenuLoop(MenuRec& m, bool marked) {
  if (!marked) m.Marks[1] = 0;
  OpenMenu(m);
  if (m.Failed) {
    machine::Delay(2000);
    return 0;
  }
  screen::WaitReleaseAndFlush();
  if (marked) {
    screen::MouseSetPos(SaturateU16(m.X1 + 15), SaturateU16(m.Y1 + 6));
  } else {
    screen::MouseSetPos(SaturateU16(m.X1 + 25), SaturateU16(m.Y1 + 8));
  }
  std::int16_t current = 1;
  std::int16_t previous = 1;
  std::int16_t choice = 0;
  menu_loop.MenuLoopState = kLoopRunning;
  menu_loop.MenuKey = ' ';
  ShowHelpLine(m, m.HelpText[1]);
  ToggleItemHighlight(m, 1);
  do {
    screen::MousePoll();
    ItemAtPointer(m, current);
    // A press on the bar is the title's: it must not choose the item lit last.
    if (screen::mouse.MouseY < kBarRows) {
      RestoreUnder(m);
      return 0;
    }
    if (machine::KeyPressed()) menu_loop.MenuKey = machine::ReadKey();
    if (menu_loop.MenuKey == machine::kExtendedKey) MenuKeys(m, current);
    if (menu_loop.MenuKey == machine::kEscapeKey) {
      RestoreUnder(m);
      return 0;
    }
    if (current != previous) {
      ToggleItemHighlight(m, previous);
      ToggleItemHighlight(m, current);
      ShowHelpLine(m, m.HelpText[current]);
    }
    // A pass that found the pointer outside still gets here, so a click in
    // that very pass chooses the item highlighted last.
    if (screen::mouse.MouseButtons == 1 || menu_loop.MenuKey == machine::kEnterKey) {
      choice = current;
      m.Marks[1] = static_cast<std::uint8_t>(current);
      menu_loop.MenuLoopState = kLoopEnded;
    }
    previous = current;
  } while (menu_loop.MenuLoopState != kLoopEnded);
  RestoreUnder(m);
  screen::WaitReleaseAndFlush();
  return choice;
}

}  // namespace

void InitMenu(const MenuDef& def, std::span<const MenuEntry> entries, MenuRec& m) {
  InitMenuRec(def, entries, m);
  m.Marks = {};
  m.X2 = SaturateU16(m.X1 + m.Width);
  m.Y2 = SaturateU16(m.Y1 + 16 * m.ItemCount + 6);
  m.ImageSize = machine::ImageSize(Wrap16(m.X1), Wrap16(m.Y1), Wrap16(m.X2), Wrap16(m.Y2));
  m.TabImageSize = machine::ImageSize(Wrap16(m.X1), 0, Wrap16(m.X2), 21);
}

void InitMenuBar(const MenuDef& def, std::span<const MenuEntry> entries, MenuBarRec& bar) {
  InitMenuRec(def, entries, bar);
  bar.TitleStart.fill(kAfterLastTitle);
  bar.TitleEnd.fill(kAfterLastTitle);
  bar.TitleStart[0] = kBeforeFirstTitle;
  bar.TitleEnd[0] = kBeforeFirstTitle;
  const int count = bar.ItemCount;
  for (int i = 1; i < count; ++i) {
    bar.TitleStart[i] = Wrap16(bar.TitleEnd[i - 1] + 1);
    bar.TitleEnd[i] = Wrap16(bar.TitleStart[i] + TextPixels(bar.ItemText[i]));
  }
  // The last title sits at the right end of the bar.
  const int length = TextPixels(bar.ItemText[count]);
  bar.TitleStart[count] = Wrap16(machine::GetMaxX() - length - 1);
  bar.TitleEnd[count] = Wrap16(bar.TitleStart[count] + length);
  bar.X1 = 1;
  bar.Y1 = 1;
  bar.X2 = SaturateU16(machine::GetMaxX() - 1);
  bar.Y2 = 16;
  bar.Width = SaturateU16(bar.X2 - bar.X1);
}

void InitMenu(const MenuDef& def, std::initializer_list<MenuEntry> entries, MenuRec& m) {
  InitMenu(def, std::span<const MenuEntry>(entries.begin(), entries.size()), m);
}

void InitMenuBar(const MenuDef& def, std::initializer_list<MenuEntry> entries, MenuBarRec& bar) {
  InitMenuBar(def, std::span<const MenuEntry>(entries.begin(), entries.size()), bar);
}

void DrawMenuBar(MenuBarRec& bar) {
  screen::MouseHide();
  DrawWindowFrame(bar);
  SetWindowView(bar);
  machine::ClearViewPort();
  // The fill covers the frame: the bar shows as a solid band.
  FillWindow(bar);
  machine::SetColor(bar.ItemTextColor);
  for (int i = 1; i <= bar.ItemCount; ++i) {
    machine::OutTextXY(bar.TitleStart[i], 4, bar.ItemText[i]);
  }
  screen::MouseShow();
}

void TitleAtPointer(const MenuBarRec& bar, std::int16_t& current) {
  // MouseX is a screen coordinate while the titles are placed relative to
  // x = 1; the pixel's difference is how the bar has always answered.
  const int x = screen::mouse.MouseX;
  // The wide gap before the last title satisfies the test for both neighbours, and the later match
  // wins. With titles at 0..32, 33..65 and 606..638, x = 300 matches titles 2 and 3 and gives 3.
  for (int i = 1; i <= bar.ItemCount; ++i) {
    if (bar.TitleEnd[i - 1] < x && x < bar.TitleStart[i + 1]) current = Wrap16(i);
  }
}

void MenuBarKeys(const MenuBarRec& bar, std::int16_t& current) {
  if (machine::KeyPressed()) menu_loop.MenuKey = machine::ReadKey();
  switch (static_cast<unsigned char>(menu_loop.MenuKey)) {
    case machine::kScanLeft:
      current = Wrap16(std::max(1, current - 1));
      screen::MouseSetPos(SaturateU16(bar.TitleStart[current] + 15), 10);
      break;
    case machine::kScanRight:
      current = Wrap16(std::min<int>(bar.ItemCount, current + 1));
      screen::MouseSetPos(SaturateU16(bar.TitleStart[current] + 15), 10);
      break;
    case machine::kScanUp:
      screen::MousePoll();
      screen::MouseSetPos(screen::mouse.MouseX, SaturateU16(screen::mouse.MouseY - 2));
      break;
    case machine::kScanDown:
      screen::MousePoll();
      screen::MouseSetPos(screen::mouse.MouseX, SaturateU16(screen::mouse.MouseY + 2));
      menu_loop.MenuLoopState = kLoopEnded;
      break;
    default: break;
  }
}

void ToggleTitleHighlight(const MenuBarRec& bar, std::int16_t k) {
  SetWindowView(bar);
  SetThickXor(bar.HighlightColor);
  screen::MouseCall(machine::MouseFunction::kHide);
  // Six thick lines at y = 1, 4, ..., 16 cover the bar's whole height. No
  // title (k = 0) has no band.
  if (k >= 1 && k <= bar.ItemCount) {
    for (int j = 1; j <= 6; ++j) {
      machine::Line(bar.TitleStart[k], Wrap16(3 * j - 2), bar.TitleEnd[k], Wrap16(3 * j - 2));
    }
  }
  screen::MouseCall(machine::MouseFunction::kShow);
  machine::SetLineStyle(machine::kSolidLn, 0, machine::kNormWidth);
  machine::SetWriteMode(machine::kCopyPut);
}

std::int16_t TrackMenuBar(MenuBarRec& bar) {
  std::int16_t choice = 0;
  std::int16_t current = 0;
  std::int16_t previous = 0;
  menu_loop.MenuLoopState = kLoopRunning;
  menu_loop.MenuKey = ' ';
  do {
    if (machine::KeyPressed()) menu_loop.MenuKey = machine::ReadKey();
    if (menu_loop.MenuKey == machine::kEscapeKey) {
      ToggleTitleHighlight(bar, current);
      return 0;
    }
    if (menu_loop.MenuKey == machine::kExtendedKey) MenuBarKeys(bar, current);
    screen::MousePoll();
    TitleAtPointer(bar, current);
    if (current != previous) {
      ToggleTitleHighlight(bar, previous);
      ToggleTitleHighlight(bar, current);
      ShowHelpLine(bar, bar.HelpText[current]);
    }
    if (screen::mouse.MouseButtons == 1 || menu_loop.MenuKey == machine::kEnterKey) {
      choice = current;
      menu_loop.MenuLoopState = kLoopEnded;
    }
    previous = current;
    if (screen::mouse.MouseY >= 20) menu_loop.MenuLoopState = kLoopLeftBar;
  } while (menu_loop.MenuLoopState != kLoopEnded && menu_loop.MenuLoopState != kLoopLeftBar);
  ToggleTitleHighlight(bar, current);
  return choice;
}

void ShowHelpLine(const MenuBaseRec& m, std::string_view text) {
  machine::SetViewPort(Wrap16(m.HelpRect.x1), Wrap16(m.HelpRect.y1), Wrap16(m.HelpRect.x2),
                       Wrap16(m.HelpRect.y2), true);
  machine::ClearViewPort();
  machine::SetColor(m.TextColor);
  // Integer division truncates toward zero; a line wider than the screen
  // starts at the left edge and is clipped at the right.
  const int x = std::max(0, (m.ScreenMaxX - TextPixels(text)) / 2);
  machine::OutTextXY(Wrap16(x), 4, text);
}

void OpenMenu(MenuRec& m) {
  screen::MouseHide();
  SetWindowView(m);
  SaveUnder(m);
  if (m.Failed) {
    screen::MouseShow();
    return;
  }
  machine::ClearViewPort();
  FillWindow(m);
  DrawWindowFrame(m);
  machine::SetColor(m.ItemTextColor);
  for (int i = 1; i <= m.ItemCount; ++i) {
    machine::OutTextXY(14, Wrap16(16 * i - 8), m.ItemText[i]);
  }
  // Marks beyond the item count are drawn too (and clipped to the box).
  for (int slot = 1; slot <= 3; ++slot) {
    if (m.Marks[slot] != 0) machine::OutTextXY(5, Wrap16(16 * m.Marks[slot] - 8), kCheckMark);
  }
  screen::MouseShow();
}

void ToggleItemHighlight(const MenuRec& m, std::int16_t i) {
  SetWindowView(m);
  SetThickXor(m.HighlightColor);
  screen::MouseCall(machine::MouseFunction::kHide);
  // Five thick lines and one thin one: rows 16i - 11 .. 16i + 4, inside the
  // frame, each row drawn once so that a second call restores it.
  const int b = 16 * i - 13;
  const auto right = Wrap16(m.Width - 2);
  for (int j = 1; j <= 5; ++j) machine::Line(1, Wrap16(b + 3 * j), right, Wrap16(b + 3 * j));
  machine::SetLineStyle(machine::kSolidLn, 0, machine::kNormWidth);
  machine::Line(1, Wrap16(b + 17), right, Wrap16(b + 17));
  screen::MouseCall(machine::MouseFunction::kShow);
  machine::SetWriteMode(machine::kCopyPut);
}

void ItemAtPointer(const MenuRec& m, std::int16_t& current) {
  const int x = screen::mouse.MouseX;
  const int y = screen::mouse.MouseY;
  // The band above a menu that hangs from the bar would reach into the bar's
  // lower rows, where the pointer aims at a title and its press would choose
  // the item lit last.
  if (y > m.Y2 + 9 || y < m.Y1 - 8 || y < kBarRows || x <= m.X1 - 2 || x >= m.X2 + 2) {
    menu_loop.MenuLoopState = kLoopEnded;
    return;
  }
  for (int i = 1; i <= m.ItemCount; ++i) {
    if (m.Y1 + 16 * i - 14 < y && y < m.Y1 + 16 * i + 2) current = Wrap16(i);
  }
}

void MenuKeys(const MenuRec& m, std::int16_t& current) {
  if (machine::KeyPressed()) menu_loop.MenuKey = machine::ReadKey();
  switch (static_cast<unsigned char>(menu_loop.MenuKey)) {
    case machine::kScanUp:
      current = Wrap16(std::max(1, current - 1));
      screen::MouseSetPos(SaturateU16(m.X1 + 15), SaturateU16(m.Y1 - 9 + 16 * current));
      break;
    case machine::kScanDown:
      current = Wrap16(std::min<int>(m.ItemCount, current + 1));
      screen::MouseSetPos(SaturateU16(m.X1 + 15), SaturateU16(m.Y1 - 9 + 16 * current));
      break;
    default: break;
  }
}

std::int16_t RunMenu(MenuRec& m) { return MenuLoop(m, false); }

std::int16_t RunMarkedMenu(MenuRec& m) { return MenuLoop(m, true); }

void OpenMenuTab(MenuRec& m, std::string_view caption) {
  screen::MouseHide();
  machine::SetViewPort(Wrap16(m.X1), Wrap16(m.Y1 - 21), Wrap16(m.X2), Wrap16(m.Y1), true);
  m.Failed = false;
  menu_loop.TabImage = nullptr;
  if (m.TabImageSize != 0 && m.TabImageSize < machine::MaxAvail()) {
    menu_loop.TabImage = machine::GetMem(m.TabImageSize);
  }
  if (menu_loop.TabImage == nullptr) {
    PlayShortageSignal();
    ShowHelpLine(m, kMemoryShortText);
    m.Failed = true;
    screen::MouseShow();
    return;
  }
  machine::GetImage(0, 0, Wrap16(m.Width), 21, menu_loop.TabImage);
  machine::ClearViewPort();
  machine::SetColor(m.FrameColor);
  machine::Rectangle(0, 1, Wrap16(m.X2 - m.X1), 20);
  machine::SetColor(m.TextColor);
  machine::OutTextXY(10, 7, caption);
  screen::MouseShow();
}

void CloseMenuTab(MenuRec& m) {
  // The tab and its menu share Failed, and the menu's save sets it anew; a
  // tab that was saved is put back even when its menu then could not open,
  // so the strip never stays behind and its block is never lost.
  if (menu_loop.TabImage == nullptr) return;
  machine::SetViewPort(Wrap16(m.X1), Wrap16(m.Y1 - 21), Wrap16(m.X2), Wrap16(m.Y1), true);
  screen::MouseHide();
  machine::PutImage(0, 0, menu_loop.TabImage, machine::kCopyPut);
  machine::FreeMem(menu_loop.TabImage, m.TabImageSize);
  menu_loop.TabImage = nullptr;
  screen::MouseShow();
}

// Only overwrites the fields; a block held in TabImage is not freed, so close the tab before
// calling this.
void ResetMenuState() { menu_loop = MenuLoopRec{}; }

}  // namespace toolkit
