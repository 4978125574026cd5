/*
 * Checks the chain's state apart from its motion: start-up values, allocation, couplings of both
 * materials, changes of length, clearing and the JSON dump. Most tests work on the fixture's own
 * chain, already allocated and reset; the allocation test uses the program's chain and the last
 * one a bare ChainState. The four levels run from index -1 to 131 whatever the chain's length,
 * which is why a shorter chain can keep values beyond its end and why odd lengths need checking
 * against the array bounds.
 */
#include "simulation/chain_state.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <string>

#include "chain_fixture.h"
#include "chain_view/mode_box.h"
#include "machine/dos/dos.h"
#include "numbers/invariant.h"
#include "simulation/boundaries.h"

namespace {

using namespace simulation;
using namespace chain_view;
using simulation_test::ChainTest;

TEST_F(ChainTest, StartUpState) {
  EXPECT_EQ(chain.ChainLength, 32);
  EXPECT_EQ(chain.WaveCoupling1, 0.01f);
  EXPECT_EQ(chain.WaveCoupling2, 0.01f);
  EXPECT_EQ(chain.DiffusionCoupling1, 0.01f);
  EXPECT_EQ(chain.DiffusionCoupling2, 0.01f);
  // 1000 is past the last index 131, so the chain starts out as a single material.
  EXPECT_EQ(chain.MaterialBoundary, 1000);
  EXPECT_EQ(chain.LeftBoundaryKind, BoundaryKind::kFixedZero);
  EXPECT_EQ(chain.RightBoundaryKind, BoundaryKind::kAbsorbing);
  EXPECT_EQ(chain.ElementSpacing, 19);
  for (int i = ChainArray::kFirst; i <= ChainArray::kLast; ++i) {
    ASSERT_EQ(N()[i], 0);
    ASSERT_EQ(C()[i], 0);
    ASSERT_EQ(P()[i], 0);
    ASSERT_EQ(P2()[i], 0);
  }
  // Four separate blocks.
  EXPECT_NE(chain.ChainNew, chain.ChainCur);
  EXPECT_NE(chain.ChainPrev, chain.ChainPrev2);
  const std::array<std::int32_t, 7> bell = {10000000, 9216100, 7214200, 4796500,
                                            2708700,  1099200, 229300};
  for (std::size_t i = 0; i < bell.size(); ++i) EXPECT_EQ(chain.BellTable[i], bell[i]) << i;
  EXPECT_EQ(chain.BellTable[10], 2800);
}

TEST_F(ChainTest, InitSimulationClicks) {
  // The fixture's InitSimulation sounded 220 Hz and stopped again.
  const auto& log = scripted::SoundLog();
  // StartChain also calls screen::Click right after InitSimulation, so the log holds that click
  // too when the body starts.
  ASSERT_FALSE(log.empty());
  EXPECT_NE(std::find(log.begin(), log.end(), 220), log.end());
  EXPECT_EQ(scripted::CurrentSoundHz(), 0);
}

// A plain TEST has no fixture member to hide the name, so chain is the program's own here. That is
// why the modules are reset by hand before and after.
TEST(ChainAllocation, FailsWhenTheHeapIsShort) {
  simulation_test::StartMachine();
  simulation_test::ResetSimulationModules();
  // One level takes 133 values of 4 bytes, 532 in all. Three fit with 100 bytes to spare and the
  // fourth does not, and a partly allocated chain must count as not allocated.
  machine::SetHeapLimit(3 * 532 + 100);
  EXPECT_FALSE(AllocateChain(chain));
  EXPECT_FALSE(ChainAllocated(chain));
  // The start-up stops here (no chain, no program); whatever touches a
  // level without it is a fault that says so instead of reading a null
  // array.
  using numbers::InvariantBroken;
  EXPECT_THROW(ClearChainValues(chain, machine::GetMaxX()), InvariantBroken);
  EXPECT_THROW(ApplyBoundaryKinds(chain), InvariantBroken);
  EXPECT_THROW(WaveStep(chain), InvariantBroken);
  EXPECT_THROW(DiffusionStep(chain), InvariantBroken);
  EXPECT_THROW(BackwardWaveStep(chain), InvariantBroken);
  EXPECT_THROW(HoldElement(chain, 5, 100), InvariantBroken);
  EXPECT_THROW(AddBell(chain, 16), InvariantBroken);
  EXPECT_THROW(ApplyLeftBoundary(chain), InvariantBroken);
  EXPECT_THROW(RightPulse(chain), InvariantBroken);
  EXPECT_THROW(DrawImage(chain, chain_view::view), InvariantBroken);
  simulation_test::ResetSimulationModules();
}

// Input levels and the values expected from them. Deviation 2 divides material 1's wave coupling
// by 1.5 and its diffusion coupling by 2; deviation 3 divides them by 2 and 3. Deviation 1 leaves
// both equal and moves the boundary out to 1000.
struct MaterialCase {
  int coupling;
  int deviation;
  float wave2;
  float diffusion2;
  std::int16_t boundary;
};

TEST_F(ChainTest, CouplingsOfTheSecondMaterial) {
  const MaterialCase cases[] = {
      {1, 1, 0.015f, 0.005f, 1000},     {2, 2, 0.02f, 0.005f, 40},
      {3, 3, 0.03f, 0.02f / 3.0f, 40},  {3, 2, 0.06f / 1.5f, 0.01f, 40},
      {2, 3, 0.015f, 0.01f / 3.0f, 40},
  };
  for (const MaterialCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "level " << c.coupling << " deviation " << c.deviation);
    SetMaterialDeviation(chain, static_cast<MaterialDeviationKind>(c.deviation));
    UpdateMaterial2Couplings(chain);
    SetCoupling(chain, static_cast<CouplingLevel>(c.coupling));
    // Material 2 is derived from material 1, so it has to be worked out again after the coupling
    // level changes; the results of the first update belong to the old level.
    UpdateMaterial2Couplings(chain);
    EXPECT_EQ(chain.WaveCoupling2, c.wave2);
    EXPECT_EQ(chain.DiffusionCoupling2, c.diffusion2);
    EXPECT_EQ(chain.MaterialBoundary, c.boundary);
  }
  // The last case had level 2, and the deviation leaves material 1 alone: 0.03 and 0.01.
  EXPECT_EQ(chain.WaveCoupling1, 0.03f);
  EXPECT_EQ(chain.DiffusionCoupling1, 0.01f);
}

