// The recording of a run: what the three files hold against what the program
// drew and dumped, the memory bound, and the script commands.
#include "recording/recording.h"

#include <gif_lib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "chain_view/display.h"
#include "golden.h"
#include "machine/dos/keyboard.h"
#include "machine/graphics/graphics.h"
#include "program_fixture.h"
#include "shell/program.h"
#include "simulation/chain_state.h"

namespace {

using program_test::Choose;
using program_test::ChooseKind;
using program_test::kLeaveExperiment;
using program_test::RunProgram;
using A = menus::MenuAction;

// A scratch directory per test, removed afterwards.
class RecordingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("kavent-recording-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    simulation::ResetRecordingState();
    std::filesystem::remove_all(dir_);
  }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  std::filesystem::path dir_;
};

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> Split(const std::string& line, char separator) {
  std::vector<std::string> cells;
  std::string cell;
  std::istringstream in(line);
  while (std::getline(in, cell, separator)) cells.push_back(cell);
  if (!line.empty() && line.back() == separator) cells.emplace_back();
  return cells;
}

// ChainNew[1..n] from a dump (the array runs from index -1).
std::vector<long long> DumpedChain(const std::string& json, int n) {
  const auto key = json.find("\"ChainNew\":[");
  EXPECT_NE(key, std::string::npos);
  const auto start = key + 12;
  const auto end = json.find(']', start);
  const std::vector<std::string> cells = Split(json.substr(start, end - start), ',');
  std::vector<long long> values;
  for (int i = 1; i <= n; ++i)
    values.push_back(std::stoll(cells.at(static_cast<std::size_t>(i + 1))));
  return values;
}

std::uint64_t ScreenHash(const std::uint8_t* pixels, std::size_t count) {
  return std::hash<std::string_view>{}(
      std::string_view(reinterpret_cast<const char*>(pixels), count));
}

// A pulse from the left at the start's 32 elements, with the right end fixed:
// the worksheet's set-up.
const std::string kPulseFromTheLeft = kLeaveExperiment + Choose(A::kRightBoundary) +
                                      ChooseKind(simulation::BoundaryKind::kFixedZero) +
                                      "move 300 300\nwait 50\n" + Choose(A::kPulseFromLeft) +
                                      "move 300 300\nwait 50\n";

constexpr int kImages = 6;

std::string ImagesWithDumpsAndShots(const RecordingTest&, const std::string& dir) {
  std::string script = kPulseFromTheLeft + "record start\n";
  for (int k = 1; k <= kImages; ++k) {
    script += "key +\nwait 100\ndump " + dir + "/image" + std::to_string(k) + ".json\n";
    script += "shot " + dir + "/image" + std::to_string(k) + ".png\n";
  }
  script += "record stop\nrecord csv " + dir + "/run.csv\nrecord xt " + dir +
            "/run-xt.png\nrecord gif " + dir + "/run.gif\n";
  return script;
}

