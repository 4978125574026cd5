// The recording of a run: what the three files hold against what the program
// drew and dumped, the memory bound, and the script commands.
#include "recording/recording.h"

#include <gif_lib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "chain_view/display.h"
#include "golden.h"
#include "machine/dos/keyboard.h"
#include "machine/graphics/graphics.h"
#include "plot_reader.h"
#include "program_fixture.h"
#include "shell/program.h"
#include "simulation/boundaries.h"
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
    recording::ResetRecordingState();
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
  ASSERT_EQ(recording::RecordedImageCount(), 12u);
  const recording::Plot diagram = recording::DrawSpaceTimeDiagram();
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
  // A lower bound than the program's, so that the test stays quick.
  constexpr std::size_t kLimit = 2000;
  recording::Recording.max_images = kLimit;
  recording::StartImageRecording();
  std::vector<std::uint64_t> screens;  // a hash of the screen after each image
  const std::size_t total = kLimit + 150;
  for (std::size_t k = 0; k < total; ++k) {
    simulation::NextImage(5, 0);
    // Far outside the screen on both sides, once: the diagram clips it.
    if (k == 10) (*simulation::chain.ChainNew)[3] = -2000000000;
    if (k == 11) (*simulation::chain.ChainNew)[3] = 2000000000;
    screens.push_back(ScreenHash(platform::FramePixels(), 640 * 480));
    platform::Delay(20);  // the program's clock moves on: a picture every other image
  }
  ASSERT_EQ(recording::RecordedImageCount(), kLimit);
  EXPECT_EQ(recording::DroppedImageCount(), 150u);
  EXPECT_EQ(recording::RecordedImageAt(0).number, 151u);
  EXPECT_EQ(recording::RecordedImageAt(kLimit - 1).number, total);
  int pictures = 0;
  for (std::size_t k = 0; k < recording::RecordedImageCount(); ++k) {
    std::vector<std::uint8_t> pixels;
    int width = 0;
    int height = 0;
    if (!recording::RecordedPicture(k, pixels, width, height)) continue;
    ++pictures;
    ASSERT_EQ(width, 640);
    ASSERT_EQ(height, 480);
    const std::uint32_t number = recording::RecordedImageAt(k).number;
    ASSERT_EQ(ScreenHash(pixels.data(), pixels.size()), screens[number - 1])
        << "picture of image " << number;
  }
  EXPECT_GE(pictures, static_cast<int>(kLimit / 3));
  EXPECT_LT(recording::RecordedPictureBytes(), std::size_t{2} << 20);

  recording::StopImageRecording();
  // The whole run, thinned evenly to a readable height.
  const recording::Plot diagram = recording::DrawSpaceTimeDiagram();
  EXPECT_GT(diagram.width, 640);
  EXPECT_LT(diagram.height, 900);
  std::string error;
  EXPECT_TRUE(recording::WriteRecordingGif(Path("long.gif"), error)) << error;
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
  EXPECT_TRUE(recording::Recording.RecordingRunning);
  EXPECT_EQ(recording::RecordedImageCount(), 3u);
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
      EXPECT_GT(recording::RecordedImageCount(), 30u);
    }
    dumps.push_back(shell::ProgramStateJson());
    screens.push_back(scripted::Screenshot());
  }
  EXPECT_EQ(dumps[0], dumps[1]);
  EXPECT_TRUE(screens[0] == screens[1]) << "the screens differ";
}

// --- The worksheet plots read back ---------------------------------------------

constexpr std::uint32_t kPaperRgb = 0xFFFFFF;
constexpr std::uint32_t kInkRgb = 0x000000;
constexpr std::uint32_t kFirstSeriesRgb = 0xAA0000;  // the probe's first line, the energy's
constexpr std::string_view kDigits = "0123456789";

std::string Utf8ToCp437(std::string_view utf8) { return platform::Cp437FromUtf8(utf8); }

golden::Image ReadPlot(const std::string& path) {
  const auto image = golden::ReadPng(path);
  EXPECT_TRUE(image.has_value()) << path;
  return image.value_or(golden::Image{});
}

bool Contains(const golden::Image& image, std::string_view utf8, std::uint32_t ink = kInkRgb) {
  return !plot_reader::Find(image, Utf8ToCp437(utf8), ink).empty();
}

