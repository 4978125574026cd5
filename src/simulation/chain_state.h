// The chain: four time levels of one integer per element, the two materials,
// and every parameter the step rules, boundaries, start values and display
// read.
//
// Units: element values are fixed-point displacements, DisplayScale = 100000
// units to one pixel; W1 = 10000000 units is 100 pixels. In heat mode the same
// integers are temperatures or concentrations.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "machine/dos/text.h"
#include "numbers/invariant.h"

namespace formula {
struct Engine;
}

namespace simulation {

// 133 elements with indices -1..131: 1..ChainLength are drawn; 0, -1 and
// ChainLength + 1 are cells of the ends; the rest keep what they hold.
struct ChainArray {
  static constexpr int kFirst = -1;
  static constexpr int kLast = 131;
  std::array<std::int32_t, 133> values{};
  std::int32_t& operator[](int i) { return values[static_cast<std::size_t>(i + 1)]; }
  std::int32_t operator[](int i) const { return values[static_cast<std::size_t>(i + 1)]; }
};
static_assert(sizeof(ChainArray) == 532);

// How the chain is computed. The values are the numbers a configuration file
// stores.
enum class CalculationMode : std::int16_t {
  kWave = 1,
  kHeat = 2,
  kFormula = 3,
  kWaveBackwards = 11,  // the wave rule run backwards, one image at a time
};
// Running an image backwards adds 10 to the mode's number: only the wave mode
// has a reverse rule (kWaveBackwards); in the others the ends alone run
// backwards while the rule stays.
constexpr CalculationMode Backwards(CalculationMode mode) {
  return static_cast<CalculationMode>(static_cast<std::int16_t>(mode) + 10);
}
constexpr CalculationMode Forwards(CalculationMode mode) {
  return static_cast<CalculationMode>(static_cast<std::int16_t>(mode) - 10);
}
constexpr bool RunsBackwards(CalculationMode mode) { return static_cast<std::int16_t>(mode) > 10; }

// What an end of the chain does. The values are the numbers a configuration
// file stores and the order of the boundary menu's items.
enum class BoundaryKind : std::uint8_t {
  kAbsorbing = 1,     // "unendlich (fast)": waves leave as into an endless chain
  kFree = 2,          // "offen"
  kFixedZero = 3,     // "fest auf 0"
  kFixedW1 = 4,       // "fest auf W1"
  kFixedTwoW1 = 5,    // "fest auf 2*W1"
  kPeriodicSlow = 6,  // driven, period 400 steps
  kPeriodic = 7,      // 250 steps
  kPeriodicFast = 8,  // 100 steps
};

// The coupling levels of the material menu ("klein", "mittel", "groß"); the
// values are the menu tree's. kCouplingOther: WaveCoupling1 holds none of
// them (a file may bring any value).
enum CouplingLevel : std::int16_t {
  kCouplingOther = 0,
  kCouplingSmall = 1,
  kCouplingMedium = 2,
  kCouplingLarge = 3,
};
// How the second material differs from the first; the values are the menu
// tree's and what a configuration file stores.
enum MaterialDeviationKind : std::uint8_t {
  kNoDeviation = 1,
  kDeviationI = 2,   // from element 40 on, couplings / 2 (heat) and / 1.5 (waves)
  kDeviationII = 3,  // from element 40 on, couplings / 3 (heat) and / 2 (waves)
};

inline constexpr std::int16_t HeatPeriodFactor = 3;
inline constexpr std::int16_t PulseLength = 150;
inline constexpr double Damping = 0.9999999;
inline constexpr std::int32_t DisplayScale = 100000;
inline constexpr std::int32_t HalfPixelValue = 50000;
inline constexpr std::int32_t W1 = 10000000;
inline constexpr std::int32_t TwoW1 = 20000000;
// Entries 0..10 of the bell shape, before InitSimulation scales them by 100.
inline constexpr std::array<std::int32_t, 11> kBellProfile = {
    100000, 92161, 72142, 47965, 27087, 10992, 2293, 1832, 538, 134, 28};

struct ChainState;
// A rule chosen at run time: it is handed the chain it works on.
using ChainRule = void (*)(ChainState& chain);

// The text the formula rule evaluates and the engine it evaluates it on.
struct FormulaSource {
  formula::Engine* engine = nullptr;
  const machine::String30* text = nullptr;
};

// Everything the step rules, boundaries, start values and display read and
// change, with the values a start gives it; a reset assigns a fresh one.
struct ChainState {
  // Allocated once at start-up (AllocateChain) and never freed.
  ChainArray* ChainNew = nullptr;    // being computed; what the display shows
  ChainArray* ChainCur = nullptr;    // current values ("y")
  ChainArray* ChainPrev = nullptr;   // one step earlier ("ya")
  ChainArray* ChainPrev2 = nullptr;  // two steps earlier

