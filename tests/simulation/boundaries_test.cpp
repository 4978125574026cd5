/*
 * Checks how the rules at the two ends of the chain act on its time levels, phases, pulse counters
 * and period. A test picks the kinds, ApplyBoundaryKinds installs them and applies each end once,
 * and further applications come directly or through Steps. The fixture's chain has 32 elements, so
 * the ends sit at 1 and 32, with 0, -1 and 33 as outer elements. The period follows from the kinds
 * and the calculation mode together, so it is settled when ApplyBoundaryKinds runs.
 */
#include "simulation/boundaries.h"

#include <gtest/gtest.h>

#include "chain_fixture.h"

namespace {

using namespace simulation;
using namespace chain_view;
using simulation_test::ChainTest;
using Kind = simulation::BoundaryKind;

class BoundaryTest : public ChainTest {
 protected:
  void ChooseKinds(BoundaryKind left, BoundaryKind right) {
    chain.LeftBoundaryKind = left;
    chain.RightBoundaryKind = right;
    ApplyBoundaryKinds(chain);
  }
  // A driven end puts the same values on both its elements: a is the new level, b one application
  // earlier and c two earlier, so the levels hold consecutive points of one sine.
  void ExpectDrive(int end, int outer, std::int32_t a, std::int32_t b, std::int32_t c) {
    for (int i : {end, outer}) {
      SCOPED_TRACE(i);
      EXPECT_EQ(N()[i], a);
      EXPECT_EQ(C()[i], b);
      EXPECT_EQ(P()[i], c);
    }
  }
};

TEST_F(BoundaryTest, FixedEndsHoldTheOuterElements) {
  struct Case {
    BoundaryKind kind;
    std::int32_t value;
  };
  for (const Case& c : {Case{Kind::kFixedZero, 0}, Case{Kind::kFixedW1, 10000000},
                        Case{Kind::kFixedTwoW1, 20000000}}) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    // Wipes the previous case's values, so that elements 2 and 31 can show that a fixed end does
    // not spill onto its neighbours.
    ClearChainValues(chain, machine::GetMaxX());
    ChooseKinds(c.kind, c.kind);
    for (int i : {1, 32}) {
      EXPECT_EQ(N()[i], c.value);
      EXPECT_EQ(C()[i], c.value);
      EXPECT_EQ(P()[i], c.value);
      EXPECT_EQ(P2()[i], 0);
    }
    EXPECT_EQ(N()[2], 0);
    EXPECT_EQ(N()[31], 0);
    Steps(7);
    EXPECT_EQ(N()[1], c.value);
    EXPECT_EQ(N()[32], c.value);
  }
}

TEST_F(BoundaryTest, PeriodicLeftEndStartsAtPhaseOne) {
  ChooseKinds(Kind::kPeriodicFast, Kind::kAbsorbing);
  EXPECT_EQ(chain.BoundaryPeriod, 100);
  EXPECT_EQ(chain.LeftPhase, 1);
  // 10000000 * sin(2 pi / 100) = 627905 at phase 1; the two older levels hold phases 0 and -1.
  ExpectDrive(0, -1, 627905, 0, -627905);
  // The left end acts twice in every wave step.
  Steps(3);
  // Installing the rule was the first application: 1 + 3 * 2 = 7.
  EXPECT_EQ(chain.LeftPhase, 7);
  Steps(47);
  EXPECT_EQ(chain.LeftPhase, 1);  // 101 applications wrap to 1
}

TEST_F(BoundaryTest, PeriodicRightEndDrivesElementsNAndBeyond) {
  chain.ChainLength = 16;
  ClearChainValues(chain, machine::GetMaxX());
  ChooseKinds(Kind::kFixedZero, Kind::kPeriodicFast);
  EXPECT_EQ(chain.RightPhase, 1);
  ExpectDrive(16, 17, 627905, 0, -627905);
  Steps(3);
  EXPECT_EQ(chain.RightPhase, 4);
}