// The number text that follows a label ("am Ende " → "99,8").
std::string NumberAfter(const golden::Image& image, std::string_view utf8_label) {
  const std::string label = Utf8ToCp437(utf8_label);
  const auto found = plot_reader::Find(image, label);
  if (found.size() != 1) return {};
  return plot_reader::ReadFrom(image, found[0].x + 8 * static_cast<int>(label.size()), found[0].y,
                               "0123456789,-");
}

double GermanNumber(std::string text) {
  std::replace(text.begin(), text.end(), ',', '.');
  return std::stod(text);
}

// Round tick values: a step of 1, 2 or 5 times a power of ten, every tick a
// multiple of it, the ticks one step apart and placed linearly.
void ExpectRoundLinearTicks(const std::vector<plot_reader::Placed>& ticks, bool vertical) {
  ASSERT_GE(ticks.size(), 3u);
  std::vector<std::pair<long long, double>> at;  // value, centre along the axis
  for (const plot_reader::Placed& t : ticks) {
    const double centre = vertical ? t.y + 4.0 : t.x + 4.0 * static_cast<double>(t.text.size());
    at.emplace_back(std::stoll(t.text), centre);
  }
  std::sort(at.begin(), at.end());
  const long long step = at[1].first - at[0].first;
  long long mantissa = step;
  while (mantissa % 10 == 0) mantissa /= 10;
  EXPECT_TRUE(mantissa == 1 || mantissa == 2 || mantissa == 5) << "tick step " << step;
  const double per_unit = (at.back().second - at.front().second) /
                          static_cast<double>(at.back().first - at.front().first);
  for (std::size_t i = 0; i < at.size(); ++i) {
    EXPECT_EQ(at[i].first % step, 0) << at[i].first;
    if (i > 0) {
      EXPECT_EQ(at[i].first - at[i - 1].first, step);
    }
    const double expected =
        at.front().second + per_unit * static_cast<double>(at[i].first - at.front().first);
    EXPECT_NEAR(at[i].second, expected, 1.0) << "tick " << at[i].first;
  }
}

// Where along an axis (x or y pixel) a value lies, from the tick labels.
double PixelOfValue(const std::vector<plot_reader::Placed>& ticks, bool vertical, double value) {
  const auto centre = [&](const plot_reader::Placed& t) {
    return vertical ? t.y + 4.0 : t.x + 4.0 * static_cast<double>(t.text.size());
  };
  const plot_reader::Placed& a = ticks.front();
  const plot_reader::Placed& b = ticks.back();
  const double va = GermanNumber(a.text);
  const double vb = GermanNumber(b.text);
  return centre(a) + (value - va) * (centre(b) - centre(a)) / (vb - va);
}

