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
#include <limits>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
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
#include "simulation/step_rules.h"
#include "temp_folder.h"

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
    folder_.emplace("kavent-recording");
    dir_ = folder_->path();
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override {
    recording::ResetRecordingState();
    folder_.reset();
  }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  std::optional<test_support::TempFolder> folder_;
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

// A whole chain array from a dump, from cell -1 on (index = cell + 1).
std::vector<long long> DumpedArray(const std::string& json, const std::string& name) {
  const std::string key = "\"" + name + "\":[";
  const auto found = json.find(key);
  EXPECT_NE(found, std::string::npos) << name;
  if (found == std::string::npos) return {};
  const auto start = found + key.size();
  const auto end = json.find(']', start);
  std::vector<long long> values;
  for (const std::string& cell : Split(json.substr(start, end - start), ',')) {
    values.push_back(std::stoll(cell));
  }
  return values;
}

// ChainNew[1..n] from a dump.
std::vector<long long> DumpedChain(const std::string& json, int n) {
  const std::vector<long long> cells = DumpedArray(json, "ChainNew");
  return {cells.begin() + 2, cells.begin() + 2 + n};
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

// The table's columns after the elements, by name.
constexpr const char* kAfterElements[] = {"Schritt",
                                          "0",
                                          "n+1",
                                          "E_kin_px2",
                                          "E_pot_px2",
                                          "E_ges_px2",
                                          "Modus",
                                          "Kopplung_1",
                                          "Kopplung_2",
                                          "Material_2_ab_Glied",
                                          "Rand_links",
                                          "Rand_rechts",
                                          "Schritte_je_Bild",
                                          "Periode_links_Schritte",
                                          "Periode_rechts_Schritte"};

// The energy of a dumped chain as docs/headless.md defines it, from its
// ChainNew and ChainPrev, in pixels squared.
double DumpedEnergy(const std::string& json, int first, int last, double k) {
  const std::vector<long long> now = DumpedArray(json, "ChainNew");
  const std::vector<long long> before = DumpedArray(json, "ChainPrev");
  const auto at = [](const std::vector<long long>& a, int cell) {
    return static_cast<double>(a.at(static_cast<std::size_t>(cell + 1)));
  };
  double energy = 0;
  for (int i = first; i <= last; ++i) {
    const double v = at(now, i) - at(before, i);
    energy += v * v / 2;
    if (i < last) {
      energy += k * (at(now, i + 1) - at(now, i)) * (at(before, i + 1) - at(before, i)) / 2;
    }
  }
  return energy / 1e10;
}

TEST_F(RecordingTest, CsvHoldsTheDumpedChainOfEveryImage) {
  const auto result = RunProgram(ImagesWithDumpsAndShots(*this, dir_.string()));
  ASSERT_TRUE(result.failures.empty()) << result.failures.front();

  std::istringstream csv(ReadText(Path("run.csv")));
  std::string line;
  ASSERT_TRUE(std::getline(csv, line));
  const std::vector<std::string> header = Split(line, ',');
  ASSERT_EQ(header.size(), 2u + 2u * 32u + std::size(kAfterElements));
  EXPECT_EQ(header[0], "Bild");
  EXPECT_EQ(header[1], "Zeit_s");
  EXPECT_EQ(header[2], "1");
  EXPECT_EQ(header[33], "32");
  EXPECT_EQ(header[34], "px1");
  EXPECT_EQ(header[65], "px32");
  for (std::size_t i = 0; i < std::size(kAfterElements); ++i) {
    EXPECT_EQ(header[66 + i], kAfterElements[i]);
  }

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
    const std::string json = ReadText(Path("image" + std::to_string(k) + ".json"));
    const std::vector<long long> dumped = DumpedChain(json, 32);
    for (int i = 0; i < 32; ++i) {
      const auto u = static_cast<std::size_t>(i);
      EXPECT_EQ(std::stoll(cells[2 + u]), dumped[u]) << "image " << k << ", element " << i + 1;
      EXPECT_EQ(std::stoll(cells[34 + u]), dumped[u] / simulation::DisplayScale)
          << "image " << k << ", element " << i + 1;
      moved = moved || dumped[u] != 0;
    }
    // The pulse drives the left end's cell 0, which the fixed right end
    // (holding element 32) has no counterpart of.
    const std::vector<long long> cells_new = DumpedArray(json, "ChainNew");
    EXPECT_EQ(cells[66], std::to_string(5 * k));
    EXPECT_EQ(cells[67], std::to_string(cells_new[1])) << "cell 0 of image " << k;
    EXPECT_EQ(cells[68], "") << "cell 33 takes no part at a fixed end";
    const double energy = DumpedEnergy(json, 0, 32, 0.01);
    EXPECT_NEAR(std::stod(cells[71]), energy, 1e-6 + 1e-9 * energy) << "image " << k;
    EXPECT_NEAR(std::stod(cells[69]) + std::stod(cells[70]), std::stod(cells[71]), 2e-6);
    EXPECT_EQ(
        std::vector<std::string>(cells.begin() + 72, cells.end()),
        (std::vector<std::string>{"Welle", "0.01", "0.01", "", "fest 0", "fest 0", "5", "", ""}));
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
              machine::PaletteRgb(static_cast<std::uint8_t>(i)))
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
  ASSERT_TRUE(simulation::ChainAllocated(simulation::chain));
  simulation::chain.LeftPulseCounter = 150;
  // A lower bound than the program's, so that the test stays quick.
  constexpr std::size_t kLimit = 2000;
  recording::Recording.max_images = kLimit;
  recording::StartImageRecording();
  std::vector<std::uint64_t> screens;  // a hash of the screen after each image
  const std::size_t total = kLimit + 150;
  for (std::size_t k = 0; k < total; ++k) {
    chain_view::NextImage(simulation::chain, chain_view::view, {5});
    // Far outside the screen on both sides, once: the diagram clips it.
    if (k == 10) (*simulation::chain.ChainNew)[3] = -2000000000;
    if (k == 11) (*simulation::chain.ChainNew)[3] = 2000000000;
    screens.push_back(ScreenHash(machine::FramePixels(), 640 * 480));
    machine::Delay(20);  // the program's clock moves on: a picture every other image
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

std::string Utf8ToCp437(std::string_view utf8) { return machine::Cp437FromUtf8(utf8); }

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
  EXPECT_TRUE(Contains(xt, "k = 0,01  ·  5 Schritte je Bild  ·  Bild 1 bis 40, Schritt 5 bis 200"));
  EXPECT_TRUE(Contains(xt, "gezeigt in " + seconds +
                               " s der Uhr des Programms; die Zeit der Kette zählt in Schritten"))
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
  ASSERT_TRUE(simulation::ChainAllocated(simulation::chain));
  simulation::chain.LeftBoundaryKind = left;
  simulation::chain.RightBoundaryKind = right;
  simulation::ApplyBoundaryKinds(simulation::chain);
  for (int i = -1; i <= 33; ++i) {
    const double d = (i - 12) / 3.0;
    const auto v = static_cast<std::int32_t>(simulation::W1 / 4 * std::exp(-d * d));
    for (simulation::ChainArray* level :
         {simulation::chain.ChainNew, simulation::chain.ChainCur, simulation::chain.ChainPrev,
          simulation::chain.ChainPrev2}) {
      (*level)[i] = v;
    }
  }
  simulation::ApplyBoundaryKinds(simulation::chain);
  chain_view::DrawImage(simulation::chain, chain_view::view);
}

TEST_F(RecordingTest, EnergyOfAFreeChainStaysAndAnAbsorbingEndTakesItAway) {
  StartBellChain(simulation::BoundaryKind::kFree, simulation::BoundaryKind::kFree);
  recording::StartImageRecording();
  for (int k = 0; k < 1000; ++k) chain_view::NextImage(simulation::chain, chain_view::view, {5});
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
  for (int k = 0; k < 1000; ++k) chain_view::NextImage(simulation::chain, chain_view::view, {5});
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
      // The words of the settings and the empty cells stay what they are.
      const bool number = !expected[i].empty() &&
                          expected[i].find_first_not_of("-0123456789.") == std::string::npos;
      if (!number) {
        EXPECT_FALSE(cells[i].has_value()) << "row " << rows << " cell " << i;
        continue;
      }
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
  ASSERT_TRUE(simulation::ChainAllocated(simulation::chain));
  simulation::SetChainLength(simulation::chain, 64);
  chain_view::SetupDisplay(simulation::chain, chain_view::view);
  simulation::chain.RightBoundaryKind = simulation::BoundaryKind::kPeriodicFast;
  simulation::ApplyBoundaryKinds(simulation::chain);
  recording::StartImageRecording();
  constexpr std::size_t kTenMinutes = 36000;
  for (std::size_t k = 0; k < kTenMinutes; ++k) {
    chain_view::NextImage(simulation::chain, chain_view::view, {5});
    machine::Delay(16 + (k % 3 == 0 ? 1 : 0));  // 60 images a second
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
    chain_view::NextImage(simulation::chain, chain_view::view, {5});
    machine::Delay(17);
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
  // Every image of the last stretch in its own row, one every 5 steps: a
  // drive of 100 steps is sampled 20 times a period, not at a beat.
  EXPECT_TRUE(Contains(image, "Bild 35741 bis 36100, Schritt 178705 bis 180500"));
  EXPECT_TRUE(Contains(image, "die letzten 360 der 36000 Bilder, jedes in seiner Zeile"));
  const auto ticks = plot_reader::Words(image, 0, 40, 68, image.height - 40, kDigits);
  ExpectRoundLinearTicks(ticks, true);
  const double pixels_per_step =
      (PixelOfValue(ticks, true, 180000) - PixelOfValue(ticks, true, 179000)) / 1000;
  EXPECT_NEAR(pixels_per_step, 2.0 / 5, 0.01) << "a row of 2 pixels per image of 5 steps";
  EXPECT_LT(5, simulation::chain.BoundaryPeriod / 4);

  // The animation keeps the last minute and says so.
  std::string error;
  ASSERT_TRUE(recording::WriteRecordingGif(Path("long.gif"), error)) << error;
  EXPECT_NE(recording::FileNote(recording::RecordingFile::kGif).find("the last 60 s"),
            std::string::npos);
  int gif_error = 0;
  GifFileType* gif = DGifOpenFileName(Path("long.gif").c_str(), &gif_error);
  ASSERT_NE(gif, nullptr);
  ASSERT_EQ(DGifSlurp(gif), GIF_OK);
  EXPECT_LE(gif->ImageCount, 1500);
  EXPECT_GE(gif->ImageCount, 1400);
  DGifCloseFile(gif, &gif_error);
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
  ASSERT_TRUE(simulation::ChainAllocated(simulation::chain));
  recording::StartImageRecording();
  constexpr std::uint32_t kImages = 50000;  // more than the recording keeps
  for (std::uint32_t k = 0; k < kImages; ++k)
    chain_view::NextImage(simulation::chain, chain_view::view, {5});
  ASSERT_EQ(recording::RecordedImageCount(), 1u);
  EXPECT_EQ(recording::DroppedImageCount(), 0u);
  EXPECT_EQ(recording::RecordedImageAt(0).number, 1u);
  EXPECT_EQ(recording::RecordedImageAt(0).LastNumber(), kImages);
  EXPECT_EQ(recording::RecordedImageAt(0).last_step, 5u * kImages);
  // A change ends the fold.
  (*simulation::chain.ChainNew)[5] = simulation::W1;
  chain_view::NextImage(simulation::chain, chain_view::view, {0});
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

// --- Every element on every sheet ------------------------------------------------

// A chain of n elements with the same kind at both ends, a bell of W1 / 2
// at rest in its middle (which splits and doubles at free ends) or, with
// driven ends, at rest: the drive brings W1 at the end cells.
void StartChainWithEnds(int n, simulation::BoundaryKind kind) {
  scripted::InstallMachine();
  shell::ResetProgramState();
  shell::StartMachineAndChain();
  shell::StartScreen();
  ASSERT_TRUE(simulation::ChainAllocated(simulation::chain));
  simulation::SetChainLength(simulation::chain, static_cast<std::int16_t>(n));
  chain_view::SetupDisplay(simulation::chain, chain_view::view);
  chain_view::DrawImage(simulation::chain, chain_view::view);
  simulation::chain.LeftBoundaryKind = kind;
  simulation::chain.RightBoundaryKind = kind;
  const bool driven = kind == simulation::BoundaryKind::kPeriodicFast;
  for (int i = -1; i <= n + 1; ++i) {
    const double d = (i - n / 2.0) / (n / 10.0);
    const auto v = driven ? 0 : static_cast<std::int32_t>(simulation::W1 / 2 * std::exp(-d * d));
    for (simulation::ChainArray* level :
         {simulation::chain.ChainNew, simulation::chain.ChainCur, simulation::chain.ChainPrev,
          simulation::chain.ChainPrev2}) {
      (*level)[i] = v;
    }
  }
  simulation::ApplyBoundaryKinds(simulation::chain);
  chain_view::DrawImage(simulation::chain, chain_view::view);
}

// The columns a diagram at the factor must show: every bar of every cell
// that takes part, two pixels wide.
std::pair<int, int> DataColumns(double scale) {
  int low = std::numeric_limits<int>::max();
  int high = std::numeric_limits<int>::min();
  for (std::size_t k = 0; k < recording::RecordedImageCount(); ++k) {
    const recording::RecordedImage& image = recording::RecordedImageAt(k);
    const int n = image.chain_length;
    const auto rest = [&](int i) {
      return image.columns[static_cast<std::size_t>(i - 1)] -
             image.values[static_cast<std::size_t>(i - 1)] / simulation::DisplayScale;
    };
    const int spacing = rest(2) - rest(1);
    const auto column = [&](int rest_column, std::int32_t value) {
      return rest_column + static_cast<int>(std::trunc(value * scale / simulation::DisplayScale));
    };
    std::vector<int> xs;
    for (int i = 1; i <= n; ++i) {
      xs.push_back(scale == 1 ? image.columns[static_cast<std::size_t>(i - 1)]
                              : column(rest(i), image.values[static_cast<std::size_t>(i - 1)]));
    }
    if (image.left_cell_moves) xs.push_back(column(rest(1) - spacing, image.left_cell));
    if (image.right_cell_moves) xs.push_back(column(rest(n) + spacing, image.right_cell));
    for (const int x : xs) {
      low = std::min(low, x);
      high = std::max(high, x + 1);
    }
  }
  return {low, high};
}

// The columns the diagram's plot has ink in, from its top row to the place
// axis (the first row inked all across).
std::pair<int, int> InkedColumns(const golden::Image& xt) {
  const auto label = plot_reader::Find(xt, Utf8ToCp437("Zeit in Schritten ↓"));
  EXPECT_EQ(label.size(), 1u);
  if (label.empty()) return {0, 0};
  const auto paper = [&](int x, int y) {
    return xt.rgb[static_cast<std::size_t>(y * xt.width + x)] == kPaperRgb;
  };
  int low = xt.width;
  int high = -1;
  for (int y = label[0].y + 14; y < xt.height; ++y) {
    bool across = true;
    for (int x = 72; x < 72 + 600 && across; ++x) across = !paper(x, y);
    if (across) break;
    for (int x = 70; x < xt.width; ++x) {
      if (paper(x, y)) continue;
      low = std::min(low, x);
      high = std::max(high, x);
    }
  }
  return {low, high};
}

TEST_F(RecordingTest, EveryCellStaysInsideTheDiagram) {
  using simulation::BoundaryKind;
  for (const BoundaryKind kind : {BoundaryKind::kFree, BoundaryKind::kFixedZero,
                                  BoundaryKind::kPeriodicFast, BoundaryKind::kAbsorbing}) {
    for (const int n : {16, 32, 64}) {
      SCOPED_TRACE("kind " + std::to_string(static_cast<int>(kind)) + ", " + std::to_string(n) +
                   " elements");
      StartChainWithEnds(n, kind);
      recording::StartImageRecording();
      for (int k = 0; k < 2 * n + 20; ++k)
        chain_view::NextImage(simulation::chain, chain_view::view, {.steps = 5});
      recording::StopImageRecording();
      for (const double scale : {1.0, recording::DefaultDiagramScale()}) {
        const recording::Plot plot = recording::DrawSpaceTimeDiagram(scale);
        const golden::Image xt = plot_reader::FromPlot(plot.width, plot.height, plot.rgb);
        const auto [data_low, data_high] = DataColumns(scale);
        const auto [ink_low, ink_high] = InkedColumns(xt);
        // As wide as the bars reach, and inside the picture.
        EXPECT_EQ(ink_high - ink_low, data_high - data_low) << "scale " << scale;
        EXPECT_GE(ink_low, 72) << "scale " << scale;
        EXPECT_LT(ink_high, xt.width - 8) << "scale " << scale;
      }
      const bool moving_ends = kind != BoundaryKind::kFixedZero;
      if (moving_ends) {
        const auto [low, high] = DataColumns(1);
        EXPECT_TRUE(low < 0 || high > 639) << "a case that reaches beyond the screen";
      }
    }
  }
}

// Eight probes on one sheet: every label in the picture and right, and
// where the lines lie on top of each other (all at 0 before the pulse
// arrives) each of them still shows.
TEST_F(RecordingTest, ALegendHoldsEightLines) {
  const auto result = RunProgram(kPulseFromTheLeft + "record start\n" +
                                 program_test::Repeat("key +\nwait 40\n", 40) + "record probe " +
                                 Path("far.png") + " 10 12 14 16 18 20 22 24\nrecord probe " +
                                 Path("near.png") + " 1 2 3 4 5 6 7 8\n");
  ASSERT_TRUE(result.failures.empty()) << result.failures.front();
  constexpr std::uint8_t kInks[] = {4, 1, 2, 5, 6, 3, 9, 0};
  for (const auto& [file, elements] :
       {std::pair{"far.png", std::vector<int>{10, 12, 14, 16, 18, 20, 22, 24}},
        std::pair{"near.png", std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}}}) {
    SCOPED_TRACE(file);
    const golden::Image probe = ReadPlot(Path(file));
    for (std::size_t j = 0; j < elements.size(); ++j) {
      const std::string label = "Glied " + std::to_string(elements[j]);
      const auto found = plot_reader::Find(probe, label, machine::PaletteRgb(kInks[j]));
      ASSERT_EQ(found.size(), 1u) << label;
      EXPECT_LE(found[0].x + 8 * static_cast<int>(label.size()), probe.width) << label;
    }
    if (elements.front() != 10) continue;
    // The zero line's row, and the columns of steps 5 to 60: the pulse
    // reaches element 10 at about step 90.
    const auto value_label = plot_reader::Find(probe, Utf8ToCp437("Auslenkung in Pixeln"));
    ASSERT_EQ(value_label.size(), 1u);
    const auto zero =
        plot_reader::Words(probe, 0, value_label[0].y + 10, 68, probe.height, "0123456789-");
    int zero_y = -1;
    for (const plot_reader::Placed& w : zero) {
      if (w.text == "0") zero_y = w.y + 4;
    }
    ASSERT_GT(zero_y, 0);
    const auto time_ticks =
        plot_reader::Words(probe, 60, zero_y + 20, probe.width, probe.height - 20, kDigits);
    ASSERT_GE(time_ticks.size(), 3u);
    const int from = static_cast<int>(PixelOfValue(time_ticks, false, 5));
    const int to = static_cast<int>(PixelOfValue(time_ticks, false, 60));
    ASSERT_GT(to - from, 40);
    for (std::size_t j = 0; j < elements.size(); ++j) {
      int shown = 0;
      for (int y = zero_y - 1; y <= zero_y + 1; ++y) {
        for (int x = from; x <= to; ++x) {
          shown += probe.rgb[static_cast<std::size_t>(y * probe.width + x)] ==
                   machine::PaletteRgb(kInks[j]);
        }
      }
      EXPECT_GE(shown, 4) << "Glied " << elements[j] << " hidden where the lines lie at 0";
    }
  }
}

// --- Heat in its own words, and the profile ----------------------------------------

TEST_F(RecordingTest, HeatSheetsSpeakOfTemperatureAndTheProfileHasTheDumpedChain) {
  std::string script = kLeaveExperiment + Choose(A::kHeatMode) + "move 300 300\nwait 50\n" +
                       Choose(A::kPulseFromLeft) + "move 300 300\nwait 50\nrecord start\n";
  for (int k = 1; k <= 30; ++k) {
    script += "key +\nwait 40\n";
    if (k == 20) script += "dump " + Path("image20.json") + "\n";
  }
  script += "record profile " + Path("one.png") + " 20\nrecord profile " + Path("five.png") +
            "\nrecord probe " + Path("probe.png") + " 1 3\nrecord xt " + Path("xt.png") +
            "\nrecord energy " + Path("energy.png") + "\nrecord csv " + Path("run.csv") + "\n";
  const auto result = RunProgram(script);
  ASSERT_EQ(result.failures.size(), 1u);
  EXPECT_NE(result.failures[0].find("energy is shown for the wave and the formula mode only"),
            std::string::npos)
      << result.failures[0];

  const golden::Image xt = ReadPlot(Path("xt.png"));
  EXPECT_TRUE(Contains(xt, "D = "));
  EXPECT_TRUE(Contains(xt, "Temperaturen im Maßstab"));
  const golden::Image probe = ReadPlot(Path("probe.png"));
  EXPECT_TRUE(Contains(probe, "Temperatur in Pixeln (1 Pixel = 100000 Einheiten) ↑"));
  EXPECT_TRUE(Contains(probe, "Temperatur einzelner Glieder über der Zeit (Sonde)"));
  // No temperature below 0 occurs, nor does the axis show one.
  const auto value_label = plot_reader::Find(probe, Utf8ToCp437("Temperatur in Pixeln"));
  ASSERT_EQ(value_label.size(), 1u);
  const auto ticks =
      plot_reader::Words(probe, 0, value_label[0].y + 10, 68, probe.height - 30, "0123456789-");
  ASSERT_GE(ticks.size(), 3u);
  for (const plot_reader::Placed& t : ticks) EXPECT_EQ(t.text.find('-'), std::string::npos);

  // Five images from the first to the last, each labelled with its step.
  const golden::Image five = ReadPlot(Path("five.png"));
  EXPECT_TRUE(Contains(five, "Temperatur über dem Ort zu einzelnen Zeiten (Profil)"));
  for (const char* label : {"Schritt 5 (Bild 1)", "Schritt 150 (Bild 30)"}) {
    EXPECT_TRUE(Contains(five, label, kFirstSeriesRgb) || Contains(five, label, 0x000000) ||
                !plot_reader::Find(five, label, machine::PaletteRgb(6)).empty())
        << label;
  }

  // The one image's line runs through the dumped value of every cell.
  const golden::Image one = ReadPlot(Path("one.png"));
  EXPECT_TRUE(Contains(one, "Schritt 100 (Bild 20)", kFirstSeriesRgb));
  const std::vector<long long> cells = DumpedArray(ReadText(Path("image20.json")), "ChainNew");
  const auto place_label = plot_reader::Find(one, Utf8ToCp437("Ort (Glied) →"));
  ASSERT_EQ(place_label.size(), 1u);
  const auto label = plot_reader::Find(one, Utf8ToCp437("Temperatur in Pixeln"));
  ASSERT_EQ(label.size(), 1u);
  const auto x_ticks =
      plot_reader::Words(one, 60, place_label[0].y - 18, one.width, place_label[0].y - 4, kDigits);
  const auto y_ticks =
      plot_reader::Words(one, 0, label[0].y + 10, 68, place_label[0].y - 20, kDigits);
  ASSERT_GE(x_ticks.size(), 3u);
  ASSERT_GE(y_ticks.size(), 3u);
  const int first_cell = recording::RecordedImageAt(19).left_cell_moves ? 0 : 1;
  for (int i = first_cell; i <= 32; ++i) {
    const double value = static_cast<double>(cells[static_cast<std::size_t>(i + 1)]) / 1e5;
    const int x = static_cast<int>(std::lround(PixelOfValue(x_ticks, false, i)));
    const int y = static_cast<int>(std::lround(PixelOfValue(y_ticks, true, value)));
    bool near = false;
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -1; dx <= 1; ++dx) {
        near = near ||
               one.rgb[static_cast<std::size_t>((y + dy) * one.width + x + dx)] == kFirstSeriesRgb;
      }
    }
    EXPECT_TRUE(near) << "cell " << i << " at " << value << " px";
  }

  // The table names the mode and D, and has no energy in the heat mode.
  std::istringstream csv(ReadText(Path("run.csv")));
  std::string line;
  std::getline(csv, line);
  std::getline(csv, line);
  const std::vector<std::string> row = Split(line, ',');
  EXPECT_EQ(row[66 + 3], "");
  EXPECT_EQ(row[66 + 6], "Diffusion");
}

