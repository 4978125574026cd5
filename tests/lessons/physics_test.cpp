// Each prepared lesson shows what the theory of the chain says. The chain is
// a row of equal masses joined by springs k (the coupling): waves run at
// sqrt(k) elements per step when they are long against the spacing, the
// impedance of a material is proportional to sqrt(k), and heat spreads with
// a variance that grows by 2 D per step. The tolerances allow for the
// lessons' pulses being only 14 to 16 elements long (the discrete chain
// disperses them a little) and for the images being 5 steps apart.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "lesson_fixture.h"

namespace lessons_test {
namespace {

constexpr double kW1 = 10000000;  // 100 pixels

// The displacement of element i through the images.
std::vector<double> Series(const std::vector<Dump>& dumps, int i) {
  std::vector<double> out;
  for (const Dump& d : dumps) out.push_back(d.now[i]);
  return out;
}

// The largest value of a series between two images (inclusive), and the
// smallest.
double MaxIn(const std::vector<double>& s, int from, int to) {
  return *std::max_element(s.begin() + from, s.begin() + to + 1);
}
double MinIn(const std::vector<double>& s, int from, int to) {
  return *std::min_element(s.begin() + from, s.begin() + to + 1);
}

// When a series peaks between two images, to a fraction of an image: the
// vertex of the parabola through the largest value and its neighbours.
double PeakImage(const std::vector<double>& s, int from, int to) {
  const auto top = std::max_element(s.begin() + from, s.begin() + to + 1) - s.begin();
  const double a = s[static_cast<std::size_t>(top - 1)];
  const double b = s[static_cast<std::size_t>(top)];
  const double c = s[static_cast<std::size_t>(top + 1)];
  return static_cast<double>(top) + 0.5 * (a - c) / (a - 2 * b + c);
}

int StepsPerImage(const Dump& d) { return static_cast<int>(NumberOf(d.json, "StepsPerImage")); }
int Length(const Dump& d) { return static_cast<int>(NumberOf(d.json, "ChainLength")); }

// The chain's energy per unit mass: kinetic from the last step, potential in
// every spring, the one to the right end's cell included.
double Energy(const Dump& d) {
  const int n = Length(d);
  const double k = NumberOf(d.json, "WaveCoupling1");
  double e = 0;
  for (int i = 1; i <= n; ++i) {
    const double v = d.cur[i] - d.prev[i];
    const double stretch = d.cur[i + 1] - d.cur[i];
    e += 0.5 * v * v + 0.5 * k * stretch * stretch;
  }
  return e;
}

// --- Reflection at the ends --------------------------------------------------

struct EndCase {
  const char* lesson;
  double sign;  // of the reflected pulse
};

class Reflection : public LessonRun, public testing::WithParamInterface<EndCase> {};

// A pulse that runs into the fixed end comes back upside down; one that runs
// into the free end comes back as it was. At element 10 the incident pulse
// passes in the first 15 images, the reflected one between images 25 and 60.
// The fixed end's element never moves; at the free end the displacement is
// briefly twice the pulse's.
TEST_P(Reflection, ThePulseComesBackWithTheEndsSign) {
  const EndCase& c = GetParam();
  const std::vector<Dump> dumps = Images(c.lesson, 60);
  const int n = Length(dumps[0]);
  const std::vector<double> probe = Series(dumps, 10);
  const double incident = MaxIn(probe, 0, 15);
  EXPECT_GT(incident, 0.15 * kW1);
  const double reflected = c.sign > 0 ? MaxIn(probe, 25, 60) : MinIn(probe, 25, 60);
  const double ratio = reflected / incident;
  EXPECT_NEAR(ratio, c.sign, 0.12) << "reflected " << reflected << ", incident " << incident;

  const std::vector<double> end = Series(dumps, n);
  if (c.sign < 0) {
    EXPECT_EQ(MinIn(end, 0, 60), 0);
    EXPECT_EQ(MaxIn(end, 0, 60), 0);
  } else {
    EXPECT_NEAR(MaxIn(end, 0, 60) / incident, 2.0, 0.15);
  }
}

INSTANTIATE_TEST_SUITE_P(Lessons, Reflection,
                         testing::Values(EndCase{"FestEnde", -1}, EndCase{"FreiEnde", +1}),
                         [](const testing::TestParamInfo<EndCase>& info) {
                           return std::string(info.param.lesson);
                         });

// --- The second material -------------------------------------------------------

// At the boundary of a material with the coupling k2 the displacement is
// reflected with r = (Z1 - Z2) / (Z1 + Z2) and transmitted with
// t = 2 Z1 / (Z1 + Z2), Z = sqrt(k); in the second material the pulse runs at
// sqrt(k2). Tolerances: 0.025 on r, 0.04 on t, 5 % on the speeds.
TEST_F(LessonRun, MaterialReflectsAndTransmitsByTheImpedances) {
  const std::vector<Dump> dumps = Images("Material", 90);
  const double k1 = NumberOf(dumps[0].json, "WaveCoupling1");
  const double k2 = NumberOf(dumps[0].json, "WaveCoupling2");
  const int boundary = static_cast<int>(NumberOf(dumps[0].json, "MaterialBoundary"));
  ASSERT_EQ(boundary, 40);
  ASSERT_LT(k2, k1);
  const double z1 = std::sqrt(k1);
  const double z2 = std::sqrt(k2);

  const std::vector<double> before = Series(dumps, 30);
  const std::vector<double> after = Series(dumps, 55);
  const double incident = MaxIn(before, 0, 25);
  const double reflected = MaxIn(before, 30, 60);
  const double transmitted = MaxIn(after, 0, 90);
  EXPECT_NEAR(reflected / incident, (z1 - z2) / (z1 + z2), 0.025);
  EXPECT_NEAR(transmitted / incident, 2 * z1 / (z1 + z2), 0.04);

  const double steps = StepsPerImage(dumps[0]);
  const double c1 = 20 / ((PeakImage(before, 0, 25) - PeakImage(Series(dumps, 10), 0, 25)) * steps);
  const double c2 =
      15 / ((PeakImage(Series(dumps, 60), 30, 89) - PeakImage(Series(dumps, 45), 20, 89)) * steps);
  EXPECT_NEAR(c1 / std::sqrt(k1), 1, 0.05) << "speed in material 1: " << c1;
  EXPECT_NEAR(c2 / std::sqrt(k2), 1, 0.05) << "speed in material 2: " << c2;
}

// --- The absorbing end --------------------------------------------------------

// The pulse leaves through the end "unendlich (fast)": once it has gone, what
// is left in the chain (a reflection would be on its way back to the fixed
// left end, which keeps every bit of it) is below 1 % of its energy. While
// the pulse is inside, the chain keeps its energy, so the measure holds.
TEST_F(LessonRun, TheAbsorbingEndReflectsLessThanOnePercent) {
  const std::vector<Dump> dumps = Images("Unendl", 70);
  const double start = Energy(dumps[1]);
  ASSERT_GT(start, 0);
  EXPECT_NEAR(Energy(dumps[8]) / start, 1, 0.02);
  double left = 0;
  for (int k = 40; k <= 70; ++k) left = std::max(left, Energy(dumps[static_cast<std::size_t>(k)]));
  EXPECT_LT(left / start, 0.01);
}

// --- The standing wave ----------------------------------------------------------

// Driven with period T at element n and held at element 1, the chain swings
// as sin(kappa (i - 1)) sin(2 pi t / T), with cos(2 pi / T) = 1 - 2 k
// sin^2(kappa / 2) for the discrete chain: nodes at 1 and 1 + pi / kappa.
// Over two periods the node's element stays within 5 % of W1 of rest, the
// sign change between the elements around it lies within 0.25 elements of
// the theory, and the loops swing with the drive's W1 (5 %).
TEST_F(LessonRun, TheStandingWavesNodesAreWhereTheTheoryPutsThem) {
  const std::vector<Dump> dumps = Images("Stehend", 100);
  const int n = Length(dumps[0]);
  const double k = NumberOf(dumps[0].json, "WaveCoupling1");
  const double period = NumberOf(dumps[0].json, "BoundaryPeriod");
  ASSERT_EQ(StepsPerImage(dumps[0]) * 100, 2 * period) << "two periods";
  const double kappa = 2 * std::asin(std::sin(std::numbers::pi / period) / std::sqrt(k));
  const double node = 1 + std::numbers::pi / kappa;
  ASSERT_GT(node, 2);
  ASSERT_LT(node, n - 1);

  std::vector<double> swing(static_cast<std::size_t>(n + 1));
  for (int i = 1; i <= n; ++i) {
    const std::vector<double> s = Series(dumps, i);
    swing[static_cast<std::size_t>(i)] = std::max(MaxIn(s, 0, 100), -MinIn(s, 0, 100));
  }
  const int at = static_cast<int>(std::lround(node));
  EXPECT_EQ(swing[1], 0);
  EXPECT_LT(swing[static_cast<std::size_t>(at)], 0.05 * kW1) << "node at element " << at;
  const int loop = static_cast<int>(std::lround(1 + std::numbers::pi / (2 * kappa)));
  EXPECT_NEAR(swing[static_cast<std::size_t>(loop)] / kW1, 1, 0.05) << "loop at element " << loop;
  EXPECT_NEAR(swing[static_cast<std::size_t>(n)] / kW1, 1, 0.05) << "the driven end";

  // The shape when the driven end is furthest out, and where it crosses zero.
  const auto furthest = std::max_element(
      dumps.begin(), dumps.end(),
      [n](const Dump& a, const Dump& b) { return std::abs(a.now[n]) < std::abs(b.now[n]); });
  double crossing = 0;
  for (int i = 2; i < n; ++i) {
    const double a = furthest->now[i] / furthest->now[n];
    const double b = furthest->now[i + 1] / furthest->now[n];
    if (a <= 0 && b > 0) crossing = i + a / (a - b);
  }
  EXPECT_NEAR(crossing, node, 0.25);
}

// --- Superposition -------------------------------------------------------------

// Two pulses, 20 and 10 pixels high, run towards each other: where they meet
// the displacements add (30 pixels, 5 %), and afterwards each runs on as it
// was, the larger one now right of the middle, the smaller one left of it.
TEST_F(LessonRun, TwoPulsesAddAndPassThroughEachOther) {
  const std::vector<Dump> dumps = Images("Ueberlag", 16);
  const int n = Length(dumps[0]);
  const auto highest = [&](const Dump& d, int from, int to) {
    double h = 0;
    for (int i = from; i <= to; ++i) h = std::max(h, d.now[i]);
    return h;
  };
  const double big = highest(dumps[0], 1, n / 2);
  const double small = highest(dumps[0], n / 2 + 1, n);
  double together = 0;
  for (const Dump& d : dumps) together = std::max(together, highest(d, 1, n));
  EXPECT_NEAR(together / (big + small), 1, 0.05);
  EXPECT_NEAR(highest(dumps[14], n / 2 + 1, n) / big, 1, 0.05) << "the larger pulse, past";
  EXPECT_NEAR(highest(dumps[14], 1, n / 2) / small, 1, 0.08) << "the smaller pulse, past";
}

// --- The experiment mode -------------------------------------------------------

// Element 1 gripped and pushed 30 pixels to the right: the push runs down
// the chain at sqrt(k) elements per step (8 %: the front is a ramp); ahead of
// it the chain has hardly moved yet (1 % of the push).
TEST_F(LessonRun, APushedElementsDisturbanceTravelsAtTheWaveSpeed) {
  const scripted::Options options = OptionsFor("Anstoss", Load::kCommandLine);
  const std::string csv = (dir_ / "push.csv").string();
  const std::string dump = (dir_ / "push.json").string();
  const scripted::RunResult result =
      Run("wait 500\ndump " + dump +
              "\nrecord start\nmove 40 280\nwait 700\nrecord stop\nrecord csv " + csv + "\n",
          options);
  ASSERT_TRUE(result.failures.empty()) << result.failures.front();
  std::ifstream dump_in(dump);
  std::stringstream dump_text;
  dump_text << dump_in.rdbuf();
  const double k = NumberOf(dump_text.str(), "WaveCoupling1");
  const int steps = static_cast<int>(NumberOf(dump_text.str(), "StepsPerImage"));

  std::ifstream in(csv);
  std::string line;
  std::getline(in, line);  // the header
  std::vector<std::vector<double>> rows;
  while (std::getline(in, line)) {
    std::vector<double> row;
    std::istringstream cells(line);
    // The elements' columns come first; the settings' words and the empty
    // end cells after them are not read.
    for (std::string cell; std::getline(cells, cell, ',') && row.size() < 2 + 32;) {
      row.push_back(std::stod(cell));
    }
    rows.push_back(row);
  }
  ASSERT_GE(rows.size(), 35u);
  const double held = rows[30][2];
  EXPECT_GT(held, 0.2 * kW1);
  // Where the displacement has fallen to half the push, between elements.
  const auto front = [&](const std::vector<double>& row) {
    for (int i = 1; i < 32; ++i) {
      const double a = row[static_cast<std::size_t>(i + 1)] - held / 2;
      const double b = row[static_cast<std::size_t>(i + 2)] - held / 2;
      if (a >= 0 && b < 0) return i + a / (a - b);
    }
    return 0.0;
  };
  const double speed = (front(rows[30]) - front(rows[10])) / (20.0 * steps);
  EXPECT_NEAR(speed / std::sqrt(k), 1, 0.08)
      << "fronts at " << front(rows[10]) << " and " << front(rows[30]);
  for (std::size_t i = static_cast<std::size_t>(front(rows[10])) + 8; i <= 32; ++i) {
    EXPECT_LT(std::abs(rows[10][i + 1]), 0.01 * held) << "element " << i << " ahead of the front";
  }
}

// --- Heat conduction -----------------------------------------------------------

// The hot spot spreads as the heat equation says: its variance grows by 2 D
// per step (2 %), the heat in the chain stays while the spot is far from the
// ends (0.2 %), the peak falls, and the ends stay at the temperature 0.
TEST_F(LessonRun, TheHotSpotsVarianceGrowsByTwiceTheConductionPerStep) {
  const std::vector<Dump> dumps = Images("Waerme", 40);
  const int n = Length(dumps[0]);
  const double d = NumberOf(dumps[0].json, "DiffusionCoupling1");
  ASSERT_EQ(NumberOf(dumps[0].json, "CalcMode"), 2);
  const auto heat = [n](const Dump& x) {
    double sum = 0;
    for (int i = 1; i <= n; ++i) sum += x.now[i];
    return sum;
  };
  const auto variance = [&](const Dump& x) {
    double mean = 0;
    for (int i = 1; i <= n; ++i) mean += i * x.now[i];
    mean /= heat(x);
    double var = 0;
    for (int i = 1; i <= n; ++i) var += (i - mean) * (i - mean) * x.now[i];
    return var / heat(x);
  };
  const double steps = StepsPerImage(dumps[0]) * 40.0;
  EXPECT_NEAR((variance(dumps[40]) - variance(dumps[0])) / steps / (2 * d), 1, 0.02);
  EXPECT_NEAR(heat(dumps[40]) / heat(dumps[0]), 1, 0.002);
  double peak = kW1 * 2;
  for (const Dump& x : dumps) {
    double top = 0;
    for (int i = 1; i <= n; ++i) top = std::max(top, x.now[i]);
    EXPECT_LT(top, peak);
    peak = top;
    EXPECT_EQ(x.now[1], 0);
    EXPECT_EQ(x.now[n], 0);
  }
  EXPECT_LT(peak, 0.7 * kW1);
}

// --- The user's formula ----------------------------------------------------------

// Loaded from the file list (the command line keeps the default formula),
// the lesson runs on 2*y-ya+k*(dr-dl)-g*(y-ya): the friction term takes the
// share g of every element's velocity each step, so every wave on the chain
// keeps (1 - g) of its energy per step: the pulse's energy falls as
// (1 - g)^t (3 %) while it is away from the ends, and it gets visibly
// smaller. The same pulse on the default formula keeps its energy (1 %).
TEST_F(LessonRun, TheFormulasFrictionDampsThePulse) {
  const std::vector<Dump> damped = Images("Daempfng", 10, Load::kFileList);
  const std::string formula = TextOf(damped[0].json, "FormulaText");
  ASSERT_EQ(formula.substr(0, 16), "2*y-ya+k*(dr-dl)");
  const std::size_t minus = formula.find("-0.");
  ASSERT_NE(minus, std::string::npos) << formula;
  const double g = std::stod(formula.substr(minus + 1));
  const auto top = [](const Dump& d) {
    double h = 0;
    for (int i = 1; i <= 32; ++i) h = std::max(h, d.now[i]);
    return h;
  };
  const double t = StepsPerImage(damped[0]) * 10.0;
  EXPECT_NEAR(Energy(damped[10]) / Energy(damped[0]) / std::pow(1 - g, t), 1, 0.03);
  EXPECT_LT(top(damped[10]), 0.85 * top(damped[0]));

  const std::vector<Dump> plain = Images("Daempfng", 10, Load::kCommandLine);
  EXPECT_EQ(TextOf(plain[0].json, "FormulaText").substr(0, 21), "2*y - ya + k* (dr-dl)");
  EXPECT_NEAR(Energy(plain[10]) / Energy(plain[0]), 1, 0.01);
}

}  // namespace
}  // namespace lessons_test