TEST_F(ChainTest, CouplingLevelOfTheFirstMaterial) {
  struct Case {
    float wave1;
    int level;
  };
  // A coupling need only be near a level's value: 0.0591 is 0.0009 short of 0.06 and still counts
  // as level 3, while 0.0589 is 0.0011 short and matches none, which gives 0.
  const Case cases[] = {{0.01f, 0}, {0.015f, 1},  {0.0145f, 1}, {0.03f, 2},
                        {0.06f, 3}, {0.0591f, 3}, {0.0589f, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wave1);
    chain.WaveCoupling1 = c.wave1;
    EXPECT_EQ(CurrentCouplingLevel(chain), c.level);
  }
}

// Shortening the chain keeps the values beyond it; they come back.
TEST_F(ChainTest, ChainLengthKeepsValues) {
  SetChainLength(chain, 64);
  for (int i = 1; i <= 64; ++i) SetAtRest(i, i * 1000);
  SetChainLength(chain, 32);
  SelectCalcMode(chain, chain_view::view, CalculationMode::kWave);
  Steps(10);
  SetChainLength(chain, 64);
  // The check starts at 34 because the absorbing right end of the 32-element chain writes its
  // outer element 33.
  for (int i = 34; i <= 64; ++i) ASSERT_EQ(N()[i], i * 1000) << i;
}

TEST_F(ChainTest, ClearChainValuesClearsLevelsAndPhases) {
  SetAtRest(-1, 5);
  SetAtRest(131, 7);
  P2()[3] = 9;
  chain.LeftPhase = 17;
  chain.RightPhase = 4;
  chain.ChainLength = 64;
  ClearChainValues(chain, machine::GetMaxX());
  for (int i = ChainArray::kFirst; i <= ChainArray::kLast; ++i) {
    // The OR of the four levels is zero only if each of them is zero.
    ASSERT_EQ(N()[i] | C()[i] | P()[i] | P2()[i], 0) << i;
  }
  // Phase 0 is the state before the first application, which then brings a periodic end to phase
  // 1.
  EXPECT_EQ(chain.LeftPhase, 0);
  EXPECT_EQ(chain.RightPhase, 0);
  EXPECT_EQ(chain.ElementSpacing, 9);
}

// A length no menu offers (only a file can bring one) stays inside the arrays.
TEST_F(ChainTest, OddChainLengthsStayInsideTheArrays) {
  // None, negative, the last array index (whose outer element would be 132), beyond the array, and
  // the largest 16-bit value, where adding 1 no longer fits the type.
  for (std::int16_t n : {0, -5, 131, 200, 32767}) {
    SCOPED_TRACE(n);
    chain.ChainLength = n;
    ClearChainValues(chain, machine::GetMaxX());
    // Dividing the screen width by 32767 would give 0. Apart from this check, the calls below pass
    // by running through without a fault.
    EXPECT_GT(chain.ElementSpacing, 0);
    chain.RightBoundaryKind = BoundaryKind::kFree;
    ApplyBoundaryKinds(chain);
    // Starts a short pulse, so that RightPulse meets the odd length as well as the free end's
    // rule.
    chain.RightPulseCounter = 3;
    SelectCalcMode(chain, chain_view::view, CalculationMode::kWave);
    Steps(3);
    SelectCalcMode(chain, chain_view::view, CalculationMode::kHeat);
    Steps(3);
    SelectCalcMode(chain, chain_view::view, CalculationMode::kWaveBackwards);
    Steps(3);
    SetupChainPlot(chain, chain_view::view);
    DrawImage(chain, chain_view::view);
    HoldElement(chain, n, 1000);
  }
}

