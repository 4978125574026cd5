// Arbitrary bytes as a recorded run: the settings at the start (chain
// length, steps per image, mode, ends, a pulse), then images forwards and
// backwards with pauses between them, changes of the steps and of the chain
// length, pulses, and a bound on the images kept; at the end every file of
// the recording is written to a scratch folder, with a scale and probe
// elements taken from the bytes as well.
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
  simulation::ImageProc = simulation::NextImage;
}

void SetLength(std::uint8_t byte) {
  simulation::SetChainLength(kLengths[byte % std::size(kLengths)]);
  simulation::SetupDisplay();
  simulation::RedrawPlot();
}

void Settings(Bytes& in) {
  SetLength(in.Next());
  screen::settings.StepsPerImage = kSteps[in.Next() % std::size(kSteps)];
  const std::uint8_t mode = in.Next();
  chain.CalcMode =
      mode % 4 == 3 ? simulation::CalculationMode::kHeat : simulation::CalculationMode::kWave;
  simulation::SelectStepRule(chain.CalcMode);
  chain.LeftBoundaryKind = static_cast<simulation::BoundaryKind>(1 + (mode >> 2) % 8);
  chain.RightBoundaryKind = static_cast<simulation::BoundaryKind>(1 + (mode >> 5) % 8);
  simulation::ApplyBoundaryKinds();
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
        simulation::ImageProc(screen::settings.StepsPerImage, 0);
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
    platform::Delay(pause < 24 ? pause : (pause - 23) * 200);
  }
}

void WriteFiles(Bytes& in) {
  const bool any = recording::RecordedImageCount() > 0;
  bool wave = false;
  bool picture = false;
  for (std::size_t k = 0; k < recording::RecordedImageCount(); ++k) {
    const recording::RecordedImage& image = recording::RecordedImageAt(k);
    wave = wave || image.calc_mode == simulation::CalculationMode::kWave ||
           image.calc_mode == simulation::CalculationMode::kWaveBackwards;
    picture = picture || image.has_picture;
  }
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

  if ((recording::DrawSpaceTimeDiagram(options.scale).width > 0) != any) Fail("diagram");
  if (probe_fits && (recording::DrawProbePlot(options.elements).width > 0) != any) Fail("probe");
  if ((recording::DrawEnergyPlot().width > 0) != (any && wave)) Fail("energy plot");

  struct File {
    RecordingFile file;
    const char* name;
    bool expected;
    bool png;
  };
  const File files[] = {{RecordingFile::kCsv, "run.csv", any, false},
                        {RecordingFile::kSpaceTime, "run-xt.png", any, true},
                        {RecordingFile::kGif, "run.gif", picture, false},
                        {RecordingFile::kProbe, "run-probe.png", any && probe_fits, true},
                        {RecordingFile::kEnergy, "run-energie.png", any && wave, true}};
  for (const File& f : files) {
    if (f.png && !encode) continue;
    std::string error;
    const bool written = recording::WriteRecording(f.file, scratch + "/" + f.name, options, error);
    if (written != f.expected) {
      Fail(std::string(f.name) + (written ? " was written" : " was not written: " + error));
    }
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
  Bytes tail{data + size - std::min<std::size_t>(size, 12), std::min<std::size_t>(size, 12)};
  in.size -= tail.size;
  Settings(in);
  recording::StartRecording();
  Images(in);
  if (tail.Next() % 2 == 1) recording::StopRecording();
  WriteFiles(tail);
  recording::StopRecording();
  return 0;
}