// The space-time diagram of a pulse, read back: its title, the scale, the
// time axis in steps with round ticks, its height.
TEST_F(RecordingTest, SpaceTimeDiagramSaysWhatItShows) {
  std::string script = kPulseFromTheLeft + "record start\n" +
                       program_test::Repeat("key +\nwait 40\n", 40) + "record stop\nrecord xt " +
                       Path("xt.png") + "\nrecord xt " + Path("xt-1.png") + " 1\nrecord csv " +
                       Path("run.csv") + "\n";
  const auto result = RunProgram(script);
  ASSERT_TRUE(result.failures.empty()) << result.failures.front();
  const golden::Image xt = ReadPlot(Path("xt.png"));

  EXPECT_TRUE(
      Contains(xt, "Wellen  ·  32 Kettenglieder  ·  links: fest auf 0  ·  rechts: fest auf 0"));
  // The time span from the table's first and last time, with a decimal comma.
  std::istringstream csv(ReadText(Path("run.csv")));
  std::string line;
  std::vector<double> times;
  std::getline(csv, line);
  while (std::getline(csv, line)) times.push_back(std::stod(Split(line, ',')[1]));
  ASSERT_EQ(times.size(), 40u);
  char span[32];
  std::snprintf(span, sizeof span, "%.2f", times.back() - times.front());
  std::string seconds = span;
  std::replace(seconds.begin(), seconds.end(), '.', ',');
  EXPECT_TRUE(Contains(xt, "k = 0,01  ·  5 Schritte je Bild  ·  Bild 1 bis 40, " + seconds + " s"))
      << seconds;
  EXPECT_TRUE(Contains(xt, "Zeit in Schritten ↓"));
  EXPECT_TRUE(Contains(xt, "Auslenkungen im Maßstab 1:10"));
  const golden::Image true_size = ReadPlot(Path("xt-1.png"));
  EXPECT_TRUE(Contains(true_size, "Auslenkungen in wahrer Größe (wie auf dem Bildschirm)"));

  // The step labels left of the plot: round, evenly placed, spanning steps
  // 5 to 200 of the 40 images over at least 200 pixels.
  const auto ticks = plot_reader::Words(xt, 0, 40, 68, xt.height - 40, kDigits);
  ExpectRoundLinearTicks(ticks, true);
  const double first_row = PixelOfValue(ticks, true, 5);
  const double last_row = PixelOfValue(ticks, true, 200);
  EXPECT_GE(last_row - first_row, 190.0);
  EXPECT_LE(std::stoll(ticks.front().text), 5 + 50);
  EXPECT_GE(std::stoll(ticks.back().text), 200 - 50);

  // With the chosen factor every row of the plot shows all 32 world lines
  // apart; on the screen's own scale the pulse's lines run into each other.
  const auto separate_lines = [](const golden::Image& image, int y) {
    int runs = 0;
    bool in_run = false;
    for (int x = 72; x < 72 + 640; ++x) {
      const bool ink = image.rgb[static_cast<std::size_t>(y * image.width + x)] == kInkRgb;
      if (ink && !in_run) ++runs;
      in_run = ink;
    }
    return runs;
  };
  int fewest_scaled = 32;
  int fewest_true = 32;
  for (int y = static_cast<int>(first_row) + 2; y < static_cast<int>(last_row) - 2; ++y) {
    fewest_scaled = std::min(fewest_scaled, separate_lines(xt, y));
    fewest_true = std::min(fewest_true, separate_lines(true_size, y));
  }
  EXPECT_EQ(fewest_scaled, 32);
  EXPECT_LT(fewest_true, 32);
}

// The probe of element 16 has its highest and lowest point at the images
// where the table has element 16's extremes.
TEST_F(RecordingTest, ProbePlotHasTheTablesExtremes) {
  const auto result = RunProgram(kPulseFromTheLeft + "record start\n" + Choose(A::kNonstopRun) +
                                 "wait 2500\nkey Space\nwait 100\nrecord stop\nrecord csv " +
                                 Path("run.csv") + "\nrecord probe " + Path("probe.png") + " 16\n");
  ASSERT_TRUE(result.failures.empty()) << result.failures.front();
  std::istringstream csv(ReadText(Path("run.csv")));
  std::string line;
  std::getline(csv, line);
  ASSERT_EQ(Split(line, ',')[17], "16");
  std::vector<long long> values;
  while (std::getline(csv, line)) values.push_back(std::stoll(Split(line, ',')[17]));
  ASSERT_EQ(values.size(), recording::RecordedImageCount());
  const auto [low, high] = std::minmax_element(values.begin(), values.end());
  ASSERT_GT(*high, 50 * simulation::DisplayScale);  // the pulse passed
  ASSERT_LT(*low, -50 * simulation::DisplayScale);  // and came back inverted

  const golden::Image probe = ReadPlot(Path("probe.png"));
  EXPECT_TRUE(Contains(probe, "Glied 16", kFirstSeriesRgb));
  const auto value_label = plot_reader::Find(probe, Utf8ToCp437("Auslenkung in Pixeln"));
  ASSERT_EQ(value_label.size(), 1u);
  const int plot_top = value_label[0].y + 10;
  // The line's topmost and lowest pixels inside the plot.
  int top_x = -1, top_y = probe.height, bottom_x = -1, bottom_y = -1;
  for (int y = plot_top; y < probe.height; ++y) {
    for (int x = 72; x < probe.width; ++x) {
      if (probe.rgb[static_cast<std::size_t>(y * probe.width + x)] != kFirstSeriesRgb) continue;
      if (y < top_y) {
        top_x = x;
        top_y = y;
      }
      if (y > bottom_y) {
        bottom_x = x;
        bottom_y = y;
      }
    }
  }
  ASSERT_GE(top_x, 0);
  // Steps from the time axis' labels under the plot, values from the value
  // axis' labels left of it.
  const auto time_ticks =
      plot_reader::Words(probe, 60, bottom_y + 2, probe.width, probe.height - 20, kDigits);
  ExpectRoundLinearTicks(time_ticks, false);
  const auto value_ticks = plot_reader::Words(probe, 0, plot_top, 68, bottom_y + 20, "0123456789-");
  ASSERT_GE(value_ticks.size(), 3u);
  const auto image_at = [&](int x) {
    // The image whose step lies nearest the column.
    std::size_t best = 0;
    for (std::size_t k = 0; k < recording::RecordedImageCount(); ++k) {
      const double px = PixelOfValue(time_ticks, false, recording::RecordedImageAt(k).step);
      const double best_px = PixelOfValue(time_ticks, false, recording::RecordedImageAt(best).step);
      if (std::abs(px - x) < std::abs(best_px - x)) best = k;
    }
    return best;
  };
  // Flat extremes: any image with the table's extreme value will do, and a
  // column may hold two images.
  const auto near_extreme = [&](std::size_t k, long long extreme) {
    for (std::size_t j = k == 0 ? 0 : k - 1; j <= std::min(k + 1, values.size() - 1); ++j) {
      if (values[j] == extreme) return true;
    }
    return false;
  };
  EXPECT_TRUE(near_extreme(image_at(top_x), *high)) << "top at image " << image_at(top_x) + 1;
  EXPECT_TRUE(near_extreme(image_at(bottom_x), *low))
      << "bottom at image " << image_at(bottom_x) + 1;
  EXPECT_NEAR(
      PixelOfValue(value_ticks, true, static_cast<double>(*high) / simulation::DisplayScale), top_y,
      1.5);
  EXPECT_NEAR(PixelOfValue(value_ticks, true, static_cast<double>(*low) / simulation::DisplayScale),
              bottom_y, 1.5);
}