TEST_F(RecordingTest, CsvHoldsTheDumpedChainOfEveryImage) {
  const auto result = RunProgram(ImagesWithDumpsAndShots(*this, dir_.string()));
  ASSERT_TRUE(result.failures.empty()) << result.failures.front();

  std::istringstream csv(ReadText(Path("run.csv")));
  std::string line;
  ASSERT_TRUE(std::getline(csv, line));
  const std::vector<std::string> header = Split(line, ',');
  ASSERT_EQ(header.size(), 2u + 2u * 32u);
  EXPECT_EQ(header[0], "Bild");
  EXPECT_EQ(header[1], "Zeit_s");
  EXPECT_EQ(header[2], "1");
  EXPECT_EQ(header[33], "32");
  EXPECT_EQ(header[34], "px1");
  EXPECT_EQ(header[65], "px32");

  double last_time = -1;
  bool moved = false;
  for (int k = 1; k <= kImages; ++k) {
    ASSERT_TRUE(std::getline(csv, line)) << "row of image " << k;
    const std::vector<std::string> cells = Split(line, ',');
    ASSERT_EQ(cells.size(), header.size());
    EXPECT_EQ(cells[0], std::to_string(k));
    // Seconds with a dot and six decimals, growing with every image.
    ASSERT_EQ(cells[1].find(','), std::string::npos);
    ASSERT_EQ(cells[1].size() - cells[1].find('.'), 7u) << cells[1];
    const double time = std::stod(cells[1]);
    EXPECT_GT(time, last_time);
    last_time = time;
    const std::vector<long long> dumped =
        DumpedChain(ReadText(Path("image" + std::to_string(k) + ".json")), 32);
    for (int i = 0; i < 32; ++i) {
      const auto u = static_cast<std::size_t>(i);
      EXPECT_EQ(std::stoll(cells[2 + u]), dumped[u]) << "image " << k << ", element " << i + 1;
      EXPECT_EQ(std::stoll(cells[34 + u]), dumped[u] / simulation::DisplayScale)
          << "image " << k << ", element " << i + 1;
      moved = moved || dumped[u] != 0;
    }
  }
  EXPECT_TRUE(moved) << "the pulse never arrived: a test of zeros";
  EXPECT_FALSE(std::getline(csv, line)) << "one row per image, no more";
}

// The GIF decoded with giflib: each frame laid over the ones before is the
// screen the shot took after that image (but for the pointer, which the
// program's framebuffer never holds).
TEST_F(RecordingTest, GifFramesAreTheRecordedScreens) {
  const auto result = RunProgram(ImagesWithDumpsAndShots(*this, dir_.string()));
  ASSERT_TRUE(result.failures.empty()) << result.failures.front();

  int error = 0;
  GifFileType* gif = DGifOpenFileName(Path("run.gif").c_str(), &error);
  ASSERT_NE(gif, nullptr) << GifErrorString(error);
  ASSERT_EQ(DGifSlurp(gif), GIF_OK) << GifErrorString(gif->Error);
  EXPECT_EQ(gif->SWidth, 640);
  EXPECT_EQ(gif->SHeight, 480);
  ASSERT_NE(gif->SColorMap, nullptr);
  for (int i = 0; i < 16; ++i) {
    const GifColorType c = gif->SColorMap->Colors[i];
    EXPECT_EQ((static_cast<std::uint32_t>(c.Red) << 16) | (c.Green << 8) | c.Blue,
              platform::PaletteRgb(static_cast<std::uint8_t>(i)))
        << "colour " << i;
  }
  // The images are 100 ms apart, more than a picture's 40 ms: one frame each.
  ASSERT_EQ(gif->ImageCount, kImages);

  bool loops = false;
  std::vector<std::uint32_t> canvas(640 * 480, 0);
  int total_cs = 0;
  for (int k = 0; k < gif->ImageCount; ++k) {
    const SavedImage& frame = gif->SavedImages[k];
    for (int e = 0; e < frame.ExtensionBlockCount; ++e) {
      const ExtensionBlock& block = frame.ExtensionBlocks[e];
      if (block.Function == APPLICATION_EXT_FUNC_CODE && block.ByteCount == 11 &&
          std::string(reinterpret_cast<const char*>(block.Bytes), 11) == "NETSCAPE2.0") {
        loops = true;
      }
    }
    GraphicsControlBlock control{};
    ASSERT_EQ(DGifSavedExtensionToGCB(gif, k, &control), GIF_OK);
    EXPECT_EQ(control.DisposalMode, DISPOSE_DO_NOT);
    if (k + 1 < gif->ImageCount) {
      EXPECT_GE(control.DelayTime, 8) << "frame " << k;  // 100 ms and more between images
      EXPECT_LE(control.DelayTime, 16) << "frame " << k;
      total_cs += control.DelayTime;
    }
    const GifImageDesc& d = frame.ImageDesc;
    for (int y = 0; y < d.Height; ++y) {
      for (int x = 0; x < d.Width; ++x) {
        const GifByteType index = frame.RasterBits[y * d.Width + x];
        const GifColorType c = gif->SColorMap->Colors[index];
        canvas[static_cast<std::size_t>((d.Top + y) * 640 + d.Left + x)] =
            (static_cast<std::uint32_t>(c.Red) << 16) | (c.Green << 8) | c.Blue;
      }
    }
    const auto shot = golden::ReadPng(Path("image" + std::to_string(k + 1) + ".png"));
    ASSERT_TRUE(shot.has_value());
    int wrong = 0;
    for (int y = 0; y < 480; ++y) {
      for (int x = 0; x < 640; ++x) {
        if (x >= 300 && x < 312 && y >= 300 && y < 316) continue;  // the pointer
        const auto i = static_cast<std::size_t>(y * 640 + x);
        if (canvas[i] != shot->rgb[i]) ++wrong;
      }
    }
    EXPECT_EQ(wrong, 0) << "frame " << k << " differs from the screen after image " << k + 1;
  }
  EXPECT_TRUE(loops);
  EXPECT_GT(total_cs, 0);
  DGifCloseFile(gif, &error);
}

