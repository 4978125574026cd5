// Arbitrary bytes as a recorded run: the settings at the start (chain
// length, steps per image, mode, ends, a pulse), then images forwards and
// backwards with pauses between them, changes of the steps and of the chain
// length, pulses, and a bound on the images kept; at the end every file of
// the recording is written to a scratch folder (both tables, the diagram
// with and without a window of images, the probe, the energy, the profile
// of chosen images or of five, the animation, and the files the window and
// the page offer), with a scale, probe elements, a window and profile images
// taken from the bytes as well, some of them never recorded.
//
// Nothing may crash, overflow or divide by zero, and every file the
// recording can give must be written: a write into the scratch folder that
// fails is a finding.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "backends/scripted/scripted.h"
#include "chain_view/display.h"
#include "machine/dos/keyboard.h"
#include "recording/recording.h"
#include "screen/run_settings.h"
#include "shell/program.h"
#include "simulation/boundaries.h"
#include "simulation/chain_state.h"
#include "simulation/step_rules.h"

namespace {

using recording::RecordingFile;
using simulation::chain;

// Bounds the work of one input: images cost a drawn screen each.
constexpr int kMaxImages = 150;
constexpr std::int16_t kSteps[] = {1, 2, 5, 10, 15, 20, 30, 50, 75, 100};
constexpr std::int16_t kLengths[] = {16, 32, 64};

std::string scratch;  // absolute: the harness never depends on the current directory

struct Bytes {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at = 0;
  bool Done() const { return at >= size; }
  std::uint8_t Next() { return at < size ? data[at++] : 0; }
};

void Fail(const std::string& what) {
  std::fprintf(stderr, "fuzz_recording: %s\n", what.c_str());
  std::abort();
}

void StartProgram() {
  scripted::InstallMachine();
  shell::ResetProgramState();
  shell::StartMachineAndChain();
  shell::StartScreen();
}

void SetLength(std::uint8_t byte) {
  simulation::SetChainLength(chain, kLengths[byte % std::size(kLengths)]);
  chain_view::SetupDisplay(chain, chain_view::view);
  chain_view::RedrawPlot(chain, chain_view::view);
}

void Settings(Bytes& in) {
  SetLength(in.Next());
  screen::settings.StepsPerImage = kSteps[in.Next() % std::size(kSteps)];
  const std::uint8_t mode = in.Next();
  chain.CalcMode = mode % 4 == 3   ? simulation::CalculationMode::kHeat
                   : mode % 4 == 2 ? simulation::CalculationMode::kFormula
                                   : simulation::CalculationMode::kWave;
  simulation::SelectStepRule(chain, chain.CalcMode);
  chain.LeftBoundaryKind = static_cast<simulation::BoundaryKind>(1 + (mode >> 2) % 8);
  chain.RightBoundaryKind = static_cast<simulation::BoundaryKind>(1 + (mode >> 5) % 8);
  simulation::ApplyBoundaryKinds(chain);
  if (in.Next() % 2 == 1) chain.LeftPulseCounter = simulation::PulseLength;
  const std::uint8_t bound = in.Next();
  // Mostly the program's own bounds; now and then a few images only, so
  // that the oldest are dropped.
  if (bound >= 0xC0) recording::Recording.max_images = 1 + bound % 16;
}

void Images(Bytes& in) {
  int images = 0;
  while (!in.Done() && images < kMaxImages) {
    const std::uint8_t op = in.Next();
    switch (op % 8) {
      case 0:
      case 1:
      case 2:
        chain_view::NextImage(chain, chain_view::view, {.steps = screen::settings.StepsPerImage});
        ++images;
        break;
      case 3:
        shell::StepImageBack();
        ++images;
        break;
      case 4: screen::settings.StepsPerImage = kSteps[in.Next() % std::size(kSteps)]; break;
      case 5: SetLength(in.Next()); break;
      case 6: chain.LeftPulseCounter = simulation::PulseLength; break;
      case 7: break;
    }
    // The pause after it: none (images fold when nothing changed), up to
    // a few pictures' time, or much longer.
    const unsigned pause = op >> 3;
    machine::Delay(pause < 24 ? pause : (pause - 23) * 200);
  }
}

// Whether an image of this number was recorded.
bool Recorded(std::uint32_t number) {
  for (std::size_t k = 0; k < recording::RecordedImageCount(); ++k) {
    const recording::RecordedImage& image = recording::RecordedImageAt(k);
    if (number >= image.number && number <= image.LastNumber()) return true;
  }
  return false;
}

void WriteFiles(Bytes& in) {
  const std::size_t count_recorded = recording::RecordedImageCount();
  const bool any = count_recorded > 0;
  bool energy = false;
  bool picture = false;
  for (std::size_t k = 0; k < count_recorded; ++k) {
    const recording::RecordedImage& image = recording::RecordedImageAt(k);
    energy = energy || image.HasEnergy();
    picture = picture || image.has_picture;
  }
  // The numbers of the first image kept and of the last.
  const std::uint32_t first = any ? recording::RecordedImageAt(0).number : 1;
  const std::uint32_t last = any ? recording::RecordedImageAt(count_recorded - 1).LastNumber() : 1;
  const std::uint32_t range = last - first + 1;
  // Every plot is drawn; its PNG, whose encoding costs ten times the
  // drawing here, is written for every fourth input.
  const bool encode = in.Next() % 4 == 0;
  recording::FileOptions options;
  options.german = in.Next() % 2 == 1;
  // No scale, or one of the script's range (0.001 to 1000).
  const std::uint8_t scale = in.Next();
  if (scale != 0) options.scale = scale % 2 == 1 ? 1.0 / scale : scale * 1000.0 / 255;
  const int count = 1 + in.Next() % 8;
  for (int e = 0; e < count; ++e) options.elements.push_back(1 + in.Next() % 130);
  const bool probe_fits = recording::ProbeElementsProblem(options.elements).empty();
  // A window of the diagram, now and then reaching before the first image
  // kept or after the last.
  recording::ImageWindow window;
  if (const std::uint8_t shape = in.Next(); shape % 3 != 0) {
    const std::uint32_t from = first + in.Next() % (range + 2);
    window.from = from > 1 ? from - 1 : 1;
    window.to = window.from + (shape % 3 == 1 ? in.Next() % 8 : in.Next() * 4u);
  }
  const bool window_inside = window.from >= first && window.to <= last &&
                             window.to - window.from + 1 <= recording::kMaxWindowImages;
  const bool window_fits = recording::WindowProblem(window).empty();
  if (any && window.from != 0 && window_inside && !window_fits) Fail("window refused");
  // Images of the profile: none (five are chosen), or up to nine, one of
  // them now and then never recorded.
  std::vector<std::uint32_t> images;
  for (int j = in.Next() % 10; j > 0; --j) images.push_back(first + in.Next() % (range + 1));
  bool images_recorded = true;
  for (const std::uint32_t number : images) images_recorded = images_recorded && Recorded(number);
  const bool profile_fits = recording::ProfileImagesProblem(images).empty();
  if (any && profile_fits != (images_recorded && images.size() <= recording::kMaxProfileImages)) {
    Fail("profile images");
  }

  if ((recording::DrawSpaceTimeDiagram(options.scale).width > 0) != any) Fail("diagram");
  if (window_fits && (recording::DrawSpaceTimeDiagram(options.scale, window).width > 0) != any) {
    Fail("diagram of a window");
  }
  if (probe_fits && (recording::DrawProbePlot(options.elements).width > 0) != any) Fail("probe");
  if ((recording::DrawEnergyPlot().width > 0) != (any && energy)) Fail("energy plot");
  if ((recording::DrawProfilePlot().width > 0) != any) Fail("profile");
  if (profile_fits && (recording::DrawProfilePlot(images).width > 0) != any) {
    Fail("profile of chosen images");
  }

  struct File {
    RecordingFile file;
    const char* name;
    bool expected;
    bool png;
  };
  const File files[] = {{RecordingFile::kCsv, "run.csv", any, false},
                        {RecordingFile::kSpaceTime, "run-xt.png", any && window_fits, true},
                        {RecordingFile::kGif, "run.gif", picture, false},
                        {RecordingFile::kProbe, "run-probe.png", any && probe_fits, true},
                        {RecordingFile::kEnergy, "run-energie.png", any && energy, true},
                        {RecordingFile::kProfile, "run-profil.png", any && profile_fits, true}};
  options.window = window;
  options.images = images;
  for (const File& f : files) {
    if (f.png && !encode) continue;
    std::string error;
    const bool written = recording::WriteRecording(f.file, scratch + "/" + f.name, options, error);
    if (written != f.expected) {
      Fail(std::string(f.name) + (written ? " was written" : " was not written: " + error));
    }
  }
  // What F12 and "Aufnahme" write: each offered file (the German table, the
  // profile in the heat mode) with its own options; those the same as a file
  // above are not encoded again.
  if (!encode || !any) return;
  for (const recording::OfferedFile& offered : recording::OfferedFiles()) {
    const bool same_as_above =
        offered.file == RecordingFile::kGif || offered.file == RecordingFile::kEnergy ||
        (offered.file == RecordingFile::kCsv && offered.options.german == options.german) ||
        (offered.file == RecordingFile::kSpaceTime && options.scale == 0 && window.from == 0) ||
        (offered.file == RecordingFile::kProfile && images.empty());
    if (same_as_above) continue;
    const std::string name = std::string("offered") + offered.suffix;
    std::string error;
    const bool written =
        recording::WriteRecording(offered.file, scratch + "/" + name, offered.options, error);
    if (!written) Fail(name + " was not written: " + error);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                    ("kavent-fuzz-recording-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  scratch = std::filesystem::absolute(dir).string();
  static const std::filesystem::path to_remove = dir;
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(to_remove, ec);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  StartProgram();  // the recording reset with the rest
  Bytes in{data, size};
  // The file options come from the input's end, the run from its start.
  constexpr std::size_t kTail = 24;
  Bytes tail{data + size - std::min(size, kTail), std::min(size, kTail)};
  in.size -= tail.size;
  Settings(in);
  recording::StartRecording();
  Images(in);
  if (tail.Next() % 2 == 1) recording::StopRecording();
  WriteFiles(tail);
  recording::StopRecording();
  return 0;
}
