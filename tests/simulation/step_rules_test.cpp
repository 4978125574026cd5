#include "simulation/step_rules.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <vector>

#include "chain_fixture.h"
#include "chain_view/mode_box.h"
#include "machine/dos/keyboard.h"
#include "screen/run_settings.h"

namespace {

using namespace simulation;
using namespace chain_view;
using simulation_test::ChainTest;

class StepRuleTest : public ChainTest {
 protected:
  static void FixBothEnds(ChainState& chain) {
    chain.LeftBoundaryKind = BoundaryKind::kFixedZero;
    chain.RightBoundaryKind = BoundaryKind::kFixedZero;
    ApplyBoundaryKinds(chain);
  }
  void FixBothEnds() { FixBothEnds(chain); }
  void Select(CalculationMode mode) {
    chain.CalcMode = mode;
    SelectCalcMode(chain, chain_view::view, mode);
  }
  // One image forwards, then one with the reverse rule, as "+" and "-" do.
  void ImageForwards(std::int16_t steps) { NextImage(chain, chain_view::view, {steps}); }
  void ImageBackwards(std::int16_t steps) {
    chain.CalcMode = Backwards(chain.CalcMode);
    SelectCalcMode(chain, chain_view::view, chain.CalcMode);
    NextImage(chain, chain_view::view, {steps});
    chain.CalcMode = Forwards(chain.CalcMode);
    SelectCalcMode(chain, chain_view::view, chain.CalcMode);
  }
};

TEST_F(StepRuleTest, ZeroChainStaysZero) {
  FixBothEnds();
  for (CalculationMode mode :
       {CalculationMode::kWave, CalculationMode::kHeat, CalculationMode::kWaveBackwards}) {
    SCOPED_TRACE(static_cast<int>(mode));
    Select(mode);
    Steps(10);
    for (int i = ChainArray::kFirst; i <= ChainArray::kLast; ++i) {
      ASSERT_EQ(N()[i] | C()[i] | P()[i] | P2()[i], 0) << i;
    }
  }
}

TEST_F(StepRuleTest, UniformStateOnlyFeelsTheDamping) {
  chain.LeftBoundaryKind = BoundaryKind::kFree;
  chain.RightBoundaryKind = BoundaryKind::kFree;
  struct Case {
    std::int32_t value;
    std::int32_t after_one_step;
  };
  for (const Case& c : {Case{10000000, 9999999}, Case{1000000, 1000000}}) {
    SCOPED_TRACE(c.value);
    for (int i = -1; i <= 33; ++i) SetAtRest(i, c.value);
    ApplyBoundaryKinds(chain);
    Steps(1);
    for (int i = -1; i <= 33; ++i) ASSERT_EQ(N()[i], c.after_one_step) << i;
    EXPECT_EQ(C()[16], c.after_one_step);
    EXPECT_EQ(P()[16], c.value);
  }
}

TEST_F(StepRuleTest, HeatSpikeSpreadsToItsNeighbours) {
  Select(CalculationMode::kHeat);
  C()[16] = 1000000;
  Steps(1);
  EXPECT_EQ(N()[16], 980000);
  EXPECT_EQ(N()[15], 10000);
  EXPECT_EQ(N()[17], 10000);
  EXPECT_EQ(N()[14], 0);
  EXPECT_EQ(C()[16], 980000);
  EXPECT_EQ(P()[16], 1000000);
}

// With D = 1/4 every coupling term is a quarter: halves go to the even
// neighbour, up and down.
TEST_F(StepRuleTest, RulesRoundHalvesToEven) {
  Select(CalculationMode::kHeat);
  chain.DiffusionCoupling1 = 0.25f;
  struct Case {
    std::int32_t spike;
    std::int32_t centre;     // spike + round(-spike / 2)
    std::int32_t neighbour;  // round(spike / 4)
  };
  for (const Case& c : {Case{2, 1, 0}, Case{6, 3, 2}, Case{10, 5, 2}, Case{-2, -1, 0},
                        Case{-6, -3, -2}, Case{1, 1, 0}, Case{3, 1, 1}}) {
    SCOPED_TRACE(c.spike);
    ClearChainValues(chain, machine::GetMaxX());
    C()[10] = c.spike;
    Steps(1);
    EXPECT_EQ(N()[10], c.centre);
    EXPECT_EQ(N()[9], c.neighbour);
    EXPECT_EQ(N()[11], c.neighbour);
  }
}

TEST_F(StepRuleTest, HeatModeUsesEachMaterialsCoupling) {
  Select(CalculationMode::kHeat);
  chain.MaterialBoundary = 10;
  chain.DiffusionCoupling2 = 0.005f;
  struct Case {
    int spike_at;
    std::int32_t left, centre, right;
  };
  // Element m itself still belongs to material 1's rule; m + 1 is material 2.
  for (const Case& c : {Case{5, 10000, 980000, 10000}, Case{10, 10000, 980000, 5000},
                        Case{20, 5000, 990000, 5000}}) {
    SCOPED_TRACE(c.spike_at);
    ClearChainValues(chain, machine::GetMaxX());
    C()[c.spike_at] = 1000000;
    Steps(1);
    EXPECT_EQ(N()[c.spike_at - 1], c.left);
    EXPECT_EQ(N()[c.spike_at], c.centre);
    EXPECT_EQ(N()[c.spike_at + 1], c.right);
  }
}

// With both couplings 1/4, the two one-sided terms 0.5 and -0.5 round to 0
// each; rounded together they would give 1.
TEST_F(StepRuleTest, InterfaceRoundsItsTwoCouplingTermsSeparately) {
  chain.MaterialBoundary = 10;
  chain.WaveCoupling1 = 0.25f;
  chain.WaveCoupling2 = 0.25f;
  C()[9] = 1002;
  C()[10] = 1000;
  P()[10] = 1000;
  C()[11] = 1002;
  WaveInterface(chain, 10);
  EXPECT_EQ(N()[10], 1000);
  P()[10] = 0;
  BackwardWaveInterface(chain, 10);
  EXPECT_EQ(P()[10], 1000 + 1000 - 1000);
}

TEST_F(StepRuleTest, WaveModeUsesEachMaterialsCoupling) {
  chain.MaterialBoundary = 10;
  chain.WaveCoupling1 = 0.25f;
  chain.WaveCoupling2 = 0.5f;
  C()[5] = 1000;
  C()[20] = 1000;
  Steps(1);
  // 2000 - 0 + round(-2000 k), damped.
  EXPECT_EQ(N()[5], 1500);
  EXPECT_EQ(N()[4], 250);
  EXPECT_EQ(N()[20], 1000);
  EXPECT_EQ(N()[21], 500);
}

TEST_F(StepRuleTest, CollidingElementsMoveOnTogether) {
  FixBothEnds();
  ASSERT_EQ(chain.ElementSpacing, 19);  // limit 1850000
  const auto clicks_before = scripted::SoundLog().size();
  for (ChainArray* level : {chain.ChainNew, chain.ChainCur, chain.ChainPrev}) {
    (*level)[5] = 1850001;
    (*level)[6] = 0;
  }
  EXPECT_TRUE(ResolveCollisions(chain));
  for (ChainArray* level : {chain.ChainNew, chain.ChainCur, chain.ChainPrev}) {
    EXPECT_EQ((*level)[6], 925000);  // 925000.5 to the even neighbour
    EXPECT_EQ((*level)[5], 875000);
  }
  EXPECT_EQ(scripted::SoundLog().size(), clicks_before + 1);
  EXPECT_EQ(scripted::SoundLog().back(), 220);
  EXPECT_FALSE(ResolveCollisions(chain));

  // Exactly at the limit nothing happens.
  N()[7] = 1850000 + N()[8];
  EXPECT_FALSE(ResolveCollisions(chain));
}

TEST_F(StepRuleTest, CollisionPassesRepeatUntilTheChainIsInOrder) {
  // Every element far to the right of its right neighbour: a cascade that
  // needs many passes, ending with every pair at least half a pixel apart.
  std::srand(7);
  for (int round = 0; round < 6; ++round) {
    for (int i = 1; i <= 32; ++i) {
      const auto r = static_cast<std::int32_t>(std::rand()) - RAND_MAX / 2;
      SetAtRest(i, round == 0 ? (33 - i) * 50000000 : r);
    }
    ResolveCollisions(chain);
    for (int i = 1; i < 32; ++i) ASSERT_LE(N()[i], N()[i + 1] + 1850000) << round << " " << i;
  }
}

TEST_F(StepRuleTest, SelectStepRuleTable) {
  struct Case {
    CalculationMode mode;
    ChainRule rule;
    std::string_view caption;
  };
  constexpr auto kWave = machine::Cp437("       W E L L E N      ");
  constexpr auto kHeat = machine::Cp437(" WÄRMELEITUNG / DIFFUSION");
  constexpr auto kFormula = machine::Cp437(" Selbst vorgegebene Fkt. ");
  chain.FormulaStepProc = FixBothEnds;  // any rule will do
  for (const Case& c : {Case{CalculationMode::kWave, WaveStep, kWave},
                        Case{CalculationMode::kHeat, DiffusionStep, kHeat},
                        Case{CalculationMode::kFormula, FixBothEnds, kFormula},
                        Case{CalculationMode::kWaveBackwards, BackwardWaveStep, kWave}}) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    SelectCalcMode(chain, chain_view::view, c.mode);
    EXPECT_EQ(chain.StepProc, c.rule);
    EXPECT_EQ(chain_view::view.CalcModeCaption.view(), c.caption);
    // Other numbers (heat or formula backwards, or from a file) leave rule and
    // caption as they were.
    for (std::int16_t other : {0, 4, 12, 13, -1}) {
      SelectCalcMode(chain, chain_view::view, static_cast<CalculationMode>(other));
      EXPECT_EQ(chain.StepProc, c.rule);
      EXPECT_EQ(chain_view::view.CalcModeCaption.view(), c.caption);
    }
  }
  EXPECT_EQ(kHeat.view()[2], '\x8e');  // Ä in code page 437
}

