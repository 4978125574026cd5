// Configuration files: the complete state of a simulation in 2810 bytes of
// fixed layout (least significant byte first), saved in three variants and
// loaded from the file list or the command line.
#pragma once

#include <string_view>

#include "platform/text.h"

namespace menus {

// The copy of the formula that travels with a file: the caller copies
// FormulaText here before saving and back after loading from the menu.
inline platform::String30 StoredFormulaText;

// Asks for a name and writes NAME.cfg; a failed save keeps the old file.
void SaveConfig();
// Reads and checks the whole file before it changes anything; false (with a
// message) when it cannot be opened or is not a configuration.
bool LoadConfig(std::string_view name);

}  // namespace menus
