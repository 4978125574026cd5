// Writes the prepared lessons: each description lessons/NAME.txt becomes the
// configuration file NAME.cfg, built by the program's own start-up, menu
// operations and configuration writer (the file menu's save variants), so a lesson is exactly what
// a teacher who made the same choices and saved would have.
//
//   lessongen OUTDIR DESCRIPTION.txt...
//
// A description is one command a line ('#' starts a comment). The program's
// settings under their own names:
//   ChainLength 16|32|64        CalcMode 1|2|3 (waves, heat, own formula)
//   Coupling 1|2|3              the Material menu's "klein", "mittel", "groß"
//   WaveCoupling1 K             DiffusionCoupling1 D (any value, as a file may hold)
//   MaterialDeviation 1|2|3     none, I (K2 = K1/1.5), II (K2 = K1/2); boundary at 40
//   MaterialBoundary M          the last element of material 1
//   LeftBoundaryKind 1..8       RightBoundaryKind 1..8 (the Ränder menu's items;
//                               chosen as there: both ends act at once)
//   StepsPerImage 1..100        DisplayStyle 1|2 (bars, curve)
//   Formula TEXT                the user's formula (at most 30 characters)
//   Start plain|experiment|nonstop   the three ways of saving
// Start values, added to what the chain holds:
//   Bell P                      the 'Glocke' at element P
//   PulseLeft, PulseRight       the Startwerte menu's pulses (height W1)
//   Pulse FROM WIDTH PIXELS right|left
//       a smooth hump (sin^2) WIDTH elements long starting at element FROM
//       (may lie between two, 20.3), PIXELS high (below 0: to the left), already running at the
//       wave speed sqrt(K1) of material 1. The menu's pulses have the height W1, which is 100
//       pixels: on bars 19 or 9 pixels apart their steep flanks bring neighbours together and the
//       chain clicks; their corners also trail a ripple on the discrete chain
//   Eigenmode M PIXELS
//       the chain held at 0 at both ends (elements 1 and n, "fest auf 0") in
//       its M-th eigen-oscillation: M half waves on the n - 1 spacings,
//       sin(M pi (i - 1) / (n - 1)) cos(omega t) with the discrete chain's
//       omega = 2 asin(sqrt(K1) sin(kappa / 2)), PIXELS at the loops, at rest
//       at its furthest
//   Gauss P SIGMA PIXELS
//       a bell of the standard deviation SIGMA elements at element P, PIXELS
//       high, at rest: as if it had spread from one point SIGMA^2 / (2 D)
//       steps before
//   Train PERIOD FROM WIDTH PIXELS right|left
//       a train of sine waves of PERIOD steps, PIXELS high, in a sin^2
//       envelope WIDTH elements long from element FROM, running as the
//       discrete chain lets it: kappa from omega = 2 asin(sqrt(K1) sin(kappa / 2))
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <numbers>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "backends/scripted/scripted.h"
#include "chain_view/start_values.h"
#include "config/config_codec.h"
#include "formula/formula_text.h"
#include "machine/dos/text.h"
#include "screen/run_settings.h"
#include "shell/program.h"
#include "simulation/boundaries.h"
#include "simulation/chain_state.h"