// The formula mode's energy by the wave rule's definition, and its title
// says so; the table has it too.
TEST_F(RecordingTest, TheFormulaModeHasTheWaveEnergy) {
  // The pulse moves the chain first: the formula rule runs no pulses.
  const auto result = RunProgram(kPulseFromTheLeft + program_test::Repeat("key +\nwait 40\n", 8) +
                                 Choose(A::kFormulaMode) + "move 300 300\nwait 50\nrecord start\n" +
                                 program_test::Repeat("key +\nwait 40\n", 10) + "record energy " +
                                 Path("energy.png") + "\nrecord csv " + Path("run.csv") + "\n");
  ASSERT_TRUE(result.failures.empty()) << result.failures.front();
  EXPECT_TRUE(Contains(ReadPlot(Path("energy.png")), "berechnet wie in der Wellengleichung"));
  std::istringstream csv(ReadText(Path("run.csv")));
  std::string line;
  std::getline(csv, line);
  std::getline(csv, line);
  const std::vector<std::string> row = Split(line, ',');
  EXPECT_EQ(row[66 + 6], "Formel");
  EXPECT_GT(std::stod(row[66 + 5]), 0);
  EXPECT_NEAR(std::stod(row[66 + 5]), recording::RecordedImageAt(0).Energy() / 1e10, 1e-6);
}