// A chain set up by hand: 32 elements, a bell of W1 / 4 at rest around
// element 12, both ends as given.
void StartBellChain(simulation::BoundaryKind left, simulation::BoundaryKind right) {
  scripted::InstallMachine();
  shell::ResetProgramState();
  shell::StartMachineAndChain();
  shell::StartScreen();
  ASSERT_TRUE(simulation::ChainAllocated());
  simulation::chain.LeftBoundaryKind = left;
  simulation::chain.RightBoundaryKind = right;
  simulation::ApplyBoundaryKinds();
  for (int i = -1; i <= 33; ++i) {
    const double d = (i - 12) / 3.0;
    const auto v = static_cast<std::int32_t>(simulation::W1 / 4 * std::exp(-d * d));
    for (simulation::ChainArray* level :
         {simulation::chain.ChainNew, simulation::chain.ChainCur, simulation::chain.ChainPrev,
          simulation::chain.ChainPrev2}) {
      (*level)[i] = v;
    }
  }
  simulation::ApplyBoundaryKinds();
  simulation::DrawImage();
}

TEST_F(RecordingTest, EnergyOfAFreeChainStaysAndAnAbsorbingEndTakesItAway) {
  StartBellChain(simulation::BoundaryKind::kFree, simulation::BoundaryKind::kFree);
  recording::StartImageRecording();
  for (int k = 0; k < 1000; ++k) simulation::NextImage(5, 0);
  recording::StopImageRecording();
  ASSERT_EQ(recording::RecordedImageCount(), 1000u);
  const double first = recording::RecordedImageAt(0).Energy();
  ASSERT_GT(first, 0);
  double lowest = first;
  double highest = first;
  for (std::size_t k = 0; k < 1000; ++k) {
    const recording::RecordedImage& image = recording::RecordedImageAt(k);
    lowest = std::min(lowest, image.Energy());
    highest = std::max(highest, image.Energy());
    // The energy moves between the two forms: both take part.
    if (k == 500) {
      EXPECT_GT(image.kinetic, 0.05 * first);
      EXPECT_GT(image.potential, 0.05 * first);
    }
  }
  EXPECT_GT(lowest, 0.99 * first);
  EXPECT_LT(highest, 1.01 * first);
  std::string error;
  ASSERT_TRUE(recording::WritePlot(recording::DrawEnergyPlot(), Path("free.png"), error)) << error;
  const golden::Image free_plot = ReadPlot(Path("free.png"));
  const double free_end = GermanNumber(NumberAfter(free_plot, "am Ende "));
  EXPECT_GE(free_end, 99.0);
  EXPECT_LE(free_end, 101.0);

  StartBellChain(simulation::BoundaryKind::kFree, simulation::BoundaryKind::kAbsorbing);
  recording::StartImageRecording();
  for (int k = 0; k < 1000; ++k) simulation::NextImage(5, 0);
  const double start = recording::RecordedImageAt(0).Energy();
  const double end = recording::RecordedImageAt(999).Energy();
  EXPECT_LT(end, 0.2 * start);
  ASSERT_TRUE(recording::WritePlot(recording::DrawEnergyPlot(), Path("absorbed.png"), error))
      << error;
  const golden::Image absorbed_plot = ReadPlot(Path("absorbed.png"));
  const double absorbed_end = GermanNumber(NumberAfter(absorbed_plot, "am Ende "));
  EXPECT_NEAR(absorbed_end, 100 * end / start, 0.1);
  EXPECT_LT(absorbed_end, 20.0);
}