TEST_F(BoundaryTest, TheRightEndSetsTheSharedPeriod) {
  ChooseKinds(Kind::kPeriodicSlow, Kind::kAbsorbing);
  EXPECT_EQ(chain.BoundaryPeriod, 400);
  ChooseKinds(Kind::kPeriodicSlow, Kind::kPeriodicFast);
  // Both ends share one period. The right kind is evaluated last, so its 100 replaces the left
  // end's 400, while an absorbing right end lets the 400 stand.
  EXPECT_EQ(chain.BoundaryPeriod, 100);
  EXPECT_EQ(chain.LeftPhase, 1);
  EXPECT_EQ(chain.RightPhase, 1);
  // Both ends run with T = 100: 100 applications bring each back to phase 1.
  for (int k = 0; k < 99; ++k) {
    ApplyLeftBoundary(chain);
    ApplyRightBoundary(chain);
  }
  EXPECT_EQ(chain.LeftPhase, 100);
  EXPECT_EQ(chain.RightPhase, 100);
  ApplyLeftBoundary(chain);
  ApplyRightBoundary(chain);
  EXPECT_EQ(chain.LeftPhase, 1);
  EXPECT_EQ(chain.RightPhase, 1);
}

TEST_F(BoundaryTest, HeatModeStretchesThePeriods) {
  struct Case {
    BoundaryKind kind;
    std::int16_t heat_period;
    std::int16_t wave_period;
  };
  for (const Case& c : {Case{Kind::kPeriodicSlow, 1200, 400}, Case{Kind::kPeriodic, 750, 250},
                        Case{Kind::kPeriodicFast, 300, 100}}) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    // The mode has to be set before the kinds are applied, because the period is worked out then;
    // heat takes three times the wave period.
    chain.CalcMode = CalculationMode::kHeat;
    ChooseKinds(c.kind, Kind::kAbsorbing);
    EXPECT_EQ(chain.BoundaryPeriod, c.heat_period);
    chain.CalcMode = CalculationMode::kWave;
    ApplyBoundaryKinds(chain);
    EXPECT_EQ(chain.BoundaryPeriod, c.wave_period);
  }
}

TEST_F(BoundaryTest, PeriodicEndRunsBackwards) {
  ChooseKinds(Kind::kPeriodicFast, Kind::kAbsorbing);
  // The installed rule looks at CalcMode on each application, so turning back needs no new
  // ApplyBoundaryKinds.
  chain.CalcMode = CalculationMode::kWaveBackwards;
  ApplyLeftBoundary(chain);
  EXPECT_EQ(chain.LeftPhase, 100);  // below 1 wraps to T
  // Phases 100, 99 and 98 of the sine: 0, -627905 and -1253332.
  ExpectDrive(0, -1, 0, -627905, -1253332);
  ApplyLeftBoundary(chain);
  EXPECT_EQ(chain.LeftPhase, 99);
}

TEST_F(BoundaryTest, PulseFromTheLeft) {
  chain.LeftPulseCounter = PulseLength;
  ApplyLeftBoundary(chain);
  EXPECT_EQ(chain.LeftPulseCounter, 149);
  // 10000000 * sin(pi / 150) = 209424: the pulse is half a sine wave over 150 applications, and
  // counter 149 is its first point.
  ExpectDrive(0, -1, 209424, 0, -209424);
  // While the pulse runs, the end's own rule does not act.
  N()[1] = C()[1] = P()[1] = 5;
  ApplyLeftBoundary(chain);
  EXPECT_EQ(N()[1], 5);
}

TEST_F(BoundaryTest, PulseRunsBackwardsAndEndsAtItsStart) {
  chain.LeftPulseCounter = 148;
  chain.CalcMode = CalculationMode::kWaveBackwards;
  EXPECT_TRUE(LeftPulse(chain));
  EXPECT_EQ(chain.LeftPulseCounter, 149);
  ExpectDrive(0, -1, 209424, 0, -209424);
  EXPECT_TRUE(LeftPulse(chain));
  EXPECT_EQ(chain.LeftPulseCounter, 150);
  // At 150 the pulse is back before its first point: the counter drops to 0, which means no pulse,
  // and false hands the end back to its own rule.
  EXPECT_FALSE(LeftPulse(chain));
  EXPECT_EQ(chain.LeftPulseCounter, 0);
  EXPECT_FALSE(LeftPulse(chain));
}

