// The two dialogs of the configuration files: saving under a name asked for,
// and loading a named file with the program's messages. The bytes are
// config/'s.
#pragma once

#include <string_view>

#include "config/config_codec.h"
#include "machine/dos/text.h"
#include "toolkit/window.h"

namespace menus {

// The window both routines show their messages in; its FrameColor stays 0.
// The dialogs' only state, free as a struct of one member would be (tests
// read where the last message stood).
inline toolkit::WindowRec MessageWin;

inline constexpr auto kStorageErrorText = machine::Cp437("Speicherfehler  -  Taste drücken ");
inline constexpr auto kNotAConfigText = machine::Cp437("Falsche Kofigurationsdatei!");
// The status line's answer to a character a file name cannot have.
inline constexpr auto kFileNameRefusal =
    machine::Cp437(" Ein Dateiname hat nur Buchstaben A - Z, a - z, Ziffern 0 - 9 und _ ");

// Saves the sources as a file of the variant (SaveRecord).
void SaveConfig(config::SaveVariant variant, const config::ConfigSources& sources);
// Asks for a name (at most 8 characters of "0".."9" and "A".."z", "Test" by
// default; umlauts and ß typed are spelled "Ae" .. "ss", other characters are
// refused with kFileNameRefusal) and writes record to NAME.cfg. Writing goes to a temporary file
// that replaces the old one only when complete, so a failed save keeps what was there and says so;
// a cancelled name writes nothing.
void SaveRecord(const config::ConfigRecord& record);
// Reads the layout's 2810 bytes (no more) and checks them before it changes
// anything: false (after a message) when the file cannot be opened or read
// ("Speicherfehler") or is not a configuration, and then nothing has changed. On true every stored
// field of the targets has been replaced and the view's DrawChainProc follows the loaded
// DisplayStyle; step rule and boundary procedures, and showing the loaded MonoDisplay's colours,
// are the caller's.
bool LoadConfig(std::string_view name, const config::ConfigTargets& targets);

void ResetConfigState();

}  // namespace menus