// Cells as a spreadsheet with German settings reads them: split at ',', ';'
// and tabs outside quotes; a number has a decimal comma (a dot makes text).
std::vector<std::optional<double>> GermanCells(const std::string& line) {
  std::vector<std::optional<double>> cells;
  std::string cell;
  bool quoted = false;
  const auto end_cell = [&] {
    std::optional<double> number;
    std::string text = cell;
    const bool plain = !text.empty() &&
                       text.find_first_not_of("-0123456789,") == std::string::npos &&
                       std::count(text.begin(), text.end(), ',') <= 1;
    if (plain) {
      std::replace(text.begin(), text.end(), ',', '.');
      number = std::stod(text);
    }
    cells.push_back(number);
    cell.clear();
  };
  for (const char c : line) {
    if (c == '"') {
      quoted = !quoted;
    } else if (!quoted && (c == ',' || c == ';' || c == '\t')) {
      end_cell();
    } else {
      cell += c;
    }
  }
  end_cell();
  return cells;
}

TEST_F(RecordingTest, GermanCsvIsReadAsNumbersWithGermanSettings) {
  const auto result = RunProgram(kPulseFromTheLeft + "record start\n" +
                                 program_test::Repeat("key +\nwait 60\n", 6) + "record csv " +
                                 Path("run.csv") + "\nrecord csv " + Path("run-de.csv") + " de\n");
  ASSERT_TRUE(result.failures.empty()) << result.failures.front();
  std::istringstream plain(ReadText(Path("run.csv")));
  std::istringstream german(ReadText(Path("run-de.csv")));
  std::string plain_line;
  std::string german_line;
  std::getline(plain, plain_line);
  std::getline(german, german_line);
  std::string header = plain_line;
  std::replace(header.begin(), header.end(), ',', ';');
  EXPECT_EQ(german_line, header);
  int rows = 0;
  while (std::getline(plain, plain_line)) {
    ASSERT_TRUE(std::getline(german, german_line));
    ++rows;
    const std::vector<std::string> expected = Split(plain_line, ',');
    const auto cells = GermanCells(german_line);
    ASSERT_EQ(cells.size(), expected.size()) << german_line;
    for (std::size_t i = 0; i < cells.size(); ++i) {
      ASSERT_TRUE(cells[i].has_value()) << "row " << rows << " cell " << i << ": " << german_line;
      EXPECT_DOUBLE_EQ(*cells[i], std::stod(expected[i]));
    }
    // The same settings take the plain table's seconds for text.
    EXPECT_FALSE(GermanCells(plain_line)[1].has_value());
  }
  EXPECT_EQ(rows, 6);
}

// Every file a script writes takes the same path: names and folders with
// umlauts as they are, relative to the folder kavent-headless started in.
TEST_F(RecordingTest, UmlautsInNamesAndFolders) {
  const std::filesystem::path folder = dir_ / std::filesystem::u8path("Übungen");
  std::filesystem::create_directories(folder);
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(folder);
  const std::vector<std::string> names = {"Übung.csv", "Übung-de.csv",    "Übung-xt.png",
                                          "Übung.gif", "Übung-probe.png", "Übung-energie.png",
                                          "Übung.png", "Übung.json"};
  const auto result = RunProgram(
      kPulseFromTheLeft + "record start\n" + program_test::Repeat("key +\nwait 60\n", 4) +
      "record csv Übung.csv\nrecord csv Übung-de.csv de\nrecord xt Übung-xt.png\n"
      "record gif Übung.gif\nrecord probe Übung-probe.png 2\nrecord energy Übung-energie.png\n"
      "shot Übung.png\ndump Übung.json\n");
  std::filesystem::current_path(before);
  ASSERT_TRUE(result.failures.empty()) << result.failures.front();
  std::vector<std::string> written;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    written.push_back(entry.path().filename().string());
  }
  std::sort(written.begin(), written.end());
  std::vector<std::string> expected = names;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(written, expected);
}

