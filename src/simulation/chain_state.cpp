/*
 * Owns the state behind the global chain: it allocates and frees the four time levels, sets the
 * couplings, material split and length, and clears or shifts the levels between steps. Levels come
 * from the platform heap, so AllocateChain has to succeed before ClearChainValues or
 * RotateTimeLevels runs. Setters for material 1 leave material 2 alone until
 * UpdateMaterial2Couplings derives its couplings.
 */
#include "simulation/chain_state.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

#include "machine/dos/dos.h"
#include "machine/dos/keyboard.h"
#include "machine/graphics/graphics.h"
#include "numbers/extended.h"
#include "screen/tones.h"

namespace simulation {

namespace {

constexpr std::uint32_t kChainBytes = sizeof(ChainArray);
constexpr std::uint16_t kClickHz = 220;
constexpr std::uint16_t kClickMs = 4;

// GetMem hands out raw bytes; the placement new makes them a ChainArray with all elements 0.
ChainArray* AllocateLevel() {
  void* block = platform::GetMem(kChainBytes);
  if (block == nullptr) return nullptr;
  return new (block) ChainArray{};
}

// Takes the pointer by reference so that it ends up null, which makes a second call harmless.
void FreeLevel(ChainArray*& level) {
  if (level == nullptr) return;
  level->~ChainArray();
  platform::FreeMem(level, kChainBytes);
  level = nullptr;
}

}  // namespace

void InitSimulation() {
  chain.DiffusionCoupling2 = chain.DiffusionCoupling1;
  chain.WaveCoupling2 = chain.WaveCoupling1;
  // Scales in place, so it may run once per fresh ChainState: the peak 100000 becomes 10000000,
  // which is W1.
  for (auto& entry : chain.BellTable) entry *= 100;
  Beep();
}

// When one level fails, the others stay allocated until ResetChainState frees them.
bool AllocateChain() {
  chain.ChainNew = AllocateLevel();
  chain.ChainCur = AllocateLevel();
  chain.ChainPrev = AllocateLevel();
  chain.ChainPrev2 = AllocateLevel();
  return ChainAllocated();
}

bool ChainAllocated() {
  return chain.ChainNew != nullptr && chain.ChainCur != nullptr && chain.ChainPrev != nullptr &&
         chain.ChainPrev2 != nullptr;
}

void Beep() { screen::PlayTones({{kClickHz, kClickMs}}); }

void CollisionClick() { platform::SoundFor(kClickHz, kClickMs); }

void SetCoupling(CouplingLevel level) {
  switch (level) {
    case kCouplingSmall:
      chain.WaveCoupling1 = 0.015f;
      chain.DiffusionCoupling1 = 0.005f;
      break;
    case kCouplingMedium:
      chain.WaveCoupling1 = 0.03f;
      chain.DiffusionCoupling1 = 0.01f;
      break;
    case kCouplingLarge:
      chain.WaveCoupling1 = 0.06f;
      chain.DiffusionCoupling1 = 0.02f;
      break;
    case kCouplingOther: break;
  }
}

void SetMaterialDeviation(MaterialDeviationKind kind) {
  switch (kind) {
    case kNoDeviation:
      chain.MaterialDeviation = kNoDeviation;
      // Above the 130 elements a bounded chain can have, so no element belongs to material 2.
      chain.MaterialBoundary = 1000;
      break;
    case kDeviationI:
      chain.MaterialDeviation = kDeviationI;
      chain.MaterialBoundary = 40;
      break;
    case kDeviationII:
      chain.MaterialDeviation = kDeviationII;
      chain.MaterialBoundary = 40;
      break;
    default: break;
  }
}

void UpdateMaterial2Couplings() {
  switch (chain.MaterialDeviation) {
    case kNoDeviation:
      chain.DiffusionCoupling2 = chain.DiffusionCoupling1;
      chain.WaveCoupling2 = chain.WaveCoupling1;
      break;
    case kDeviationI:
      chain.DiffusionCoupling2 = chain.DiffusionCoupling1 / 2.0f;
      chain.WaveCoupling2 = chain.WaveCoupling1 / 1.5f;
      break;
    case kDeviationII:
      chain.DiffusionCoupling2 = chain.DiffusionCoupling1 / 3.0f;
      chain.WaveCoupling2 = chain.WaveCoupling1 / 2.0f;
      break;
    default: break;
  }
}

CouplingLevel CurrentCouplingLevel() {
  using platform::Decimal;
  using platform::Fabs;
  // A float such as 0.015f is not exactly the decimal 0.015, hence a tolerance. The levels lie at
  // least 0.015 apart, so at most one matches; the initial 0.01 matches none.
  static const platform::Extended kTolerance = Decimal("0.001");
  static const platform::Extended kSmall = Decimal("0.015");
  static const platform::Extended kMedium = Decimal("0.03");
  static const platform::Extended kLarge = Decimal("0.06");
  const platform::Extended k = chain.WaveCoupling1;
  if (Fabs(k - kSmall) < kTolerance) return kCouplingSmall;
  if (Fabs(k - kMedium) < kTolerance) return kCouplingMedium;
  if (Fabs(k - kLarge) < kTolerance) return kCouplingLarge;
  return kCouplingOther;
}

void SetChainLength(std::int16_t n) { chain.ChainLength = n; }

std::int16_t BoundedChainLength() {
  return std::clamp<std::int16_t>(chain.ChainLength, 1, ChainArray::kLast - 1);
}

void ClearChainValues() {
  AssertChainAllocated();
  chain.ChainNew->values.fill(0);
  *chain.ChainCur = *chain.ChainNew;
  *chain.ChainPrev = *chain.ChainNew;
  *chain.ChainPrev2 = *chain.ChainNew;
  chain.LeftPhase = 0;
  chain.RightPhase = 0;
  // The lower bound of 1 in BoundedChainLength keeps this divisor from being 0. Example: 639 / 32
  // = 19.
  chain.ElementSpacing = platform::GetMaxX() / BoundedChainLength();
}

// Copies values, not pointers, so ChainNew still holds the image just computed. Going from oldest
// to newest keeps a level from being overwritten before it is passed on.
void RotateTimeLevels() {
  *chain.ChainPrev2 = *chain.ChainPrev;
  *chain.ChainPrev = *chain.ChainCur;
  *chain.ChainCur = *chain.ChainNew;
}

void ResetChainState() {
  // The levels must be freed before the assignment below, which nulls the pointers.
  FreeLevel(chain.ChainNew);
  FreeLevel(chain.ChainCur);
  FreeLevel(chain.ChainPrev);
  FreeLevel(chain.ChainPrev2);
  chain = ChainState{};
  StepProc = nullptr;
  FormulaStepProc = nullptr;
}

}  // namespace simulation
