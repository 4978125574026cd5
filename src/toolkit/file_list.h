// The file list: the names matching a mask in a ten-row window (rows 2 to 9
// show eight names, rows 1 and 10 scroll), chosen by pointer or keys.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "machine/dos/text.h"
#include "toolkit/menu.h"

namespace toolkit {

// Characters of a name that fit a row; longer names are shown cut and
// returned whole.
inline constexpr std::size_t kFileRowChars = 14;

// The names of one PickFile call and the one shown in row 2.
struct FileListState {
  std::vector<std::string> names;  // every regular file matching, sorted without regard to case
  int top = 1;                     // index (from 1) of the name in row 2
};

// Lists the regular files matching mask (without regard to case) in list, a
// ten-row menu record, and lets the user choose one: mask becomes the chosen
// name, or empty when nothing was chosen (Esc, the pointer leaving the
// window, a row without a name, or too little memory for the window).
void PickFile(std::string& mask, MenuRec& list);
void PickFile(machine::String255& mask, MenuRec& list);

// Rows 2..9 of list show names top .. top + 7 (empty where there is none).
void FillFileRows(MenuRec& list, const FileListState& files);
// Repaints rows 2..9 with their texts.
void DrawFileRows(const MenuRec& list);
// One name back (not before the first) / forward (not past showing the last
// in row 9); redraws the rows, highlights row 2 / row 9 as current and puts
// the pointer inside that row.
void ScrollFilesUp(MenuRec& list, FileListState& files, std::int16_t& current);
void ScrollFilesDown(MenuRec& list, FileListState& files, std::int16_t& current);

}  // namespace toolkit