// Ten minutes at 60 images a second: all kept, memory bounded; past that
// the oldest go, and the files say from which image on they run.
TEST_F(RecordingTest, KeepsTenMinutesOfImages) {
  scripted::InstallMachine();
  shell::ResetProgramState();
  shell::StartMachineAndChain();
  shell::StartScreen();
  ASSERT_TRUE(simulation::ChainAllocated());
  simulation::SetChainLength(64);
  simulation::SetupDisplay();
  simulation::chain.RightBoundaryKind = simulation::BoundaryKind::kPeriodicFast;
  simulation::ApplyBoundaryKinds();
  recording::StartImageRecording();
  constexpr std::size_t kTenMinutes = 36000;
  for (std::size_t k = 0; k < kTenMinutes; ++k) {
    simulation::NextImage(5, 0);
    platform::Delay(16 + (k % 3 == 0 ? 1 : 0));  // 60 images a second
  }
  EXPECT_EQ(recording::RecordedImageCount(), kTenMinutes);
  EXPECT_EQ(recording::DroppedImageCount(), 0u);
  EXPECT_EQ(recording::RecordedImageAt(0).number, 1u);
  EXPECT_GE(recording::RecordedImageAt(kTenMinutes - 1).time_us, 599u * 1000000u);
  const std::size_t bytes = recording::RecordedBytes();
  std::printf("ten minutes of 64 elements: %zu images, %.1f MiB (pictures %.1f MiB)\n",
              recording::RecordedImageCount(), static_cast<double>(bytes) / (1 << 20),
              static_cast<double>(recording::RecordedPictureBytes()) / (1 << 20));
  EXPECT_LT(bytes, std::size_t{96} << 20);
  EXPECT_TRUE(recording::DroppedImagesNote().empty());

  for (int k = 0; k < 100; ++k) {
    simulation::NextImage(5, 0);
    platform::Delay(17);
  }
  EXPECT_EQ(recording::RecordedImageCount(), kTenMinutes);
  EXPECT_EQ(recording::DroppedImageCount(), 100u);
  EXPECT_EQ(recording::RecordedImageAt(0).number, 101u);
  EXPECT_NE(recording::DroppedImagesNote().find("start at image 101"), std::string::npos)
      << recording::DroppedImagesNote();
  EXPECT_LT(recording::RecordedBytes(), std::size_t{96} << 20);
  const recording::Plot diagram = recording::DrawSpaceTimeDiagram();
  const auto image = plot_reader::FromPlot(diagram.width, diagram.height, diagram.rgb);
  EXPECT_TRUE(Contains(
      image, "Aufnahme ab Bild 101; die 100 Bilder davor sind verworfen (Speichergrenze)."));
  EXPECT_TRUE(Contains(image, "Bild 101 bis 36100"));
}

// A chain at rest in a nonstop run of 30 s: its images are all recorded
// from the start on, one per refresh.
TEST_F(RecordingTest, ARestingChainKeepsTheRecordingsStart) {
  const auto result = RunProgram(kLeaveExperiment + "record start\n" + Choose(A::kNonstopRun) +
                                 "wait 30000\nkey Space\nwait 100\nrecord stop\n");
  ASSERT_TRUE(result.failures.empty()) << result.failures.front();
  ASSERT_GE(recording::RecordedImageCount(), 1u);
  EXPECT_EQ(recording::DroppedImageCount(), 0u);
  const recording::RecordedImage& last =
      recording::RecordedImageAt(recording::RecordedImageCount() - 1);
  EXPECT_EQ(recording::RecordedImageAt(0).number, 1u);
  EXPECT_GT(last.LastNumber(), 30u * 50u);
  EXPECT_GE(last.last_time_us, 29u * 1000000u);
}