// A drive's period in steps: the wave rule applies the left end twice a
// step, so T = 100 drives it every 50 steps, the right end every 100.
TEST_F(RecordingTest, DrivenEndsGiveTheirPeriodInSteps) {
  StartChainWithEnds(32, simulation::BoundaryKind::kPeriodicFast);
  simulation::chain.RightBoundaryKind = simulation::BoundaryKind::kAbsorbing;
  simulation::ApplyBoundaryKinds(simulation::chain);
  recording::StartImageRecording();
  for (int k = 0; k < 60; ++k)
    chain_view::NextImage(simulation::chain, chain_view::view, {.steps = 5});
  const recording::Plot plot = recording::DrawProbePlot({1});
  const golden::Image image = plot_reader::FromPlot(plot.width, plot.height, plot.rgb);
  EXPECT_TRUE(Contains(image, "links: periodisch (T klein), Periode 50 Schritte"));
  std::istringstream csv(recording::RecordingCsv());
  std::string line;
  std::getline(csv, line);
  std::vector<long long> cell0;
  while (std::getline(csv, line)) {
    const std::vector<std::string> row = Split(line, ',');
    EXPECT_EQ(row[66 + 13], "50");
    EXPECT_EQ(row[66 + 14], "");
    cell0.push_back(std::stoll(row[67]));
  }
  ASSERT_EQ(cell0.size(), 60u);
  for (std::size_t k = 0; k + 10 < cell0.size(); ++k) {
    EXPECT_EQ(cell0[k], cell0[k + 10]) << "50 steps after image " << k + 1;
  }
  EXPECT_NE(cell0[0], cell0[5]) << "not 25 steps";

  StartChainWithEnds(32, simulation::BoundaryKind::kPeriodicFast);
  recording::StartImageRecording();
  chain_view::NextImage(simulation::chain, chain_view::view, {.steps = 5});
  const recording::Plot both = recording::DrawEnergyPlot();
  const golden::Image both_image = plot_reader::FromPlot(both.width, both.height, both.rgb);
  EXPECT_TRUE(Contains(both_image, "rechts: periodisch (T klein), Periode 100 Schritte"));
}