TEST_F(StepRuleTest, ModeBoxIsRedrawnEvenWhenTheRuleStays) {
  machine::SetViewPort(0, 0, 639, 479, true);
  machine::SetFillStyle(machine::kSolidFill, 5);
  machine::Bar(190, 15, 420, 45);
  SelectCalcMode(chain, chain_view::view, Backwards(CalculationMode::kHeat));
  EXPECT_EQ(PixelAt(200, 20), screen::CaptionColor);
  EXPECT_EQ(PixelAt(410, 39), screen::CaptionColor);
  EXPECT_EQ(PixelAt(300, 20), screen::CaptionColor);
  EXPECT_EQ(PixelAt(200, 30), screen::CaptionColor);
  EXPECT_EQ(PixelAt(205, 22), 0);  // cleared inside
  EXPECT_EQ(PixelAt(199, 20), 5);  // nothing outside
  EXPECT_EQ(PixelAt(411, 39), 5);
  // The caption is written in the caption colour.
  int caption_pixels = 0;
  for (int y = 27; y < 35; ++y) {
    for (int x = 201; x < 400; ++x) caption_pixels += PixelAt(x, y) == screen::CaptionColor;
  }
  EXPECT_GT(caption_pixels, 50);
}

TEST_F(StepRuleTest, FormulaModeWithoutARuleComputesNothing) {
  AddBell(chain, 16);
  const ChainArray before = C();
  Select(CalculationMode::kFormula);
  EXPECT_EQ(chain.StepProc, nullptr);
  NextImage(chain, chain_view::view, {5});
  for (int i = ChainArray::kFirst; i <= ChainArray::kLast; ++i) ASSERT_EQ(C()[i], before[i]);
}