// Images that changed nothing and came sooner than a display shows images
// are counted but folded into the one before: the table gives the first and
// the last of them.
TEST_F(RecordingTest, ImagesThatChangeNothingAreFolded) {
  scripted::InstallMachine();
  shell::ResetProgramState();
  shell::StartMachineAndChain();
  shell::StartScreen();
  ASSERT_TRUE(simulation::ChainAllocated());
  recording::StartImageRecording();
  constexpr std::uint32_t kImages = 50000;  // more than the recording keeps
  for (std::uint32_t k = 0; k < kImages; ++k) simulation::NextImage(5, 0);
  ASSERT_EQ(recording::RecordedImageCount(), 1u);
  EXPECT_EQ(recording::DroppedImageCount(), 0u);
  EXPECT_EQ(recording::RecordedImageAt(0).number, 1u);
  EXPECT_EQ(recording::RecordedImageAt(0).LastNumber(), kImages);
  EXPECT_EQ(recording::RecordedImageAt(0).last_step, 5u * kImages);
  // A change ends the fold.
  (*simulation::chain.ChainNew)[5] = simulation::W1;
  simulation::NextImage(0, 0);
  EXPECT_EQ(recording::RecordedImageCount(), 2u);
  EXPECT_EQ(recording::RecordedImageAt(1).number, kImages + 1);
  std::istringstream rows(recording::RecordingCsv());
  std::string line;
  std::getline(rows, line);
  std::vector<std::string> numbers;
  while (std::getline(rows, line)) numbers.push_back(Split(line, ',')[0]);
  EXPECT_EQ(numbers,
            (std::vector<std::string>{"1", std::to_string(kImages), std::to_string(kImages + 1)}));
}

// The length changes during the recording: the table keeps every image, the
// diagram ends before the change and says so.
TEST_F(RecordingTest, ADiagramEndsWhereTheChainLengthChanges) {
  const auto result =
      RunProgram(kPulseFromTheLeft + "record start\n" +
                 program_test::Repeat("key +\nwait 60\n", 4) + Choose(A::kChainLength, 16) +
                 "move 300 300\nwait 50\n" + program_test::Repeat("key +\nwait 60\n", 4) +
                 "record xt " + Path("xt.png") + "\nrecord csv " + Path("run.csv") + "\n");
  ASSERT_TRUE(result.failures.empty()) << result.failures.front();
  ASSERT_EQ(recording::RecordedImageCount(), 8u);
  ASSERT_EQ(recording::RecordedImageAt(4).chain_length, 16);
  const golden::Image xt = ReadPlot(Path("xt.png"));
  EXPECT_TRUE(Contains(xt, "Ab Bild 5 hat die Kette 16 Glieder: die Darstellung endet davor."));
  EXPECT_TRUE(Contains(xt, "Bild 1 bis 4,"));
  const std::string csv = ReadText(Path("run.csv"));
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 9);
}

TEST_F(RecordingTest, ProbeAndScaleArgumentsAfterTheName) {
  const auto result = RunProgram(
      kPulseFromTheLeft + "record start\n" + program_test::Repeat("key +\nwait 60\n", 4) +
      "record probe " + Path("my probe.png") + " 3 20\nrecord xt " + Path("my xt.png") + " 0,5\n");
  ASSERT_TRUE(result.failures.empty()) << result.failures.front();
  const golden::Image probe = ReadPlot(Path("my probe.png"));
  EXPECT_TRUE(Contains(probe, "Glied 3", kFirstSeriesRgb));
  EXPECT_TRUE(Contains(probe, "Glied 20", 0x0000AA));  // the second line's colour
  EXPECT_TRUE(Contains(ReadPlot(Path("my xt.png")), "Auslenkungen im Maßstab 1:2"));
}

TEST(RecordingScript, CommandsAreChecked) {
  for (const char* line :
       {"record", "record pause", "record csv", "record start now", "record probe a.png",
        "record probe 16", "record probe a.png 0", "record xt a.png 0", "record xt a.png -2",
        "record energy", "record probe a.png 1 2 3 4 5 6 7 8 9"}) {
    EXPECT_THROW(scripted::QueueScript(std::string(line) + "\n"), std::runtime_error) << line;
  }
}

}  // namespace
