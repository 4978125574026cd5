#include "toolkit/file_list.h"

#include <algorithm>
#include <limits>

#include "machine/dos/dos.h"
#include "machine/dos/keyboard.h"
#include "machine/graphics/graphics.h"
#include "numbers/numbers.h"
#include "screen/pointer.h"

namespace toolkit {

namespace {

constexpr std::uint8_t kAnyEntry = 63;
constexpr int kFirstNameRow = 2;
constexpr int kLastNameRow = 9;
constexpr int kRowsShown = kLastNameRow - kFirstNameRow + 1;

using numbers::SaturateU16;
using numbers::Wrap16;

FileListState ReadDirectory(const std::string& mask) {
  FileListState files;
  machine::SearchRec rec;
  machine::FindFirst(mask, kAnyEntry, rec);
  // Every name is kept, however many match; any error ends the list, not
  // only the end of the entries.
  while (machine::DosError() == 0) {
    files.names.push_back(rec.name);
    machine::FindNext(rec);
  }
  return files;
}

bool IsScrollRow(int row) { return row < kFirstNameRow || row > kLastNameRow; }

}  // namespace

void FillFileRows(MenuRec& list, const FileListState& files) {
  for (int row = kFirstNameRow; row <= kLastNameRow; ++row) {
    // With top = 3, row 5 gets index 3 + 5 - 2 = 6, which is names[5]. Rows past the last name get
    // an empty text, which also clears what they held before.
    const std::size_t index = static_cast<std::size_t>(files.top + row - kFirstNameRow);
    std::string_view name;
    if (index >= 1 && index <= files.names.size()) name = files.names[index - 1];
    list.ItemText[static_cast<std::size_t>(row)] =
        name.substr(0, std::min(name.size(), kFileRowChars));
  }
}

void DrawFileRows(const MenuRec& list) {
  screen::MouseHide();
  machine::SetViewPort(Wrap16(list.X1), Wrap16(list.Y1 + 19), Wrap16(list.X2), Wrap16(list.Y2 - 16),
                       true);
  machine::ClearViewPort();
  machine::SetFillStyle(machine::kSolidFill, list.FillColor);
  machine::Bar(1, 1, Wrap16(list.X2 - list.X1 - 1), Wrap16(list.Y2 - list.Y1 - 36));
  machine::SetColor(list.ItemTextColor);
  for (int row = kFirstNameRow; row <= kLastNameRow; ++row) {
    machine::OutTextXY(35, Wrap16(16 * row - 25), list.ItemText[static_cast<std::size_t>(row)]);
  }
  screen::MouseShow();
}

// At the first name top stays 1, but rows, highlight and pointer are still set anew, so current
// always leaves the scroll row.
void ScrollFilesUp(MenuRec& list, FileListState& files, std::int16_t& current) {
  files.top = std::max(1, files.top - 1);
  FillFileRows(list, files);
  DrawFileRows(list);
  current = kFirstNameRow;
  ToggleItemHighlight(list, current);
  screen::MouseSetPos(SaturateU16(list.X1 + 50), SaturateU16(list.Y1 + 20));
}

void ScrollFilesDown(MenuRec& list, FileListState& files, std::int16_t& current) {
  // The cap keeps the sum with top below from overflowing an int.
  const int count = static_cast<int>(std::min<std::size_t>(
      files.names.size(), static_cast<std::size_t>(std::numeric_limits<int>::max() - 8)));
  ++files.top;
  // Takes the step back if row 9 would pass the last name. With 10 names top stops at 3, showing 3
  // to 10; with fewer than eight names it stays 1.
  if (files.top + kRowsShown - 1 > count) --files.top;
  FillFileRows(list, files);
  DrawFileRows(list);
  current = kLastNameRow;
  ToggleItemHighlight(list, current);
  // Between rows 9 and 10, so the row stays 9.
  screen::MouseSetPos(SaturateU16(list.X1 + 50), SaturateU16(list.Y2 - 20));
}

void PickFile(std::string& mask, MenuRec& list) {
  FileListState files = ReadDirectory(mask);
  FillFileRows(list, files);
  OpenMenu(list);
  if (list.Failed) {
    machine::Delay(2000);
    mask.clear();
    return;
  }
  DrawFileRows(list);
  screen::WaitButtonsReleased();
  screen::MouseSetPos(SaturateU16(list.X1 + 25), SaturateU16(list.Y1 + 24));
  screen::MouseShow();

  std::int16_t current = 1;
  std::int16_t previous = 1;
  int chosen = 0;
  menu_loop.MenuLoopState = kLoopRunning;
  menu_loop.MenuKey = ' ';
  ToggleItemHighlight(list, current);
  do {
    screen::MousePoll();
    ItemAtPointer(list, current);
    if (machine::KeyPressed()) {
      menu_loop.MenuKey = machine::ReadKey();
      if (menu_loop.MenuKey == 0) MenuKeys(list, current);
    }
    if (menu_loop.MenuKey == machine::kEscapeKey) {
      chosen = 0;
      menu_loop.MenuLoopState = kLoopEnded;
    }
    if (IsScrollRow(current)) {
      // Repainting the rows wipes any highlight inside them, and a scroll
      // row's band would be left half repainted: take that one off first, and
      // from then on the row the scroll highlighted is the highlighted one.
      if (IsScrollRow(previous)) ToggleItemHighlight(list, previous);
      const std::int16_t before = previous;
      if (current < kFirstNameRow) {
        ScrollFilesUp(list, files, current);
      } else {
        ScrollFilesDown(list, files, current);
      }
      previous = current;
      if (current != before) ShowHelpLine(list, list.HelpText[static_cast<std::size_t>(current)]);
      // A press on a scroll row (a tap, a click as the pointer arrives) is
      // the scroll's: the row the pointer was moved to must not take it.
      if (screen::mouse.MouseButtons != 0) {
        screen::WaitButtonsReleased();
        screen::mouse.MouseButtons = 0;
      }
    }
    if (current != previous) {
      ToggleItemHighlight(list, previous);
      ToggleItemHighlight(list, current);
      ShowHelpLine(list, list.HelpText[static_cast<std::size_t>(current)]);
    }
    if (screen::mouse.MouseButtons == 1 || menu_loop.MenuKey == machine::kEnterKey) {
      chosen = current + files.top - kFirstNameRow;  // the index of the name in that row
      list.Marks[1] = static_cast<std::uint8_t>(current);
      menu_loop.MenuLoopState = kLoopEnded;
    }
    previous = current;
  } while (menu_loop.MenuLoopState != kLoopEnded);
  screen::MouseHide();
  screen::WaitButtonsReleased();
  RestoreUnder(list);
  // A row without a name yields the empty text, like no choice at all.
  if (chosen >= 1 && static_cast<std::size_t>(chosen) <= files.names.size()) {
    mask = files.names[static_cast<std::size_t>(chosen) - 1];
  } else {
    mask.clear();
  }
}

void PickFile(machine::String255& mask, MenuRec& list) {
  std::string text(mask.view());
  PickFile(text, list);
  mask = text;
}

}  // namespace toolkit