// What the window and the page write: both tables and the diagram and the
// animation always, the energy with a wave or formula image, the profile
// with a heat image.
TEST_F(RecordingTest, TheOfferedFilesFollowTheMode) {
  const auto suffixes = [] {
    std::vector<std::string> out;
    for (const recording::OfferedFile& f : recording::OfferedFiles()) out.push_back(f.suffix);
    return out;
  };
  StartBellChain(simulation::BoundaryKind::kFree, simulation::BoundaryKind::kFree);
  recording::StartImageRecording();
  chain_view::NextImage(simulation::chain, chain_view::view, {.steps = 5});
  EXPECT_EQ(suffixes(),
            (std::vector<std::string>{".csv", "-de.csv", "-xt.png", ".gif", "-energie.png"}));
  EXPECT_TRUE(recording::OfferedFiles()[1].options.german);
  simulation::chain.CalcMode = simulation::CalculationMode::kHeat;
  simulation::SelectStepRule(simulation::chain, simulation::CalculationMode::kHeat);
  (*simulation::chain.ChainNew)[5] += simulation::W1;
  chain_view::NextImage(simulation::chain, chain_view::view, {.steps = 5});
  EXPECT_EQ(suffixes(), (std::vector<std::string>{".csv", "-de.csv", "-xt.png", ".gif",
                                                  "-energie.png", "-profil.png"}));
}

