// Runs the whole program on the scripted machine and offers the key sequences
// a user types to reach the menus.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "backends/scripted/scripted.h"
#include "machine/graphics/graphics.h"
#include "menus/config_files.h"
#include "menus/menu_tree.h"
#include "shell/program.h"
#include "simulation/chain_state.h"
#include "temp_folder.h"

namespace program_test {

inline scripted::RunResult RunProgram(const std::string& script, scripted::Options options = {}) {
  scripted::InstallMachine(options);
  scripted::QueueScript(script);
  return scripted::Run(shell::ProgramMain);
}

// A plain start enters the experiment mode; Esc leaves it (the pointer jumps
// above the chain), and moving down leaves the menu bar again.
inline const std::string kLeaveExperiment = "wait 100\nkey Esc\nwait 100\nmove 300 300\nwait 100\n";

inline std::string Repeat(const std::string& lines, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += lines;
  return out;
}

// Esc puts the pointer on the first title; Right walks along the bar.
inline std::string OpenTitle(int title) {
  return "key Esc\nwait 50\n" + Repeat("key Right\nwait 30\n", title - 1) + "key Enter\nwait 100\n";
}

// A menu opens with its first item under the pointer.
inline std::string ChooseItem(int item) {
  return Repeat("key Down\nwait 30\n", item - 1) + "key Enter\nwait 100\n";
}

// The keys that choose an action from the main loop: its title, then its
// item; an action of a second-level menu (a boundary kind, a number of steps)
// is chosen in the menu its parent item has opened.
inline std::string Choose(menus::MenuAction action, std::int16_t value = 0) {
  const menus::MenuPlace place = menus::PlaceOf(action, value);
  EXPECT_NE(place.title, 0) << "the menu tree has no such action";
  if (place.second_level) return ChooseItem(place.item);
  return OpenTitle(place.title) + (place.item == 0 ? "" : ChooseItem(place.item));
}
inline std::string ChooseKind(simulation::BoundaryKind kind) {
  return Choose(menus::MenuAction::kBoundaryKind, static_cast<std::int16_t>(kind));
}

inline std::uint8_t PixelAt(int x, int y) {
  return machine::FramePixels()[static_cast<std::size_t>(y * machine::FrameWidth() + x)];
}

// Each case in a directory of its own, the program's current directory.
class ConfigurationMenu : public testing::Test {
 protected:
  void SetUp() override {
    folder_.emplace("kavent-program");
    dir_ = folder_->path();
    ASSERT_FALSE(dir_.empty());
    options_.dir = dir_.string();
  }
  void TearDown() override { folder_.reset(); }
  std::optional<test_support::TempFolder> folder_;
  std::filesystem::path dir_;
  scripted::Options options_;
};

// The start-up settings as a file records them, without the experiment start.
inline config::ConfigRecord StartUpRecord() {
  shell::ResetProgramState();
  config::ConfigRecord record =
      config::CaptureConfig(shell::ProgramConfigSources(config::StoredFormulaText));
  record.StartInExperimentMode = false;
  record.StartInNonstopMode = false;
  return record;
}

inline void WriteConfig(const std::filesystem::path& path, const config::ConfigRecord& record) {
  const auto bytes = config::EncodeConfig(record);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// Element i at value in every level: a displacement at rest.
inline void SetAtRest(config::ConfigRecord& record, int i, std::int32_t value) {
  for (simulation::ChainArray& level : record.Levels) level[i] = value;
}

// The file list opens with its first file under the pointer.
inline const std::string kLoadFirstFile =
    Choose(menus::MenuAction::kLoadConfiguration) + "wait 200\nkey Enter\nwait 300\n";

}  // namespace program_test