// A small diagram checked pixel for pixel: 16 elements, a pulse from the
// left, twelve images.
TEST_F(RecordingTest, SpaceTimeDiagramOfAShortPulse) {
  std::string script = kLeaveExperiment + Choose(A::kChainLength, 16) + "move 300 300\nwait 50\n" +
                       Choose(A::kPulseFromLeft) + "move 300 300\nwait 50\nrecord start\n";
  script += program_test::Repeat("key +\nwait 50\n", 12);
  const auto result = RunProgram(script);
  ASSERT_TRUE(result.failures.empty()) << result.failures.front();
  ASSERT_EQ(simulation::chain.ChainLength, 16);
  ASSERT_EQ(simulation::RecordedImageCount(), 12u);
  const simulation::SpaceTimeDiagram diagram = simulation::DrawSpaceTimeDiagram();
  ExpectMatchesGolden(diagram.rgb, diagram.width, diagram.height, "space_time_pulse16");
}

// Past the image limit the oldest go; the pictures of those kept are still
// whole (the oldest kept picture takes over the rows of the one dropped).
TEST_F(RecordingTest, KeepsTheLastImagesAndTheirPictures) {
  scripted::InstallMachine();
  shell::ResetProgramState();
  shell::StartMachineAndChain();
  shell::StartScreen();
  ASSERT_TRUE(simulation::ChainAllocated());
  simulation::chain.LeftPulseCounter = 150;
  simulation::StartImageRecording();
  std::vector<std::uint64_t> screens;  // a hash of the screen after each image
  const std::size_t total = simulation::kMaxRecordedImages + 150;
  for (std::size_t k = 0; k < total; ++k) {
    simulation::NextImage(5, 0);
    // Far outside the screen on both sides, once: the diagram clips it.
    if (k == 10) (*simulation::chain.ChainNew)[3] = -2000000000;
    if (k == 11) (*simulation::chain.ChainNew)[3] = 2000000000;
    screens.push_back(ScreenHash(platform::FramePixels(), 640 * 480));
    platform::Delay(20);  // the program's clock moves on: a picture every other image
  }
  ASSERT_EQ(simulation::RecordedImageCount(), simulation::kMaxRecordedImages);
  EXPECT_EQ(simulation::DroppedImageCount(), 150u);
  EXPECT_EQ(simulation::RecordedImageAt(0).number, 151u);
  EXPECT_EQ(simulation::RecordedImageAt(simulation::kMaxRecordedImages - 1).number, total);
  int pictures = 0;
  for (std::size_t k = 0; k < simulation::RecordedImageCount(); ++k) {
    std::vector<std::uint8_t> pixels;
    int width = 0;
    int height = 0;
    if (!simulation::RecordedPicture(k, pixels, width, height)) continue;
    ++pictures;
    ASSERT_EQ(width, 640);
    ASSERT_EQ(height, 480);
    const std::uint32_t number = simulation::RecordedImageAt(k).number;
    ASSERT_EQ(ScreenHash(pixels.data(), pixels.size()), screens[number - 1])
        << "picture of image " << number;
  }
  EXPECT_GE(pictures, static_cast<int>(simulation::kMaxRecordedImages / 3));
  EXPECT_LT(simulation::RecordedPictureBytes(), std::size_t{2} << 20);

  simulation::StopImageRecording();
  // The whole run, thinned evenly to a readable height.
  const simulation::SpaceTimeDiagram diagram = simulation::DrawSpaceTimeDiagram();
  EXPECT_GT(diagram.width, 640);
  EXPECT_LT(diagram.height, 900);
  std::string error;
  EXPECT_TRUE(simulation::WriteRecordingGif(Path("long.gif"), error)) << error;
}

