#include "simulation/boundaries.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "numbers/numbers.h"
#include "simulation/chain_state.h"

namespace simulation {

namespace {

using numbers::Add32;
using numbers::Extended;
using numbers::Round32;
using numbers::Sub32;

bool Backwards(const ChainState& chain) { return RunsBackwards(chain.CalcMode); }

// 2*C - P: where the cell would go if it kept its velocity.
std::int32_t Extrapolated(const ChainArray& c, const ChainArray& p, int i) {
  return Sub32(Add32(c[i], c[i]), p[i]);
}

// An endless chain beyond the end. A wave leaving the chain, u(x - vt) at
// speed v = sqrt(k) elements per step, has du/dt = -sqrt(k) du/dx, so the
// coupling force k du/dx equals sqrt(k) times the cell's own velocity. The
// end cell therefore trades the share sqrt(k) of its velocity for the pull
// of its inner neighbour: an outgoing wave keeps its velocity and is not
// reflected (exactly so for long waves).
void AbsorbingEnd(ChainState& chain, int end, int inner, float k) {
  ChainArray& n = *chain.ChainNew;
  const ChainArray& c = *chain.ChainCur;
  const ChainArray& p = *chain.ChainPrev;
  const Extended coupling = k;
  // The coupling rarely changes, and the software's root is dear; one for
  // each end, whose materials may differ.
  struct Root {
    float k = 0;
    Extended root = 0;
    double near = 0;
  };
  static std::array<Root, 2> roots;
  Root& r = roots[end == 0 ? 0 : 1];
  if (std::memcmp(&r.k, &k, sizeof k) != 0) {
    r.root = numbers::Sqrt(coupling);
    r.near = static_cast<double>(r.root);
    r.k = k;
  }
  const std::int32_t pull = numbers::RoundSumOfProducts32(r.root, r.near, Sub32(p[end], c[end]),
                                                          coupling, k, Sub32(c[inner], c[end]));
  n[end] = Add32(Extrapolated(c, p, end), pull);
}

// Writes a drive's three time levels into the end cell and the one beyond.
void DriveEnd(ChainState& chain, int end, int outer, std::int32_t a, std::int32_t b,
              std::int32_t c) {
  (*chain.ChainNew)[end] = a;
  (*chain.ChainCur)[end] = b;
  (*chain.ChainPrev)[end] = c;
  (*chain.ChainNew)[outer] = a;
  (*chain.ChainCur)[outer] = b;
  (*chain.ChainPrev)[outer] = c;
}

// W1 * sin(step * k) for the drive's new, current and previous level. The
// multiples come round every period, so the results are kept by k (keyed by
// the exact step and multiple, they are the same numbers): a drive computes
// sines in its first period only, and with the software's sine a period of
// 400 steps took a sixth of the wave image.
struct DriveSine {
  Extended step = 0;
  int k = 0;
  std::int32_t value = 0;
  bool valid = false;
};
std::array<DriveSine, 1024> drive_sines;

std::int32_t DriveValue(Extended step, int k) {
  DriveSine& known = drive_sines[static_cast<unsigned>(k) % drive_sines.size()];
  if (known.valid && known.k == k && known.step == step) return known.value;
  const std::int32_t value = Round32(Extended(W1) * numbers::Sin(step * k));
  known = {step, k, value, true};
  return value;
}

// One application of a periodic end: the phase moves one step (back when
// the image is computed backwards) within 1..T.
void PeriodicEnd(ChainState& chain, std::int16_t& phase, int end, int outer) {
  // A period below one step (only from a configuration file) counts as one,
  // which holds the end at 0.
  const int period = std::max<int>(chain.BoundaryPeriod, 1);
  int phi = phase;
  if (Backwards(chain)) {
    phi -= 1;
    if (phi < 1) phi += period;
  } else {
    phi += 1;
    if (phi > period) phi -= period;
  }
  phase = numbers::Wrap16(phi);
  phi = phase;
  const Extended omega = Extended(2) * numbers::Pi() / period;
  DriveEnd(chain, end, outer, DriveValue(omega, phi), DriveValue(omega, phi - 1),
           DriveValue(omega, phi - 2));
}

// One application of a pulse: half a sine wave of height W1 over
// PulseLength applications. False when no pulse runs (or it just ran out
// backwards), so that the end's own rule acts.
bool PulseEnd(ChainState& chain, std::int16_t& counter, int end, int outer) {
  int q = counter;
  if (q <= 0) return false;
  if (Backwards(chain)) {
    q += 1;
    if (q > PulseLength) {
      counter = 0;
      return false;
    }
  } else {
    q -= 1;
  }
  counter = numbers::Wrap16(q);
  const int phi = PulseLength - q;
  const Extended step = numbers::Pi() / PulseLength;
  DriveEnd(chain, end, outer, DriveValue(step, phi), DriveValue(step, phi - 1),
           DriveValue(step, phi - 2));
  return true;
}

void LeftFixed(ChainState& chain, std::int32_t v) {
  AssertChainAllocated(chain);
  (*chain.ChainPrev)[1] = v;
  (*chain.ChainCur)[1] = v;
  (*chain.ChainNew)[1] = v;
}

void RightFixed(ChainState& chain, std::int32_t v) {
  AssertChainAllocated(chain);
  const int n = BoundedChainLength(chain);
  (*chain.ChainCur)[n] = v;
  (*chain.ChainPrev)[n] = v;
  (*chain.ChainNew)[n] = v;
}

void LeftAbsorbing(ChainState& chain) {
  AssertChainAllocated(chain);
  AbsorbingEnd(chain, 0, 1, chain.WaveCoupling1);
}

void RightAbsorbing(ChainState& chain) {
  AssertChainAllocated(chain);
  const int n = BoundedChainLength(chain);
  // The end belongs to material 2 only when that material reaches it.
  const float k = chain.MaterialBoundary < n ? chain.WaveCoupling2 : chain.WaveCoupling1;
  AbsorbingEnd(chain, n + 1, n, k);
}

void LeftFreeEnd(ChainState& chain) {
  AssertChainAllocated(chain);
  (*chain.ChainCur)[-1] = (*chain.ChainCur)[0];
  (*chain.ChainNew)[-1] = (*chain.ChainNew)[0];
}

void RightFreeEnd(ChainState& chain) {
  AssertChainAllocated(chain);
  const int n = BoundedChainLength(chain);
  (*chain.ChainCur)[n + 1] = (*chain.ChainCur)[n];
  (*chain.ChainNew)[n + 1] = (*chain.ChainNew)[n];
}

void LeftFixedZero(ChainState& chain) { LeftFixed(chain, 0); }
void LeftFixedW1(ChainState& chain) { LeftFixed(chain, W1); }
void LeftFixedTwoW1(ChainState& chain) { LeftFixed(chain, TwoW1); }
void RightFixedZero(ChainState& chain) { RightFixed(chain, 0); }
void RightFixedW1(ChainState& chain) { RightFixed(chain, W1); }
void RightFixedTwoW1(ChainState& chain) { RightFixed(chain, TwoW1); }

void LeftPeriodic(ChainState& chain) {
  AssertChainAllocated(chain);
  PeriodicEnd(chain, chain.LeftPhase, 0, -1);
}

void RightPeriodic(ChainState& chain) {
  AssertChainAllocated(chain);
  const int n = BoundedChainLength(chain);
  PeriodicEnd(chain, chain.RightPhase, n, n + 1);
}

// One row per BoundaryKind, at the kind's number: a new kind is a row and its
// two rules. A driven end names its period in steps (0: not driven).
struct EndKind {
  ChainRule left;
  ChainRule right;
  std::int16_t period;
};

constexpr std::array<EndKind, 9> kEndRules = {{
    {nullptr, nullptr, 0},                 // 0: no kind
    {LeftAbsorbing, RightAbsorbing, 0},    // kAbsorbing
    {LeftFreeEnd, RightFreeEnd, 0},        // kFree
    {LeftFixedZero, RightFixedZero, 0},    // kFixedZero
    {LeftFixedW1, RightFixedW1, 0},        // kFixedW1
    {LeftFixedTwoW1, RightFixedTwoW1, 0},  // kFixedTwoW1
    {LeftPeriodic, RightPeriodic, 400},    // kPeriodicSlow
    {LeftPeriodic, RightPeriodic, 250},    // kPeriodic
    {LeftPeriodic, RightPeriodic, 100},    // kPeriodicFast
}};
static_assert(kEndRules.size() == static_cast<std::size_t>(BoundaryKind::kPeriodicFast) + 1);

// Installs the rule of one end; a periodic kind also sets the shared period
// and starts its phase again. Kinds outside 1..8 (only from a file) keep the
// installed rule.
void InstallEnd(ChainState& chain, BoundaryKind kind, ChainRule EndKind::*side, ChainRule& proc,
                std::int16_t& phase) {
  const auto index = static_cast<std::size_t>(kind);
  if (index == 0 || index >= kEndRules.size()) return;
  const EndKind& row = kEndRules[index];
  if (row.period != 0) {
    chain.BoundaryPeriod = row.period;
    if (chain.CalcMode == CalculationMode::kHeat) {
      chain.BoundaryPeriod = numbers::Wrap16(chain.BoundaryPeriod * HeatPeriodFactor);
    }
    phase = 0;
  }
  proc = row.*side;
}

}  // namespace

void ApplyBoundaryKinds(ChainState& chain) {
  InstallEnd(chain, chain.LeftBoundaryKind, &EndKind::left, chain.LeftBoundaryProc,
             chain.LeftPhase);
  InstallEnd(chain, chain.RightBoundaryKind, &EndKind::right, chain.RightBoundaryProc,
             chain.RightPhase);
  ApplyLeftBoundary(chain);
  ApplyRightBoundary(chain);
}

void ApplyLeftBoundary(ChainState& chain) {
  if (LeftPulse(chain)) return;
  if (chain.LeftBoundaryProc != nullptr) chain.LeftBoundaryProc(chain);
}

void ApplyRightBoundary(ChainState& chain) {
  if (RightPulse(chain)) return;
  if (chain.RightBoundaryProc != nullptr) chain.RightBoundaryProc(chain);
}

bool LeftPulse(ChainState& chain) {
  AssertChainAllocated(chain);
  return PulseEnd(chain, chain.LeftPulseCounter, 0, -1);
}

bool RightPulse(ChainState& chain) {
  AssertChainAllocated(chain);
  const int n = BoundedChainLength(chain);
  return PulseEnd(chain, chain.RightPulseCounter, n, n + 1);
}

void ResetBoundaryState() { drive_sines = {}; }

}  // namespace simulation
