#include "simulation/step_rules.h"

#include <algorithm>

#include "numbers/numbers.h"
#include "simulation/boundaries.h"
#include "simulation/chain_state.h"

namespace simulation {

namespace {

using numbers::Round32;
using numbers::Sub32;

// Sums of element values are formed exactly in 64 bits and saturated once at
// the 32-bit range.
using Wide = std::int64_t;

// C[i-1] - 2 C[i] + C[i+1]: the discrete second derivative along the chain.
std::int32_t Laplacian(const ChainArray& c, int i) {
  return numbers::Saturate32(Wide{c[i - 1]} - 2 * Wide{c[i]} + c[i + 1]);
}

// 2 C[i] - P[i]: where the element goes if it keeps its velocity.
Wide Inertial(const ChainArray& c, const ChainArray& p, int i) { return 2 * Wide{c[i]} - p[i]; }

// The coupling term k * lap(i), formed exactly from the float's value:
// Round32(Extended(difference) * Extended(k)).
std::int32_t Coupled(std::int32_t difference, float k) {
  return numbers::RoundProduct32(difference, k);
}

std::int32_t Damped(std::int32_t value) { return numbers::RoundProduct32(value, Damping); }

// The elements the rules compute: 0..n, split at the material boundary m.
// Element -1 is never computed; a boundary below 0 (only from a file)
// leaves no room for the interface rule.
struct Split {
  int n;
  bool two_materials;
  int second_first;  // first element of material 2
  bool interface;    // element m gets the interface rule
};

Split SplitChain(const ChainState& chain) {
  const int n = BoundedChainLength(chain);
  const int m = chain.MaterialBoundary;
  if (m >= n) return {n, false, n + 1, false};
  return {n, true, std::max(m + 1, 0), m >= 0};
}

// Wave rule for elements first..last with coupling k, from C and P into N.
void WaveElements(ChainState& chain, int first, int last, float k) {
  ChainArray& nw = *chain.ChainNew;
  const ChainArray& c = *chain.ChainCur;
  const ChainArray& p = *chain.ChainPrev;
  for (int i = first; i <= last; ++i) {
    nw[i] = Damped(numbers::Saturate32(Inertial(c, p, i) + Coupled(Laplacian(c, i), k)));
  }
}

void DiffusionElements(ChainState& chain, int first, int last, float d) {
  ChainArray& nw = *chain.ChainNew;
  const ChainArray& c = *chain.ChainCur;
  for (int i = first; i <= last; ++i) {
    nw[i] = numbers::Saturate32(Wide{c[i]} + Coupled(Laplacian(c, i), d));
  }
}

// The wave rule solved for the earlier level: P := 2C - N + k lap(C).
void BackwardWaveElements(ChainState& chain, int first, int last, float k) {
  const ChainArray& nw = *chain.ChainNew;
  const ChainArray& c = *chain.ChainCur;
  ChainArray& p = *chain.ChainPrev;
  for (int i = first; i <= last; ++i) {
    p[i] = numbers::Saturate32(Inertial(c, nw, i) + Coupled(Laplacian(c, i), k));
  }
}

// The two one-sided coupling terms at the interface, each rounded on its own.
Wide InterfaceCoupling(const ChainState& chain, const ChainArray& c, int m) {
  return Wide{Coupled(Sub32(c[m + 1], c[m]), chain.WaveCoupling2)} -
         Coupled(Sub32(c[m], c[m - 1]), chain.WaveCoupling1);
}

bool InterfaceInBounds(int m) { return m >= 0 && m <= ChainArray::kLast - 1; }

// The wave rule, forwards or backwards, over the split chain: material 2
// with the element where the materials meet, then material 1. One split
// for both directions, so that the backward step stays the forward one's
// inverse.
void WaveMaterials(ChainState& chain, const Split& s,
                   void (*elements)(ChainState& chain, int first, int last, float k),
                   void (*meeting)(ChainState& chain, std::int16_t m)) {
  int last_first = s.n;
  if (s.two_materials) {
    elements(chain, s.second_first, s.n, chain.WaveCoupling2);
    if (s.interface) meeting(chain, chain.MaterialBoundary);
    last_first = chain.MaterialBoundary - 1;
  }
  elements(chain, 0, last_first, chain.WaveCoupling1);
}

}  // namespace

bool SelectStepRule(ChainState& chain, CalculationMode mode) {
  switch (mode) {
    case CalculationMode::kWave: chain.StepProc = WaveStep; return true;
    case CalculationMode::kHeat: chain.StepProc = DiffusionStep; return true;
    case CalculationMode::kFormula: chain.StepProc = chain.FormulaStepProc; return true;
    case CalculationMode::kWaveBackwards: chain.StepProc = BackwardWaveStep; return true;
    default: return false;
  }
}

// The wave equation u_tt = k u_xx, with time step and element distance 1:
//   N[i] = 2 C[i] - P[i] + k (C[i-1] - 2 C[i] + C[i+1]),
// the leapfrog (central difference) scheme, stable for k <= 1. Every new value
// is then damped by the factor d slightly below 1.
//
// The left end acts again after the collision rule in every step, the right
// end only when a collision was resolved: a collision that pushed an end is
// undone by it before the step ends. A left drive or pulse counts both
// applications, so it runs at twice the rate of the right one; stored
// lessons rely on that (docs/model.md).
void WaveStep(ChainState& chain) {
  AssertChainAllocated(chain);
  WaveMaterials(chain, SplitChain(chain), WaveElements, WaveInterface);
  ApplyRightBoundary(chain);
  ApplyLeftBoundary(chain);
  if (ResolveCollisions(chain)) ApplyRightBoundary(chain);
  ApplyLeftBoundary(chain);
  RotateTimeLevels(chain);
}

// Where the materials meet, element m feels material 2's spring on its right
// and material 1's on its left.
void WaveInterface(ChainState& chain, std::int16_t m) {
  AssertChainAllocated(chain);
  if (!InterfaceInBounds(m)) return;
  const ChainArray& c = *chain.ChainCur;
  (*chain.ChainNew)[m] = Damped(
      numbers::Saturate32(Inertial(c, *chain.ChainPrev, m) + InterfaceCoupling(chain, c, m)));
}

// The heat equation u_t = D u_xx, explicit Euler in time:
//   N[i] = C[i] + D (C[i-1] - 2 C[i] + C[i+1]),
// stable for D <= 1/2. Element m is computed with material 1's D.
void DiffusionStep(ChainState& chain) {
  AssertChainAllocated(chain);
  const Split s = SplitChain(chain);
  int last_first = s.n;
  if (s.two_materials) {
    DiffusionElements(chain, s.second_first, s.n, chain.DiffusionCoupling2);
    last_first = chain.MaterialBoundary;
  }
  DiffusionElements(chain, 0, last_first, chain.DiffusionCoupling1);
  ApplyRightBoundary(chain);
  ApplyLeftBoundary(chain);
  RotateTimeLevels(chain);
}

// Undoes one wave step: the levels move one step back, the damping is taken
// out of the latest level, and the earlier level is solved from the wave rule.
void BackwardWaveStep(ChainState& chain) {
  AssertChainAllocated(chain);
  *chain.ChainNew = *chain.ChainCur;
  *chain.ChainCur = *chain.ChainPrev;
  *chain.ChainPrev = *chain.ChainPrev2;
  const Split s = SplitChain(chain);
  ChainArray& nw = *chain.ChainNew;
  for (int i = -1; i <= s.n + 1; ++i) {
    nw[i] = Round32(numbers::Extended(nw[i]) / numbers::Extended(Damping));
  }
  WaveMaterials(chain, s, BackwardWaveElements, BackwardWaveInterface);
  ApplyRightBoundary(chain);
  ApplyLeftBoundary(chain);
}

void BackwardWaveInterface(ChainState& chain, std::int16_t m) {
  AssertChainAllocated(chain);
  if (!InterfaceInBounds(m)) return;
  const ChainArray& c = *chain.ChainCur;
  (*chain.ChainPrev)[m] =
      numbers::Saturate32(Inertial(c, *chain.ChainNew, m) + InterfaceCoupling(chain, c, m));
}

namespace {

// The limit depends on the spacing alone, which rarely changes: with the
// software's numbers its product was most of a step's collision check.
std::int32_t CollisionLimit(std::int32_t spacing) {
  struct Known {
    std::int32_t spacing;
    std::int32_t limit;
  };
  const auto limit_for = [](std::int32_t s) {
    return Round32(numbers::Extended(DisplayScale) *
                   (numbers::Extended(s) - numbers::Extended(0.5)));
  };
  static Known known{0, limit_for(0)};
  if (spacing != known.spacing) known = {spacing, limit_for(spacing)};
  return known.limit;
}

}  // namespace

// Element i stands ElementSpacing + (N[i+1] - N[i]) / DisplayScale pixels
// left of element i+1; closer than half a pixel they collide inelastically:
// both take their mean (in every level, so they move on together) with i half
// a pixel to the left. Each separation may cause another, so passes repeat
// until one finds the chain in order. A compressed chain collides thousands
// of times in an image: the hook (a click that does not wait) once per step.
bool ResolveCollisions(ChainState& chain) {
  AssertChainAllocated(chain);
  const int n = BoundedChainLength(chain);
  const std::int32_t limit = CollisionLimit(chain.ElementSpacing);
  ChainArray* const levels[] = {chain.ChainNew, chain.ChainCur, chain.ChainPrev};
  ChainArray& nw = *chain.ChainNew;
  bool collided = false;
  bool orderly = false;
  while (!orderly) {
    orderly = true;
    for (int i = 1; i <= n - 1; ++i) {
      if (Wide{nw[i]} - nw[i + 1] <= limit) continue;
      for (ChainArray* level : levels) {
        ChainArray& l = *level;
        l[i + 1] = Round32(numbers::Extended(Wide{l[i + 1]} + l[i]) / 2);
        l[i] = Sub32(l[i + 1], HalfPixelValue);
      }
      orderly = false;
      collided = true;
    }
  }
  if (collided && chain.CollisionHook != nullptr) chain.CollisionHook();
  return collided;
}

}  // namespace simulation
