#include "simulation/boundaries.h"

#include <algorithm>
#include <array>

#include "numbers/numbers.h"
#include "simulation/chain_state.h"

namespace simulation {

namespace {

using platform::Add32;
using platform::Extended;
using platform::Round32;
using platform::Sub32;

bool Backwards() { return RunsBackwards(chain.CalcMode); }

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
void AbsorbingEnd(int end, int inner, float k) {
  ChainArray& n = *chain.ChainNew;
  const ChainArray& c = *chain.ChainCur;
  const ChainArray& p = *chain.ChainPrev;
  const Extended coupling = k;
  const Extended s = platform::Sqrt(coupling);
  const Extended pull = s * Sub32(p[end], c[end]) + coupling * Sub32(c[inner], c[end]);
  n[end] = Add32(Extrapolated(c, p, end), Round32(pull));
}

// Writes a drive's three time levels into the end cell and the one beyond.
void DriveEnd(int end, int outer, std::int32_t a, std::int32_t b, std::int32_t c) {
  (*chain.ChainNew)[end] = a;
  (*chain.ChainCur)[end] = b;
  (*chain.ChainPrev)[end] = c;
  (*chain.ChainNew)[outer] = a;
  (*chain.ChainCur)[outer] = b;
  (*chain.ChainPrev)[outer] = c;
}

// W1 * sin(step * k) for the drive's new, current and previous level. A
// running drive needs one new sine per application: the other two are the
// ones it computed just before, so the last few results are kept (keyed by
// the exact step and multiple, they are the same numbers).
struct DriveSine {
  Extended step = 0;
  int k = 0;
  std::int32_t value = 0;
  bool valid = false;
};
std::array<DriveSine, 8> drive_sines;
std::size_t next_drive_sine = 0;

std::int32_t DriveValue(Extended step, int k) {
  for (const DriveSine& known : drive_sines) {
    if (known.valid && known.k == k && known.step == step) return known.value;
  }
  const std::int32_t value = Round32(Extended(W1) * platform::Sin(step * k));
  drive_sines[next_drive_sine] = {step, k, value, true};
  next_drive_sine = (next_drive_sine + 1) % drive_sines.size();
  return value;
}

// One application of a periodic end: the phase moves one step (back when
// the image is computed backwards) within 1..T.
void PeriodicEnd(std::int16_t& phase, int end, int outer) {
  // A period below one step (only from a configuration file) counts as one,
  // which holds the end at 0.
  const int period = std::max<int>(chain.BoundaryPeriod, 1);
  int phi = phase;
  if (Backwards()) {
    phi -= 1;
    if (phi < 1) phi += period;
  } else {
    phi += 1;
    if (phi > period) phi -= period;
  }
  phase = platform::Wrap16(phi);
  phi = phase;
  const Extended omega = Extended(2) * platform::Pi() / period;
  DriveEnd(end, outer, DriveValue(omega, phi), DriveValue(omega, phi - 1),
           DriveValue(omega, phi - 2));
}

// One application of a pulse: half a sine wave of height W1 over
// PulseLength applications. False when no pulse runs (or it just ran out
// backwards), so that the end's own rule acts.
bool PulseEnd(std::int16_t& counter, int end, int outer) {
  int q = counter;
  if (q <= 0) return false;
  if (Backwards()) {
    q += 1;
    if (q > PulseLength) {
      counter = 0;
      return false;
    }
  } else {
    q -= 1;
  }
  counter = platform::Wrap16(q);
  const int phi = PulseLength - q;
  const Extended step = platform::Pi() / PulseLength;
  DriveEnd(end, outer, DriveValue(step, phi), DriveValue(step, phi - 1), DriveValue(step, phi - 2));
  return true;
}

void LeftFixed(std::int32_t v) {
  (*chain.ChainPrev)[1] = v;
  (*chain.ChainCur)[1] = v;
  (*chain.ChainNew)[1] = v;
}

void RightFixed(std::int32_t v) {
  const int n = BoundedChainLength();
  (*chain.ChainCur)[n] = v;
  (*chain.ChainPrev)[n] = v;
  (*chain.ChainNew)[n] = v;
}

void LeftAbsorbing() {
  AssertChainAllocated();
  AbsorbingEnd(0, 1, chain.WaveCoupling1);
}

void RightAbsorbing() {
  AssertChainAllocated();
  const int n = BoundedChainLength();
  // The end belongs to material 2 only when that material reaches it.
  const float k = chain.MaterialBoundary < n ? chain.WaveCoupling2 : chain.WaveCoupling1;
  AbsorbingEnd(n + 1, n, k);
}

void LeftFreeEnd() {
  AssertChainAllocated();
  (*chain.ChainCur)[-1] = (*chain.ChainCur)[0];
  (*chain.ChainNew)[-1] = (*chain.ChainNew)[0];
}

void RightFreeEnd() {
  AssertChainAllocated();
  const int n = BoundedChainLength();
  (*chain.ChainCur)[n + 1] = (*chain.ChainCur)[n];
  (*chain.ChainNew)[n + 1] = (*chain.ChainNew)[n];
}

void LeftFixedZero() {
  AssertChainAllocated();
  LeftFixed(0);
}
void LeftFixedW1() {
  AssertChainAllocated();
  LeftFixed(W1);
}
void LeftFixedTwoW1() {
  AssertChainAllocated();
  LeftFixed(TwoW1);
}
void RightFixedZero() {
  AssertChainAllocated();
  RightFixed(0);
}
void RightFixedW1() {
  AssertChainAllocated();
  RightFixed(W1);
}
void RightFixedTwoW1() {
  AssertChainAllocated();
  RightFixed(TwoW1);
}

void LeftPeriodic() {
  AssertChainAllocated();
  PeriodicEnd(chain.LeftPhase, 0, -1);
}

void RightPeriodic() {
  AssertChainAllocated();
  const int n = BoundedChainLength();
  PeriodicEnd(chain.RightPhase, n, n + 1);
}

struct EndRules {
  void (*absorbing)();
  void (*free_end)();
  void (*fixed_zero)();
  void (*fixed_w1)();
  void (*fixed_two_w1)();
  void (*periodic)();
};

constexpr EndRules kLeftRules = {LeftAbsorbing, LeftFreeEnd,    LeftFixedZero,
                                 LeftFixedW1,   LeftFixedTwoW1, LeftPeriodic};
constexpr EndRules kRightRules = {RightAbsorbing, RightFreeEnd,    RightFixedZero,
                                  RightFixedW1,   RightFixedTwoW1, RightPeriodic};

// Installs the rule of one end; a periodic kind also sets the shared period
// and starts its phase again. Kinds outside 1..8 (only from a file) keep the
// installed rule.
void InstallEnd(BoundaryKind kind, const EndRules& rules, void (*&proc)(), std::int16_t& phase) {
  switch (kind) {
    case BoundaryKind::kAbsorbing: proc = rules.absorbing; break;
    case BoundaryKind::kFree: proc = rules.free_end; break;
    case BoundaryKind::kFixedZero: proc = rules.fixed_zero; break;
    case BoundaryKind::kFixedW1: proc = rules.fixed_w1; break;
    case BoundaryKind::kFixedTwoW1: proc = rules.fixed_two_w1; break;
    case BoundaryKind::kPeriodicSlow:
    case BoundaryKind::kPeriodic:
    case BoundaryKind::kPeriodicFast: {
      constexpr std::int16_t kPeriods[] = {400, 250, 100};
      chain.BoundaryPeriod =
          kPeriods[static_cast<int>(kind) - static_cast<int>(BoundaryKind::kPeriodicSlow)];
      if (chain.CalcMode == CalculationMode::kHeat) {
        chain.BoundaryPeriod = platform::Wrap16(chain.BoundaryPeriod * HeatPeriodFactor);
      }
      phase = 0;
      proc = rules.periodic;
      break;
    }
    default: break;
  }
}

}  // namespace

void ApplyBoundaryKinds() {
  InstallEnd(chain.LeftBoundaryKind, kLeftRules, LeftBoundaryProc, chain.LeftPhase);
  InstallEnd(chain.RightBoundaryKind, kRightRules, RightBoundaryProc, chain.RightPhase);
  ApplyLeftBoundary();
  ApplyRightBoundary();
}

void ApplyLeftBoundary() {
  if (LeftPulse()) return;
  if (LeftBoundaryProc != nullptr) LeftBoundaryProc();
}

void ApplyRightBoundary() {
  if (RightPulse()) return;
  if (RightBoundaryProc != nullptr) RightBoundaryProc();
}

bool LeftPulse() {
  AssertChainAllocated();
  return PulseEnd(chain.LeftPulseCounter, 0, -1);
}

bool RightPulse() {
  AssertChainAllocated();
  const int n = BoundedChainLength();
  return PulseEnd(chain.RightPulseCounter, n, n + 1);
}

void ResetBoundaryState() {
  LeftBoundaryProc = nullptr;
  RightBoundaryProc = nullptr;
  drive_sines = {};
  next_drive_sine = 0;
}

}  // namespace simulation