// Cuts one member's raw text out of the dump. An array is taken through its closing bracket, which
// is enough because the arrays hold plain numbers.
std::string Member(const std::string& json, const std::string& key) {
  // The quotes and colon make the match exact: ChainPrev does not find ChainPrev2.
  const std::string tag = "\"" + key + "\":";
  const auto at = json.find(tag);
  if (at == std::string::npos) return "<missing>";
  const auto start = at + tag.size();
  // For a number at the very end nothing is found, and substr then takes the rest of the string.
  auto end = json.find_first_of(",]", start);
  if (json[start] == '[') end = json.find(']', start) + 1;
  return json.substr(start, end - start);
}

TEST_F(ChainTest, StateJson) {
  chain.WaveCoupling1 = 0.015f;
  chain.DiffusionCoupling2 = 0.02f / 3.0f;
  N()[-1] = -7;
  N()[131] = 2147483647;
  C()[0] = 12;
  chain.ClampIndex = 17;
  chain.ClampValue = -1000000;
  chain.LeftPulseCounter = 149;
  const std::string json = SimulationStateJson(chain);
  // The dump is a bare list of members, without the braces of an object.
  EXPECT_NE(json.front(), '{');
  EXPECT_EQ(Member(json, "ChainLength"), "32");
  EXPECT_EQ(Member(json, "CalcMode"), "1");
  EXPECT_EQ(Member(json, "LeftBoundaryKind"), "3");
  EXPECT_EQ(Member(json, "RightBoundaryKind"), "1");
  EXPECT_EQ(Member(json, "BoundaryPeriod"), "250");
  EXPECT_EQ(Member(json, "LeftPulseCounter"), "149");
  EXPECT_EQ(Member(json, "ClampIndex"), "17");
  EXPECT_EQ(Member(json, "ClampValue"), "-1000000");
  EXPECT_EQ(Member(json, "ElementSpacing"), "19");
  for (const char* key :
       {"MaterialBoundary", "MaterialDeviation", "LeftPhase", "RightPhase", "RightPulseCounter",
        "DisplayStyle", "WaveCoupling2", "DiffusionCoupling1"}) {
    EXPECT_NE(Member(json, key), "<missing>") << key;
  }
  EXPECT_EQ(json.find("StepsPerImage"), std::string::npos);
  // Every coupling reads back as the same float.
  EXPECT_EQ(std::strtof(Member(json, "WaveCoupling1").c_str(), nullptr), 0.015f);
  // Nine significant digits are enough to bring any finite float back unchanged, so the comparison
  // can be exact.
  EXPECT_EQ(std::strtof(Member(json, "DiffusionCoupling2").c_str(), nullptr), 0.02f / 3.0f);

  const std::string chain_new = Member(json, "ChainNew");
  EXPECT_EQ(chain_new.substr(0, 6), "[-7,0,");
  // The tail is 12 characters long: comma, ten digits, bracket. With the head it shows that the
  // array runs from index -1 to 131.
  EXPECT_EQ(chain_new.substr(chain_new.size() - 12), ",2147483647]");
  // 132 commas separate 133 values, so the whole level is written although the chain has 32
  // elements.
  EXPECT_EQ(std::count(chain_new.begin(), chain_new.end(), ','), 132);
  EXPECT_EQ(Member(json, "ChainCur").substr(0, 6), "[0,12,");
  for (const char* key : {"ChainCur", "ChainPrev", "ChainPrev2"}) {
    const std::string level = Member(json, key);
    EXPECT_EQ(std::count(level.begin(), level.end(), ','), 132) << key;
  }
}

// Dumps are compared byte for byte across builds and versions: the keys keep
// their order, and what has no number (a level not yet allocated, a coupling
// that is not finite) is null.
TEST(StateJson, KeysInTheirOrderAndNullsWhereThereIsNoNumber) {
  // No machine and no allocation: the numbers not set here come from ChainState's own initial
  // values, and the four levels have no array to write.
  ChainState chain;
  chain.WaveCoupling2 = std::numeric_limits<float>::infinity();
  chain.DiffusionCoupling1 = std::numeric_limits<float>::quiet_NaN();
  chain.CalcMode = CalculationMode::kWaveBackwards;
  chain.RightBoundaryKind = BoundaryKind::kPeriodicFast;
  chain.MaterialDeviation = kDeviationII;
  const std::string expected =
      "\"ChainLength\":32,\"CalcMode\":11,\"WaveCoupling1\":0.00999999978,\"WaveCoupling2\":null,"
      "\"DiffusionCoupling1\":null,\"DiffusionCoupling2\":0.00999999978,"
      "\"MaterialBoundary\":1000,\"MaterialDeviation\":3,\"LeftBoundaryKind\":3,"
      "\"RightBoundaryKind\":8,\"BoundaryPeriod\":250,\"LeftPhase\":0,\"RightPhase\":0,"
      "\"LeftPulseCounter\":0,\"RightPulseCounter\":0,\"DisplayStyle\":1,"
      "\"ElementSpacing\":19,\"ClampIndex\":0,\"ClampValue\":0,\"ChainNew\":null,"
      "\"ChainCur\":null,\"ChainPrev\":null,\"ChainPrev2\":null";
  EXPECT_EQ(SimulationStateJson(chain), expected);
}

}  // namespace