// "+" then "-" with both ends fixed brings the chain back up to rounding.
// (On 16 elements the bell's flanks do not collide; a collision would not
// be undone.)
TEST_F(StepRuleTest, ImageBackUndoesImageForwards) {
  chain.ChainLength = 16;
  ClearChainValues(chain, machine::GetMaxX());
  FixBothEnds();
  AddBell(chain, 8);
  for (std::int16_t steps : {5, 10, 100}) {
    SCOPED_TRACE(steps);
    ImageForwards(20);
    const ChainArray cur = C();
    const ChainArray prev = P();
    ImageForwards(steps);
    ImageBackwards(steps);
    EXPECT_EQ(chain.CalcMode, CalculationMode::kWave);
    EXPECT_EQ(chain.StepProc, WaveStep);
    for (int i = 0; i <= 17; ++i) {
      ASSERT_NEAR(C()[i], cur[i], 3) << i;
      ASSERT_NEAR(P()[i], prev[i], 3) << i;
    }
  }
}

TEST_F(StepRuleTest, ImageBackInHeatModeStepsForwardsWhileDrivesTurnBack) {
  Select(CalculationMode::kHeat);
  chain.LeftBoundaryKind = BoundaryKind::kPeriodic;
  ApplyBoundaryKinds(chain);
  ASSERT_EQ(chain.BoundaryPeriod, 750);
  Steps(10);
  ASSERT_EQ(chain.LeftPhase, 11);
  C()[20] = 1000000;
  ImageBackwards(5);
  EXPECT_EQ(chain.StepProc, DiffusionStep);
  EXPECT_EQ(chain.LeftPhase, 6);
  EXPECT_LT(C()[20], 1000000);  // still spreading
}