namespace {

using simulation::ChainArray;

struct Lesson {
  config::SaveVariant variant = config::SaveVariant::kPlain;
  std::string formula;  // empty: the default formula
};

[[noreturn]] void Fail(const std::string& where, const std::string& what) {
  throw std::runtime_error(where + ": " + what);
}

long Integer(std::istringstream& in, const std::string& where, long lo, long hi) {
  long v = 0;
  if (!(in >> v) || v < lo || v > hi) {
    Fail(where, "expected a whole number from " + std::to_string(lo) + " to " + std::to_string(hi));
  }
  return v;
}

double Real(std::istringstream& in, const std::string& where) {
  double v = 0;
  if (!(in >> v) || !std::isfinite(v) || v < 0) Fail(where, "expected a number of at least 0");
  return v;
}

void ApplyToLevels(int i, std::int32_t new_cur, std::int32_t prev, std::int32_t prev2) {
  (*simulation::chain.ChainNew)[i] = new_cur;
  (*simulation::chain.ChainCur)[i] = new_cur;
  (*simulation::chain.ChainPrev)[i] = prev;
  (*simulation::chain.ChainPrev2)[i] = prev2;
}

// y(x, t) = A sin^2(pi (x - x0 -/+ c t) / w) on its hump, zero elsewhere; the
// three levels at t = 0, -1, -2 give it its motion.
void AddTravellingPulse(double from, int width, double pixels, bool rightwards) {
  const double c = std::sqrt(static_cast<double>(simulation::chain.WaveCoupling1));
  const double amplitude = pixels * simulation::DisplayScale;
  const auto at = [&](int i, int t) {
    const double s = i - from - (rightwards ? c : -c) * t;
    if (s <= 0 || s >= width) return 0.0;
    const double hump = std::sin(std::numbers::pi * s / width);
    return amplitude * hump * hump;
  };
  for (int i = 1; i <= simulation::chain.ChainLength; ++i) {
    const auto add = [](std::int32_t a, double b) {
      return static_cast<std::int32_t>(a + std::lround(b));
    };
    ApplyToLevels(i, add((*simulation::chain.ChainCur)[i], at(i, 0)),
                  add((*simulation::chain.ChainPrev)[i], at(i, -1)),
                  add((*simulation::chain.ChainPrev2)[i], at(i, -2)));
  }
}

void RequireBothEndsFixedAtZero(const std::string& where) {
  using simulation::BoundaryKind;
  if (simulation::chain.LeftBoundaryKind != BoundaryKind::kFixedZero ||
      simulation::chain.RightBoundaryKind != BoundaryKind::kFixedZero) {
    Fail(where, "an eigen-oscillation needs both ends fixed at 0");
  }
}

// The discrete chain's dispersion: an element's neighbours pull with
// K (y[i-1] - 2 y[i] + y[i+1]), so sin(kappa (i - 1)) cos(omega t) solves the
// step when sin(omega / 2) = sqrt(K) sin(kappa / 2).
double OmegaOf(double kappa) {
  const double k = simulation::chain.WaveCoupling1;
  return 2 * std::asin(std::sqrt(k) * std::sin(kappa / 2));
}

void AddEigenmode(int mode, double pixels, const std::string& where) {
  RequireBothEndsFixedAtZero(where);
  const int n = simulation::chain.ChainLength;
  const double kappa = mode * std::numbers::pi / (n - 1);
  const double omega = OmegaOf(kappa);
  const double amplitude = pixels * simulation::DisplayScale;
  for (int i = 1; i <= n; ++i) {
    const double profile = amplitude * std::sin(kappa * (i - 1));
    const auto at = [&](int t) {
      return static_cast<std::int32_t>(std::lround(profile * std::cos(omega * t)));
    };
    ApplyToLevels(i, at(0), at(-1), at(-2));
  }
}

void AddGauss(double centre, double sigma, double pixels) {
  const double amplitude = pixels * simulation::DisplayScale;
  for (int i = 1; i <= simulation::chain.ChainLength; ++i) {
    const double u = (i - centre) / sigma;
    const auto y = static_cast<std::int32_t>(std::lround(amplitude * std::exp(-0.5 * u * u)));
    const std::int32_t now = (*simulation::chain.ChainCur)[i] + y;
    ApplyToLevels(i, now, (*simulation::chain.ChainPrev)[i] + y,
                  (*simulation::chain.ChainPrev2)[i] + y);
  }
}

// A train of waves: the carrier runs at the phase speed omega / kappa, its
// sin^2 envelope at the group speed d omega / d kappa.
void AddTrain(double period, double from, int width, double pixels, bool rightwards,
              const std::string& where) {
  const double omega = 2 * std::numbers::pi / period;
  const double k = simulation::chain.WaveCoupling1;
  const double half = std::sin(omega / 2) / std::sqrt(k);
  if (half >= 1) Fail(where, "the chain cannot carry so short a period");
  const double kappa = 2 * std::asin(half);
  const double group = std::sqrt(k) * std::cos(kappa / 2) / std::cos(omega / 2);
  const double sign = rightwards ? 1 : -1;
  const double amplitude = pixels * simulation::DisplayScale;
  const double centre = from + width / 2.0;
  for (int i = 1; i <= simulation::chain.ChainLength; ++i) {
    const auto at = [&](int t) {
      const double s = i - from - sign * group * t;
      if (s <= 0 || s >= width) return std::int32_t{0};
      const double hump = std::sin(std::numbers::pi * s / width);
      return static_cast<std::int32_t>(
          std::lround(amplitude * hump * hump * std::sin(sign * kappa * (i - centre) - omega * t)));
    };
    ApplyToLevels(i, (*simulation::chain.ChainCur)[i] + at(0),
                  (*simulation::chain.ChainPrev)[i] + at(-1),
                  (*simulation::chain.ChainPrev2)[i] + at(-2));
  }
}

void Command(const std::string& line, const std::string& where, Lesson& lesson) {
  std::istringstream in(line);
  std::string word;
  in >> word;
  if (word == "ChainLength") {
    const long n = Integer(in, where, 16, 64);
    if (n != 16 && n != 32 && n != 64) Fail(where, "the chain has 16, 32 or 64 elements");
    simulation::SetChainLength(simulation::chain, static_cast<std::int16_t>(n));
  } else if (word == "CalcMode") {
    simulation::chain.CalcMode = static_cast<simulation::CalculationMode>(Integer(in, where, 1, 3));
  } else if (word == "Coupling") {
    simulation::SetCoupling(simulation::chain,
                            static_cast<simulation::CouplingLevel>(Integer(in, where, 1, 3)));
    simulation::UpdateMaterial2Couplings(simulation::chain);
  } else if (word == "WaveCoupling1") {
    simulation::chain.WaveCoupling1 = static_cast<float>(Real(in, where));
    simulation::UpdateMaterial2Couplings(simulation::chain);
  } else if (word == "DiffusionCoupling1") {
    simulation::chain.DiffusionCoupling1 = static_cast<float>(Real(in, where));
    simulation::UpdateMaterial2Couplings(simulation::chain);
  } else if (word == "MaterialDeviation") {
    simulation::SetMaterialDeviation(
        simulation::chain,
        static_cast<simulation::MaterialDeviationKind>(Integer(in, where, 1, 3)));
    simulation::UpdateMaterial2Couplings(simulation::chain);
  } else if (word == "MaterialBoundary") {
    simulation::chain.MaterialBoundary = static_cast<std::int16_t>(Integer(in, where, 1, 1000));
  } else if (word == "LeftBoundaryKind" || word == "RightBoundaryKind") {
    const auto kind = static_cast<simulation::BoundaryKind>(Integer(in, where, 1, 8));
    (word[0] == 'L' ? simulation::chain.LeftBoundaryKind : simulation::chain.RightBoundaryKind) =
        kind;
    simulation::ApplyBoundaryKinds(simulation::chain);
  } else if (word == "StepsPerImage") {
    screen::settings.StepsPerImage = static_cast<std::int16_t>(
        Integer(in, where, config::kMinStepsPerImage, config::kMaxStepsPerImage));
  } else if (word == "DisplayStyle") {
    simulation::chain.DisplayStyle = static_cast<std::int16_t>(Integer(in, where, 1, 2));
  } else if (word == "Formula") {
    std::string text;
    std::getline(in >> std::ws, text);
    if (text.empty() || text.size() > 30) Fail(where, "a formula has 1 to 30 characters");
    lesson.formula = text;
  } else if (word == "Start") {
    in >> word;
    if (word != "plain" && word != "experiment" && word != "nonstop") {
      Fail(where, "Start is plain, experiment or nonstop");
    }
    lesson.variant = word == "experiment" ? config::SaveVariant::kForExperiment
                     : word == "nonstop"  ? config::SaveVariant::kForNonstop
                                          : config::SaveVariant::kPlain;
  } else if (word == "Bell") {
    // The whole bell, p - 6 .. p + 6, on the chain's cells.
    chain_view::AddBell(simulation::chain, static_cast<std::int16_t>(Integer(
                                               in, where, 5, simulation::chain.ChainLength + 1)));
  } else if (word == "PulseLeft") {
    simulation::chain.LeftPulseCounter = simulation::PulseLength;
  } else if (word == "PulseRight") {
    simulation::chain.RightPulseCounter = simulation::PulseLength;
  } else if (word == "Pulse") {
    const double from = Real(in, where);
    if (from > 64) Fail(where, "a pulse starts at element 0 to 64");
    const int width = static_cast<int>(Integer(in, where, 2, 64));
    const double pixels = static_cast<double>(Integer(in, where, -200, 200));
    in >> word;
    if (word != "right" && word != "left") Fail(where, "a pulse runs right or left");
    AddTravellingPulse(from, width, pixels, word == "right");
  } else if (word == "Eigenmode") {
    const int mode = static_cast<int>(Integer(in, where, 1, 63));
    const double pixels = static_cast<double>(Integer(in, where, -200, 200));
    AddEigenmode(mode, pixels, where);
  } else if (word == "Gauss") {
    const double centre = Real(in, where);
    const double sigma = Real(in, where);
    if (sigma <= 0) Fail(where, "a bell needs a width above 0");
    AddGauss(centre, sigma, static_cast<double>(Integer(in, where, -200, 200)));
  } else if (word == "Train") {
    const double period = Real(in, where);
    if (period < 2) Fail(where, "a period has at least 2 steps");
    const double from = Real(in, where);
    const int width = static_cast<int>(Integer(in, where, 2, 64));
    const double pixels = static_cast<double>(Integer(in, where, -200, 200));
    in >> word;
    if (word != "right" && word != "left") Fail(where, "a wave train runs right or left");
    AddTrain(period, from, width, pixels, word == "right", where);
  } else {
    Fail(where, "unknown command \"" + word + "\"");
  }
  std::string rest;
  if (in >> rest && word != "Formula") Fail(where, "too much on the line: \"" + rest + "\"");
}

// The lesson's state after the program's own start-up and the description's
// choices, as the configuration writer stores it.
std::array<std::uint8_t, config::kConfigFileSize> BuildLesson(const std::filesystem::path& path) {
  std::ifstream file(path);
  if (!file) throw std::runtime_error(path.string() + ": cannot be read");
  std::vector<std::string> lines;
  for (std::string line; std::getline(file, line);) lines.push_back(line);

  std::array<std::uint8_t, config::kConfigFileSize> bytes{};
  std::string error;
  scripted::InstallMachine();
  scripted::Run([&] {
    try {
      shell::ResetProgramState();
      shell::StartMachineAndChain();
      Lesson lesson;
      for (std::size_t k = 0; k < lines.size(); ++k) {
        std::string line = lines[k];
        if (const auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        Command(line, path.string() + ":" + std::to_string(k + 1), lesson);
      }
      // Saved as the file menu saves, in the description's variant.
      machine::String30 formula = formula::texts.DefaultFormula;
      if (!lesson.formula.empty()) {
        formula::SetFormulaText(machine::Cp437FromUtf8(lesson.formula));
        formula = formula::texts.FormulaText;
      }
      bytes = config::EncodeConfig(
          config::CaptureForSaving(lesson.variant, shell::ProgramConfigSources(formula)));
    } catch (const std::exception& e) {
      error = e.what();
    }
  });
  if (!error.empty()) throw std::runtime_error(error);
  return bytes;
}

// The file list and the save dialog know names of at most 8 characters of
// "0".."9" and "A".."z".
bool FitsTheFileList(const std::string& name) {
  if (name.empty() || name.size() > 8) return false;
  for (const char c : name) {
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'z'))) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: lessongen OUTDIR DESCRIPTION.txt...\n";
    return 2;
  }
  const std::filesystem::path out_dir = argv[1];
  try {
    std::filesystem::create_directories(out_dir);
    for (int a = 2; a < argc; ++a) {
      const std::filesystem::path description = argv[a];
      const std::string name = description.stem().string();
      if (!FitsTheFileList(name)) {
        throw std::runtime_error(description.string() +
                                 ": a lesson's name has 1 to 8 characters of 0-9 and A-z");
      }
      const auto bytes = BuildLesson(description);
      const std::filesystem::path target = out_dir / (name + ".cfg");
      std::ofstream out(target, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(bytes.data()),
                static_cast<std::streamsize>(bytes.size()));
      if (!out) throw std::runtime_error(target.string() + ": cannot be written");
    }
  } catch (const std::exception& e) {
    std::cerr << "lessongen: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