// On 16 elements at coupling level 3 nothing collides, so the right end acts
// once per wave step and the left one twice.
TEST_F(BoundaryTest, PulsesLastSeventyFiveAndOneHundredFiftyWaveSteps) {
  chain.ChainLength = 16;
  ResetSimulation(chain);
  SetCoupling(chain, kCouplingLarge);
  UpdateMaterial2Couplings(chain);
  chain.LeftPulseCounter = PulseLength;
  chain.RightPulseCounter = PulseLength;
  // A collision would click through CollisionHook, so an unchanged log at the end confirms the
  // collision-free run on which the counts rest.
  const auto clicks_before = scripted::SoundLog().size();
  Steps(74);
  EXPECT_EQ(chain.LeftPulseCounter, 2);
  Steps(1);
  EXPECT_EQ(chain.LeftPulseCounter, 0);
  EXPECT_EQ(chain.RightPulseCounter, 75);
  Steps(74);
  EXPECT_EQ(chain.RightPulseCounter, 1);
  Steps(1);
  EXPECT_EQ(chain.RightPulseCounter, 0);
  EXPECT_EQ(scripted::SoundLog().size(), clicks_before);
}

TEST_F(BoundaryTest, FreeEndsKeepAUniformDisplacement) {
  ChooseKinds(Kind::kFree, Kind::kFree);
  // The value is small enough for the wave rule's damping to round away; a uniform 10000000 would
  // lose 1 in the first step.
  for (int i = -1; i <= 33; ++i) SetAtRest(i, 1000000);
  Steps(20);
  for (int i = -1; i <= 33; ++i) ASSERT_EQ(N()[i], 1000000) << i;
}

// sqrt(0.25) = 0.5 makes the absorbing rule easy to follow by hand:
// N = (2 C - P) + round(s (P - C) + k (C[n] - C)).
TEST_F(BoundaryTest, AbsorbingRightEndUsesMaterialTwoOnlyWhereItReachesTheEnd) {
  chain.WaveCoupling2 = 0.25f;
  const auto set_end = [this] {
    C()[33] = 0;
    P()[33] = 1000;
    C()[32] = 4000;
  };
  set_end();
  // The end lies beyond element 20, so material 2's 0.25 applies; with the boundary at 1000 the
  // whole chain is material 1 with 0.01.
  chain.MaterialBoundary = 20;
  ApplyRightBoundary(chain);
  EXPECT_EQ(N()[33], -1000 + 500 + 1000);
  set_end();
  chain.MaterialBoundary = 1000;
  ApplyRightBoundary(chain);
  EXPECT_EQ(N()[33], -1000 + 140);  // sqrt(0.01f) * 1000 + 0.01f * 4000 = 139.99...
}

TEST_F(BoundaryTest, AbsorbingLeftEnd) {
  chain.WaveCoupling1 = 0.25f;
  ChooseKinds(Kind::kAbsorbing, Kind::kAbsorbing);
  C()[0] = 100;
  P()[0] = 0;
  C()[1] = 103;
  ApplyLeftBoundary(chain);
  // 200 + round(0.5 * -100 + 0.25 * 3) = 200 + round(-49.25)
  EXPECT_EQ(N()[0], 151);
}

TEST_F(BoundaryTest, UnknownKindKeepsTheInstalledRule) {
  ChooseKinds(Kind::kFixedW1, Kind::kFixedW1);
  ChooseKinds(static_cast<Kind>(0), static_cast<Kind>(9));  // as a file may bring them
  // With the levels wiped, W1 can come back only from rules that are still installed.
  ClearChainValues(chain, machine::GetMaxX());
  ApplyLeftBoundary(chain);
  ApplyRightBoundary(chain);
  EXPECT_EQ(N()[1], W1);
  EXPECT_EQ(N()[32], W1);
}

}  // namespace
