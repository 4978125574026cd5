// Runs a prepared lesson as a teacher does: the program started with the
// lesson's file on the command line, or the file chosen in the file list;
// the state dumped after each image.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "backends/scripted/scripted.h"
#include "shell/program.h"
#include "temp_folder.h"

namespace lessons_test {

inline const std::filesystem::path kLessonDir =
    std::filesystem::path(KAVENT_BINARY_DIR) / "lessons";

// The elements -1..131 of one time level, as a dump lists them.
struct Level {
  std::vector<double> values;
  double operator[](int i) const { return values.at(static_cast<std::size_t>(i + 1)); }
};

struct Dump {
  Level now;   // ChainNew, what the screen shows
  Level cur;   // ChainCur
  Level prev;  // ChainPrev, one step earlier
  std::string json;
};

// A number member of a dump ("WaveCoupling1": 0.0599999987).
inline double NumberOf(const std::string& json, const std::string& name) {
  const std::string key = "\"" + name + "\":";
  const std::size_t at = json.find(key);
  EXPECT_NE(at, std::string::npos) << name << " missing in the dump";
  if (at == std::string::npos) return 0;
  return std::stod(json.substr(at + key.size()));
}

// A text member of a dump.
inline std::string TextOf(const std::string& json, const std::string& name) {
  const std::string key = "\"" + name + "\":";
  const std::size_t at = json.find(key);
  if (at == std::string::npos) return {};
  const std::size_t from = json.find('"', at + key.size()) + 1;
  return json.substr(from, json.find('"', from) - from);
}

inline Level LevelOf(const std::string& json, const std::string& name) {
  const std::string key = "\"" + name + "\":[";
  const std::size_t at = json.find(key);
  EXPECT_NE(at, std::string::npos) << name << " missing in the dump";
  Level level;
  if (at == std::string::npos) return level;
  std::istringstream in(json.substr(at + key.size()));
  double v = 0;
  char sep = 0;
  while (in >> v) {
    level.values.push_back(v);
    if (!(in >> sep) || sep != ',') break;
  }
  EXPECT_EQ(level.values.size(), 133u) << name;
  return level;
}

enum class Load { kCommandLine, kFileList };

// Esc leaves the experiment mode of a plain start; the Datei menu's fourth
// item opens the file list, whose first row is under the pointer.
inline const std::string kLoadFirstFromList =
    "wait 100\nkey Esc\nwait 100\nmove 300 300\nwait 100\n"
    "key Esc\nwait 50\nkey Enter\nwait 100\n"
    "key Down\nwait 30\nkey Down\nwait 30\nkey Down\nwait 30\nkey Enter\nwait 300\n"
    "key Enter\nwait 300\nmove 300 300\nwait 100\n";

class LessonRun : public testing::Test {
 protected:
  void SetUp() override {
    folder_.emplace("kavent-lessons");
    dir_ = folder_->path();
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override { folder_.reset(); }

  // Puts the lesson into the program's directory (the only file there).
  void Provide(const std::string& lesson) {
    const std::filesystem::path from = kLessonDir / (lesson + ".cfg");
    ASSERT_TRUE(std::filesystem::exists(from)) << from << " was not built";
    std::filesystem::copy_file(from, dir_ / (lesson + ".cfg"),
                               std::filesystem::copy_options::overwrite_existing);
  }

  scripted::Options OptionsFor(const std::string& lesson, Load load) {
    Provide(lesson);
    scripted::Options options;
    options.dir = dir_.string();
    if (load == Load::kCommandLine) options.args = {lesson + ".cfg"};
    return options;
  }

  static std::string StartOf(Load load) {
    return load == Load::kCommandLine ? "wait 500\n" : kLoadFirstFromList;
  }

  scripted::RunResult Run(const std::string& script, const scripted::Options& options) {
    scripted::InstallMachine(options);
    scripted::QueueScript(script);
    return scripted::Run(shell::ProgramMain);
  }

  // The state right after the load (index 0) and after each of `images`
  // presses of "+".
  std::vector<Dump> Images(const std::string& lesson, int images, Load load = Load::kCommandLine) {
    const scripted::Options options = OptionsFor(lesson, load);
    std::string script = StartOf(load) + "dump " + DumpPath(0) + "\n";
    for (int k = 1; k <= images; ++k) script += "key +\nwait 30\ndump " + DumpPath(k) + "\n";
    const scripted::RunResult result = Run(script, options);
    EXPECT_TRUE(result.failures.empty()) << result.failures.front();
    std::vector<Dump> dumps;
    for (int k = 0; k <= images; ++k) {
      std::ifstream in(DumpPath(k));
      EXPECT_TRUE(in.good()) << "no dump " << DumpPath(k);
      std::stringstream text;
      text << in.rdbuf();
      const std::string json = text.str();
      dumps.push_back(
          {LevelOf(json, "ChainNew"), LevelOf(json, "ChainCur"), LevelOf(json, "ChainPrev"), json});
    }
    return dumps;
  }

  std::string DumpPath(int k) const {
    return (dir_ / ("image-" + std::to_string(k) + ".json")).string();
  }

  std::optional<test_support::TempFolder> folder_;
  std::filesystem::path dir_;
};

}  // namespace lessons_test