// A window of images at full resolution, and the checks of its arguments.
TEST_F(RecordingTest, DiagramWindowAndProfileImages) {
  const auto result = RunProgram(
      kPulseFromTheLeft + "record start\n" + program_test::Repeat("key +\nwait 40\n", 12) +
      "record xt " + Path("w.png") + " 0,5 3 6\nrecord xt " + Path("v.png") + " 4 9\nrecord xt " +
      Path("x.png") + " 20 30\nrecord profile " + Path("p.png") + " 2 99\n");
  // Images never recorded are the script's fault, as an element the chain
  // never had is.
  EXPECT_TRUE(result.failures.empty()) << result.failures.front();
  ASSERT_EQ(result.usage_errors.size(), 2u);
  EXPECT_NE(result.usage_errors[0].find("images 20 to 30 were not recorded (the recording holds "
                                        "images 1 to 12)"),
            std::string::npos)
      << result.usage_errors[0];
  EXPECT_NE(result.usage_errors[1].find("image 99 was not recorded"), std::string::npos)
      << result.usage_errors[1];
  const golden::Image w = ReadPlot(Path("w.png"));
  EXPECT_TRUE(Contains(w, "Bild 3 bis 6, Schritt 15 bis 30"));
  EXPECT_TRUE(Contains(w, "Auslenkungen im Maßstab 1:2"));
  EXPECT_TRUE(Contains(ReadPlot(Path("v.png")), "Bild 4 bis 9, Schritt 20 bis 45"));
  EXPECT_FALSE(std::filesystem::exists(Path("x.png")));
}

TEST(RecordingScript, CommandsAreChecked) {
  for (const char* line :
       {"record", "record pause", "record csv", "record start now", "record probe a.png",
        "record probe 16", "record probe a.png 0", "record xt a.png 0", "record xt a.png -2",
        "record energy", "record probe a.png 1 2 3 4 5 6 7 8 9", "record xt a.png 6 3",
        "record profile", "record profile a.png 1 2 3 4 5 6 7 8 9"}) {
    EXPECT_THROW(scripted::QueueScript(std::string(line) + "\n"), std::runtime_error) << line;
  }
}

}  // namespace