  std::int16_t ChainLength = 32;  // 64, 32 or 16
  CalculationMode CalcMode = CalculationMode::kWave;
  float WaveCoupling1 = 0.01f;
  float DiffusionCoupling1 = 0.01f;
  float WaveCoupling2 = 0.01f;
  float DiffusionCoupling2 = 0.01f;
  std::int16_t MaterialBoundary = 1000;  // last element of material 1
  MaterialDeviationKind MaterialDeviation = kNoDeviation;
  BoundaryKind LeftBoundaryKind = BoundaryKind::kFixedZero;
  BoundaryKind RightBoundaryKind = BoundaryKind::kAbsorbing;
  std::int16_t BoundaryPeriod = 250;  // time steps, shared by both ends
  std::int16_t LeftPhase = 0;
  std::int16_t RightPhase = 0;
  std::int16_t LeftPulseCounter = 0;
  std::int16_t RightPulseCounter = 0;
  // Multiplied by 100 once at start-up (InitSimulation).
  std::array<std::int32_t, 11> BellTable = kBellProfile;
  std::int16_t DisplayStyle = 1;  // 1 bars, 2 curve
  // The rest distance of two elements on the screen, in whole pixels; set
  // with SetElementSpacing only.
  std::int32_t ElementSpacing = 19;
  // The held element and its value: the experiment mode and the bell
  // placement set them, NextImage holds the element there when asked.
  std::int32_t ClampIndex = 0;
  std::int32_t ClampValue = 0;

  // The rules chosen at run time, set in a few places and called in many:
  // the time step (SelectStepRule), the formula's step that the shell
  // installs for mode 3, and each end's rule (ApplyBoundaryKinds, replaced
  // for the length of a pulse by the pulse itself).
  ChainRule StepProc = nullptr;
  ChainRule FormulaStepProc = nullptr;
  ChainRule LeftBoundaryProc = nullptr;
  ChainRule RightBoundaryProc = nullptr;
  // Called once by a step that separated colliding elements; the shell
  // installs the click, so that the model makes no sound of its own.
  void (*CollisionHook)() = nullptr;
  // The formula rule's text and engine: the shell names the program's own
  // when it installs FormulaStepProc.
  FormulaSource Formula;
};
// The program's one chain; every rule is handed the chain it works on.
inline ChainState chain;

void InitSimulation(ChainState& chain);
// False when the heap cannot give the four arrays.
bool AllocateChain(ChainState& chain);
// Other values (kCouplingOther, a number from a menu value) change nothing.
void SetCoupling(ChainState& chain, CouplingLevel level);
void SetMaterialDeviation(ChainState& chain, MaterialDeviationKind kind);
void UpdateMaterial2Couplings(ChainState& chain);
// The level SetCoupling gave WaveCoupling1, kCouplingOther when it holds
// another value.
CouplingLevel CurrentCouplingLevel(const ChainState& chain);
void SetChainLength(ChainState& chain, std::int16_t n);
// ElementSpacing for a screen whose last column is max_x: max_x div the
// chain's length. The collision rule measures with it, so it follows the
// chain the screen shows.
void SetElementSpacing(ChainState& chain, std::int32_t max_x);
// Zero levels and phases: a chain at rest, on a screen whose last column is
// max_x.
void ClearChainValues(ChainState& chain, std::int32_t max_x);
// ChainPrev2 = ChainPrev, ChainPrev = ChainCur, ChainCur = ChainNew, in
// that order.
void RotateTimeLevels(ChainState& chain);

// ChainLength limited to what the arrays hold (1..130), so that element n + 1
// stays inside them whatever length a configuration file brought.
std::int16_t BoundedChainLength(const ChainState& chain);
// True once AllocateChain has succeeded.
bool ChainAllocated(const ChainState& chain);
// The start-up stops the program when the chain cannot be allocated, so
// everything that steps, draws or changes the chain may rely on it; a call
// without it is a fault (numbers::Assert).
inline void AssertChainAllocated(const ChainState& chain, const char* file = __builtin_FILE(),
                                 int line = __builtin_LINE()) {
  numbers::Assert(ChainAllocated(chain), "the chain arrays are allocated", file, line);
}

// The chain's part of the state dump: JSON members without the braces.
std::string SimulationStateJson(const ChainState& chain);

void ResetChainState();

}  // namespace simulation
