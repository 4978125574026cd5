#include "simulation/chain_state.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

#include "machine/dos/dos.h"
#include "machine/dos/keyboard.h"
#include "machine/graphics/graphics.h"
#include "numbers/extended.h"

namespace simulation {

namespace {

constexpr std::array<std::int32_t, 11> kBellProfile = {100000, 92161, 72142, 47965, 27087, 10992,
                                                       2293,   1832,  538,   134,   28};
constexpr std::uint32_t kChainBytes = sizeof(ChainArray);
constexpr std::uint16_t kClickHz = 220;
constexpr std::uint16_t kClickMs = 4;

ChainArray* AllocateLevel() {
  void* block = platform::GetMem(kChainBytes);
  if (block == nullptr) return nullptr;
  return new (block) ChainArray{};
}

void FreeLevel(ChainArray*& level) {
  if (level == nullptr) return;
  level->~ChainArray();
  platform::FreeMem(level, kChainBytes);
  level = nullptr;
}

}  // namespace

void InitSimulation() {
  DiffusionCoupling2 = DiffusionCoupling1;
  WaveCoupling2 = WaveCoupling1;
  for (auto& entry : BellTable) entry *= 100;
  Beep();
}

bool AllocateChain() {
  ChainNew = AllocateLevel();
  ChainCur = AllocateLevel();
  ChainPrev = AllocateLevel();
  ChainPrev2 = AllocateLevel();
  return ChainAllocated();
}

bool ChainAllocated() {
  return ChainNew != nullptr && ChainCur != nullptr && ChainPrev != nullptr &&
         ChainPrev2 != nullptr;
}

void Beep() {
  platform::NoSound();
  platform::Sound(kClickHz);
  platform::Delay(kClickMs);
  platform::NoSound();
}

void CollisionClick() { platform::SoundFor(kClickHz, kClickMs); }

void SetCoupling(int level) {
  switch (level) {
    case 1:
      WaveCoupling1 = 0.015f;
      DiffusionCoupling1 = 0.005f;
      break;
    case 2:
      WaveCoupling1 = 0.03f;
      DiffusionCoupling1 = 0.01f;
      break;
    case 3:
      WaveCoupling1 = 0.06f;
      DiffusionCoupling1 = 0.02f;
      break;
    default: break;
  }
}

void SetMaterialDeviation(int kind) {
  switch (kind) {
    case 1:
      MaterialDeviation = 1;
      MaterialBoundary = 1000;
      break;
    case 2:
      MaterialDeviation = 2;
      MaterialBoundary = 40;
      break;
    case 3:
      MaterialDeviation = 3;
      MaterialBoundary = 40;
      break;
    default: break;
  }
}

void UpdateMaterial2Couplings() {
  switch (MaterialDeviation) {
    case 1:
      DiffusionCoupling2 = DiffusionCoupling1;
      WaveCoupling2 = WaveCoupling1;
      break;
    case 2:
      DiffusionCoupling2 = DiffusionCoupling1 / 2.0f;
      WaveCoupling2 = WaveCoupling1 / 1.5f;
      break;
    case 3:
      DiffusionCoupling2 = DiffusionCoupling1 / 3.0f;
      WaveCoupling2 = WaveCoupling1 / 2.0f;
      break;
    default: break;
  }
}

int CurrentCouplingLevel() {
  using platform::Decimal;
  using platform::Fabs;
  static const platform::Extended kTolerance = Decimal("0.001");
  static const platform::Extended kSmall = Decimal("0.015");
  static const platform::Extended kMedium = Decimal("0.03");
  static const platform::Extended kLarge = Decimal("0.06");
  const platform::Extended k = WaveCoupling1;
  if (Fabs(k - kSmall) < kTolerance) return 1;
  if (Fabs(k - kMedium) < kTolerance) return 2;
  if (Fabs(k - kLarge) < kTolerance) return 3;
  return 0;
}

void SetChainLength(std::int16_t n) { ChainLength = n; }

std::int16_t BoundedChainLength() {
  return std::clamp<std::int16_t>(ChainLength, 1, ChainArray::kLast - 1);
}

void ClearChainValues() {
  AssertChainAllocated();
  ChainNew->values.fill(0);
  *ChainCur = *ChainNew;
  *ChainPrev = *ChainNew;
  *ChainPrev2 = *ChainNew;
  LeftPhase = 0;
  RightPhase = 0;
  ElementSpacing = platform::GetMaxX() / BoundedChainLength();
}

void RotateTimeLevels() {
  *ChainPrev2 = *ChainPrev;
  *ChainPrev = *ChainCur;
  *ChainCur = *ChainNew;
}

void ResetChainState() {
  FreeLevel(ChainNew);
  FreeLevel(ChainCur);
  FreeLevel(ChainPrev);
  FreeLevel(ChainPrev2);
  ChainLength = 32;
  CalcMode = CalculationMode::kWave;
  WaveCoupling1 = 0.01f;
  DiffusionCoupling1 = 0.01f;
  WaveCoupling2 = 0.01f;
  DiffusionCoupling2 = 0.01f;
  MaterialBoundary = 1000;
  MaterialDeviation = 1;
  LeftBoundaryKind = BoundaryKind::kFixedZero;
  RightBoundaryKind = BoundaryKind::kAbsorbing;
  BoundaryPeriod = 250;
  LeftPhase = 0;
  RightPhase = 0;
  LeftPulseCounter = 0;
  RightPulseCounter = 0;
  BellTable = kBellProfile;
  DisplayStyle = 1;
  ElementSpacing = 19;
  StepProc = nullptr;
  FormulaStepProc = nullptr;
}

}  // namespace simulation