std::uint64_t LevelsHash(const ChainState& chain) {
  std::uint64_t hash = 14695981039346656037ull;
  for (const ChainArray* level :
       {chain.ChainNew, chain.ChainCur, chain.ChainPrev, chain.ChainPrev2}) {
    for (std::int32_t v : level->values) {
      for (int byte = 0; byte < 4; ++byte) {
        hash ^= (static_cast<std::uint32_t>(v) >> (8 * byte)) & 0xFF;
        hash *= 1099511628211ull;
      }
    }
  }
  return hash;
}

// A fixed run in each mode gives the same integers in every build type.
TEST_F(StepRuleTest, DeterminismHashes) {
  const auto set_up = [this](CalculationMode mode) {
    chain.ChainLength = 64;
    ResetSimulation(chain);
    SetCoupling(chain, kCouplingMedium);
    SetMaterialDeviation(chain, kDeviationI);
    UpdateMaterial2Couplings(chain);
    Select(mode);
    chain.LeftBoundaryKind = BoundaryKind::kAbsorbing;
    chain.RightBoundaryKind = BoundaryKind::kPeriodicFast;
    ApplyBoundaryKinds(chain);
    AddBell(chain, 20);
    AddBell(chain, 50);
    chain.LeftPulseCounter = PulseLength;
  };
  set_up(CalculationMode::kWave);
  Steps(400);
  const std::uint64_t wave = LevelsHash(chain);
  Select(CalculationMode::kWaveBackwards);
  Steps(150);
  const std::uint64_t backward = LevelsHash(chain);
  set_up(CalculationMode::kHeat);
  Steps(400);
  const std::uint64_t heat = LevelsHash(chain);
  EXPECT_EQ(wave, 8726704001158595924u);
  EXPECT_EQ(backward, 16079688652179702838u);
  EXPECT_EQ(heat, 17472557661651412495u);
}

// An end fixed at 2*W1 stands 200 pixels to the right, on top of twenty of
// its neighbours in a chain of 64: the chain collides in every step. The clicks play while the
// computation goes on, one per step, and the image costs no time of the
// program's clock (less than one refresh); the values are those the waiting
// clicks gave.
TEST_F(StepRuleTest, CollisionsEveryStepNeitherWaitNorClickMoreThanOncePerStep) {
  chain.ChainLength = 64;
  ClearChainValues(chain, machine::GetMaxX());
  SetupDisplay(chain, chain_view::view);
  ASSERT_EQ(chain.ElementSpacing, 9);
  chain.LeftBoundaryKind = BoundaryKind::kFixedTwoW1;
  ApplyBoundaryKinds(chain);
  const auto clicks_before = scripted::SoundLog().size();
  const std::uint64_t start_us = scripted::VirtualTimeUs();
  NextImage(chain, chain_view::view, {100});
  EXPECT_LT(scripted::VirtualTimeUs() - start_us, 16667u);
  const std::vector<std::uint16_t> clicks(
      scripted::SoundLog().begin() + static_cast<std::ptrdiff_t>(clicks_before),
      scripted::SoundLog().end());
  EXPECT_EQ(clicks, std::vector<std::uint16_t>(100, 220));
  EXPECT_EQ(LevelsHash(chain), 14353680818135176969u);

  // The last click is still sounding, and ends by itself.
  EXPECT_EQ(scripted::CurrentSoundHz(), 220);
  machine::Delay(4);
  EXPECT_EQ(scripted::CurrentSoundHz(), 0);
}

}  // namespace
