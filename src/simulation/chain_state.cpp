/*
 * Sets up, changes, clears and resets the chain's parameters and its four heap-held time levels.
 * AllocateChain has to succeed before ClearChainValues or RotateTimeLevels touches the levels. The
 * second material's couplings are derived values: neither SetCoupling nor SetMaterialDeviation
 * refreshes them, so UpdateMaterial2Couplings has to follow a change of either. ResetChainState
 * frees the levels and restores the defaults, after which AllocateChain and InitSimulation are
 * needed again.
 */
#include "simulation/chain_state.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

#include "machine/dos/dos.h"
#include "numbers/extended.h"

namespace simulation {

namespace {

constexpr std::uint32_t kChainBytes = sizeof(ChainArray);

ChainArray* AllocateLevel() {
  void* block = machine::GetMem(kChainBytes);
  if (block == nullptr) return nullptr;
  return new (block) ChainArray{};
}

void FreeLevel(ChainArray*& level) {
  if (level == nullptr) return;
  level->~ChainArray();
  machine::FreeMem(level, kChainBytes);
  level = nullptr;
}

}  // namespace

void InitSimulation(ChainState& chain) {
  chain.DiffusionCoupling2 = chain.DiffusionCoupling1;
  chain.WaveCoupling2 = chain.WaveCoupling1;
  // The table is scaled in place, so a fresh state gets one call: the peak 100000 becomes
  // 10000000, which is W1, and another call would scale it again.
  for (auto& entry : chain.BellTable) entry *= 100;
}

bool AllocateChain(ChainState& chain) {
  chain.ChainNew = AllocateLevel();
  chain.ChainCur = AllocateLevel();
  chain.ChainPrev = AllocateLevel();
  chain.ChainPrev2 = AllocateLevel();
  return ChainAllocated(chain);
}

bool ChainAllocated(const ChainState& chain) {
  return chain.ChainNew != nullptr && chain.ChainCur != nullptr && chain.ChainPrev != nullptr &&
         chain.ChainPrev2 != nullptr;
}

void SetCoupling(ChainState& chain, CouplingLevel level) {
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

void SetMaterialDeviation(ChainState& chain, MaterialDeviationKind kind) {
  switch (kind) {
    case kNoDeviation:
      chain.MaterialDeviation = kNoDeviation;
      // Past the longest bounded chain of 130, so no element belongs to material 2; the 40 set
      // below lies inside a chain of 64 but past one of 32.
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

void UpdateMaterial2Couplings(ChainState& chain) {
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

CouplingLevel CurrentCouplingLevel(const ChainState& chain) {
  using numbers::Decimal;
  using numbers::Fabs;
  // A tolerance is needed because a float holds 0.015 only approximately; the default 0.01 is
  // 0.005 away from the nearest level and so counts as other.
  static const numbers::Extended kTolerance = Decimal("0.001");
  static const numbers::Extended kSmall = Decimal("0.015");
  static const numbers::Extended kMedium = Decimal("0.03");
  static const numbers::Extended kLarge = Decimal("0.06");
  const numbers::Extended k = chain.WaveCoupling1;
  if (Fabs(k - kSmall) < kTolerance) return kCouplingSmall;
  if (Fabs(k - kMedium) < kTolerance) return kCouplingMedium;
  if (Fabs(k - kLarge) < kTolerance) return kCouplingLarge;
  return kCouplingOther;
}

void SetChainLength(ChainState& chain, std::int16_t n) { chain.ChainLength = n; }

void SetElementSpacing(ChainState& chain, std::int32_t max_x) {
  // The division truncates: 639 / 32 gives 19. The bounded length is at least 1, so the divisor is
  // never zero.
  chain.ElementSpacing = max_x / BoundedChainLength(chain);
}

std::int16_t BoundedChainLength(const ChainState& chain) {
  return std::clamp<std::int16_t>(chain.ChainLength, 1, ChainArray::kLast - 1);
}

void ClearChainValues(ChainState& chain, std::int32_t max_x) {
  AssertChainAllocated(chain);
  chain.ChainNew->values.fill(0);
  *chain.ChainCur = *chain.ChainNew;
  *chain.ChainPrev = *chain.ChainNew;
  *chain.ChainPrev2 = *chain.ChainNew;
  chain.LeftPhase = 0;
  chain.RightPhase = 0;
  SetElementSpacing(chain, max_x);
}

// Values are copied and the pointers stay; going from oldest to newest keeps a level from being
// overwritten before it is passed on.
void RotateTimeLevels(ChainState& chain) {
  *chain.ChainPrev2 = *chain.ChainPrev;
  *chain.ChainPrev = *chain.ChainCur;
  *chain.ChainCur = *chain.ChainNew;
}

void ResetChainState() {
  // The levels are freed before the assignment below, whose null pointers would lose the blocks.
  FreeLevel(chain.ChainNew);
  FreeLevel(chain.ChainCur);
  FreeLevel(chain.ChainPrev);
  FreeLevel(chain.ChainPrev2);
  chain = ChainState{};
}

}  // namespace simulation
