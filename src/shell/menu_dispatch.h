// Carries out the menu-bar title the user chose: runs its pull-down menu and
// the chosen item, calling the parts of the program that own the work.
#pragma once

#include <cstdint>
#include <string>

#include "machine/dos/text.h"
#include "menus/menu_tree.h"

namespace shell {

// title: the bar's item (0 = none, which does nothing).
void DispatchMenuChoice(std::int16_t title);
// The start value items: the bell (placed with the pointer) and the pulses.
void StartValueAction(menus::MenuAction action);

}  // namespace shell