TEST_F(RecordingTest, AFailedWriteIsReportedAndKeepsTheRecording) {
  const std::string missing = Path("no/such/dir");
  const auto result =
      RunProgram(kPulseFromTheLeft + "record start\nkey +\nwait 100\nkey +\nwait 100\nrecord csv " +
                 missing + "/a.csv\nrecord xt " + missing + "/a.png\nrecord gif " + missing +
                 "/a.gif\nrecord csv " + Path("b.csv") + "\nkey +\nwait 100\n");
  ASSERT_EQ(result.failures.size(), 3u);
  for (const std::string& failure : result.failures) {
    EXPECT_NE(failure.find(missing), std::string::npos) << failure;
  }
  // The recording went on, and the file written after the failures has it.
  EXPECT_TRUE(simulation::RecordingRunning);
  EXPECT_EQ(simulation::RecordedImageCount(), 3u);
  const std::string csv = ReadText(Path("b.csv"));
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 3);  // header and two images
  EXPECT_FALSE(std::filesystem::exists(missing));
}

TEST_F(RecordingTest, NothingRecordedIsAFailure) {
  const auto result = RunProgram(kLeaveExperiment + "record start\nrecord stop\nrecord csv " +
                                 Path("a.csv") + "\nrecord gif " + Path("a.gif") + "\n");
  ASSERT_EQ(result.failures.size(), 2u);
  EXPECT_NE(result.failures[0].find("nothing recorded"), std::string::npos) << result.failures[0];
  EXPECT_FALSE(std::filesystem::exists(Path("a.csv")));
}

// The same run with and without a recording ends with the same chain and
// the same screen.
TEST_F(RecordingTest, RecordingChangesNothingTheProgramComputesOrShows) {
  const std::string images = program_test::Repeat("key +\nwait 60\n", 8) + Choose(A::kNonstopRun) +
                             "wait 500\nkey Space\nwait 100\n";
  std::vector<std::string> dumps;
  std::vector<std::vector<std::uint32_t>> screens;
  for (const bool record : {false, true}) {
    const auto result = RunProgram(kPulseFromTheLeft + (record ? "record start\n" : "") + images);
    ASSERT_TRUE(result.failures.empty()) << result.failures.front();
    if (record) {
      EXPECT_GT(simulation::RecordedImageCount(), 30u);
    }
    dumps.push_back(shell::ProgramStateJson());
    screens.push_back(scripted::Screenshot());
  }
  EXPECT_EQ(dumps[0], dumps[1]);
  EXPECT_TRUE(screens[0] == screens[1]) << "the screens differ";
}

TEST(RecordingScript, CommandsAreChecked) {
  for (const char* line : {"record", "record pause", "record csv", "record start now"}) {
    EXPECT_THROW(scripted::QueueScript(std::string(line) + "\n"), std::runtime_error) << line;
  }
}

}  // namespace
