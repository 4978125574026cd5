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

// Held at 0 at both ends, the chain swings in its m-th eigen-oscillation
// sin(kappa (i - 1)) cos(omega t), kappa = m pi / (n - 1), with the discrete
// chain's omega = 2 asin(sqrt(k) sin(kappa / 2)). Over a whole period every
// bar stays on the screen and behind its right neighbour, the nodes' elements
// stay at rest (1 % of the loops), the loops swing as the profile says (5 %)
// and the period is the theory's (2 %).
TEST_F(LessonRun, TheStandingWaveIsAnEigenOscillationOnThePicture) {
  const std::vector<Dump> dumps = Images("Stehend", 120);
  const int n = Length(dumps[0]);
  const double k = NumberOf(dumps[0].json, "WaveCoupling1");
  ASSERT_EQ(StepsPerImage(dumps[0]), 1);
  ASSERT_EQ(NumberOf(dumps[0].json, "LeftBoundaryKind"), 3);
  ASSERT_EQ(NumberOf(dumps[0].json, "RightBoundaryKind"), 3);
  // The mode is read off the start: the loops between the sign changes.
  int mode = 0;
  double last = 0;
  for (int i = 1; i <= n; ++i) {
    const double y = dumps[0].now[i];
    if (y != 0 && (last == 0 || (y > 0) != (last > 0))) ++mode;
    if (y != 0) last = y;
  }
  const double kappa = mode * std::numbers::pi / (n - 1);
  const double period = 2 * std::numbers::pi / (2 * std::asin(std::sqrt(k) * std::sin(kappa / 2)));
  ASSERT_LT(period, 100) << "a whole period and more in the images";

  const double spacing = 639.0 / n;
  double amplitude = 0;
  for (int i = 1; i <= n; ++i) amplitude = std::max(amplitude, std::abs(dumps[0].now[i]));
  amplitude /= std::abs(std::sin(kappa * std::round((n - 1) / (2.0 * mode))));
  for (const Dump& d : dumps) {
    for (int i = 1; i <= n; ++i) {
      const double x = (i - 0.5) * spacing + d.now[i] / 100000;
      EXPECT_GE(x, 0) << "element " << i;
      EXPECT_LE(x, 639) << "element " << i;
      if (i < n) {
        EXPECT_GT(spacing + (d.now[i + 1] - d.now[i]) / 100000, 4) << "element " << i;
      }
    }
  }
  for (int i = 1; i <= n; ++i) {
    const std::vector<double> s = Series(dumps, i);
    const double swing = std::max(MaxIn(s, 0, 120), -MinIn(s, 0, 120));
    EXPECT_NEAR(swing / amplitude, std::abs(std::sin(kappa * (i - 1))), 0.05) << "element " << i;
    if (std::abs(std::sin(kappa * (i - 1))) < 1e-9) {
      EXPECT_LT(swing, 0.01 * amplitude) << "node at element " << i;
    }
  }
  // The period from the first two times a loop's element passes rest
  // downwards.
  const std::vector<double> s = Series(dumps, 1 + static_cast<int>((n - 1) / (2 * mode)));
  std::vector<double> passes;
  for (std::size_t t = 0; t + 1 < s.size(); ++t) {
    if (s[t] > 0 && s[t + 1] <= 0) passes.push_back(t + s[t] / (s[t] - s[t + 1]));
  }
  ASSERT_GE(passes.size(), 2u);
  EXPECT_NEAR((passes[1] - passes[0]) / period, 1, 0.02);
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

std::vector<std::vector<double>> CsvRows(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);  // the header
  std::vector<std::vector<double>> rows;
  while (std::getline(in, line)) {
    std::vector<double> row;
    std::istringstream cells(line);
    for (std::string cell; std::getline(cells, cell, ',');) row.push_back(std::stod(cell));
    rows.push_back(row);
  }
  return rows;
}

std::string TextFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Element 1 gripped and pushed 30 pixels to the right: the push runs down
// the chain at sqrt(k) elements per step (8 %: the front is a ramp); ahead of
// it the chain has hardly moved yet (1 % of the push). Loaded from the file
// list as in the window, the clamp is on element 1, the fixed end, which
// stays at 0 until the push, under the experiment's own status line.
TEST_F(LessonRun, APushedElementsDisturbanceTravelsAtTheWaveSpeed) {
  Provide("Anstoss");
  scripted::Options options;
  options.dir = dir_.string();
  const std::string csv = (dir_ / "push.csv").string();
  const std::string list =
      "wait 100\nkey Esc\nwait 100\nmove 300 300\nwait 100\n"
      "key Esc\nwait 50\nkey Enter\nwait 100\n"
      "key Down\nwait 30\nkey Down\nwait 30\nkey Down\nwait 30\nkey Enter\nwait 300\n"
      "key Enter\nwait 100\n";
  std::string script = list + "record start\n";
  for (int k = 0; k < 3; ++k) script += "wait 100\ndump " + DumpPath(k) + "\n";
  script += "move 40 280\nwait 2500\nrecord stop\nrecord csv " + csv + "\n";
  const scripted::RunResult result = Run(script, options);
  ASSERT_TRUE(result.failures.empty()) << result.failures.front();

  for (int k = 0; k < 3; ++k) {
    const std::string json = TextFile(DumpPath(k));
    EXPECT_EQ(NumberOf(json, "HeldElement"), 1) << "after " << 100 * (k + 1) << " ms";
    EXPECT_EQ(LevelOf(json, "ChainNew")[1], 0) << "the fixed end, clamped";
    EXPECT_EQ(TextOf(json, "StatusText").substr(0, 16), " LINKE MAUSTASTE");
  }
  const std::string json = TextFile(DumpPath(0));
  const double k = NumberOf(json, "WaveCoupling1");
  const int steps = static_cast<int>(NumberOf(json, "StepsPerImage"));

  const std::vector<std::vector<double>> all = CsvRows(csv);
  // The rows from the push on: the first that moved element 1.
  std::size_t pushed = 0;
  while (pushed < all.size() && all[pushed][2] == 0) ++pushed;
  ASSERT_GT(pushed, 10u) << "element 1 at rest before the push";
  const std::vector<std::vector<double>> rows(all.begin() + static_cast<long>(pushed), all.end());
  ASSERT_GE(rows.size(), 140u);
  const double held = rows[130][2];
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
  const double speed = (front(rows[130]) - front(rows[30])) / (100.0 * steps);
  EXPECT_NEAR(speed / std::sqrt(k), 1, 0.08)
      << "fronts at " << front(rows[30]) << " and " << front(rows[130]);
  for (std::size_t i = static_cast<std::size_t>(front(rows[30])) + 8; i <= 32; ++i) {
    EXPECT_LT(std::abs(rows[30][i + 1]), 0.01 * held) << "element " << i << " ahead of the front";
  }
}

// --- Heat conduction -----------------------------------------------------------

// The warm spot spreads as the heat equation says: its variance grows by 2 D
// per step (2 %), so the width doubles and the peak halves (3 %) after
// 3 sigma0^2 / (2 D) steps, the image the guide names; the heat stays while
// the spot is far from the ends (0.2 %), the peak falls, the ends stay at 0,
// and at the start no bar comes within 5 pixels of its neighbour.
TEST_F(LessonRun, TheWarmSpotsVarianceGrowsByTwiceTheConductionPerStep) {
  constexpr int kDoubled = 60;  // the guide's image
  const std::vector<Dump> dumps = Images("Waerme", kDoubled);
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
  const auto top = [n](const Dump& x) {
    double t = 0;
    for (int i = 1; i <= n; ++i) t = std::max(t, x.now[i]);
    return t;
  };
  const double steps = StepsPerImage(dumps[0]) * kDoubled;
  const double start = variance(dumps[0]);
  EXPECT_NEAR((variance(dumps[kDoubled]) - start) / steps / (2 * d), 1, 0.02);
  EXPECT_NEAR(3 * start / (2 * d) / steps, 1, 0.02) << "the image of the doubled width";
  EXPECT_NEAR(variance(dumps[kDoubled]) / start, 4, 4 * 0.03);
  EXPECT_NEAR(top(dumps[kDoubled]) / top(dumps[0]), 0.5, 0.5 * 0.03);
  EXPECT_NEAR(heat(dumps[kDoubled]) / heat(dumps[0]), 1, 0.002);
  double peak = kW1 * 2;
  for (const Dump& x : dumps) {
    EXPECT_LT(top(x), peak);
    peak = top(x);
    EXPECT_EQ(x.now[1], 0);
    EXPECT_EQ(x.now[n], 0);
  }
  for (int i = 1; i < n; ++i) {
    EXPECT_GT(639.0 / n + (dumps[0].now[i + 1] - dumps[0].now[i]) / 100000, 5) << "element " << i;
  }
}

// Left end held at W1, right end at 0: after a minute of the nonstop run
// (60 images a second) the temperature falls linearly from one end to the
// other, every element within 1 % of W1 of the straight line, so the bars
// stand equally close. At the start the chain is cold.
TEST_F(LessonRun, HeatBetweenTwoTemperaturesSettlesOnAStraightLine) {
  const scripted::Options options = OptionsFor("WaermeGl", Load::kCommandLine);
  const std::string start = DumpPath(0);
  const std::string end = DumpPath(1);
  std::string script = "wait 500\ndump " + start + "\nkey Esc\nwait 50\n";
  for (int k = 0; k < 6; ++k) script += "key Right\nwait 30\n";
  script += "key Enter\nwait 100\n";
  for (int k = 0; k < 9; ++k) script += "key Down\nwait 30\n";
  script += "key Enter\nwait 60000\nkey Space\nwait 100\ndump " + end + "\n";
  const scripted::RunResult result = Run(script, options);
  ASSERT_TRUE(result.failures.empty()) << result.failures.front();
  const Level before = LevelOf(TextFile(start), "ChainNew");
  const std::string json = TextFile(end);
  const Level after = LevelOf(json, "ChainNew");
  const int n = static_cast<int>(NumberOf(json, "ChainLength"));
  ASSERT_EQ(NumberOf(json, "CalcMode"), 2);
  EXPECT_EQ(before[1], kW1);
  EXPECT_EQ(before[n / 2], 0);
  for (int i = 1; i <= n; ++i) {
    EXPECT_NEAR(after[i], kW1 * (n - i) / (n - 1), 0.01 * kW1) << "element " << i;
  }
}

// --- Superposition with opposite signs -------------------------------------------

// A pulse and its mirror image upside down meet in the middle: at the image
// the lesson names every element is back at rest to within the residue of
// the discrete chain (7.5 % of the pulses' height: their shapes disperse a
// little), the energy is then all motion, and afterwards each pulse runs on
// as high as before (5 %).
TEST_F(LessonRun, OppositePulsesCancelForAMoment) {
  constexpr int kMeeting = 8;  // the guide's image
  const std::vector<Dump> dumps = Images("Ausloesg", 16);
  const int n = Length(dumps[0]);
  const auto largest = [n](const Dump& d) {
    double h = 0;
    for (int i = 1; i <= n; ++i) h = std::max(h, std::abs(d.now[i]));
    return h;
  };
  const double height = largest(dumps[0]);
  EXPECT_GT(height, 0.15 * kW1);
  EXPECT_LT(largest(dumps[kMeeting]), 0.075 * height);
  for (const int k : {kMeeting - 2, kMeeting + 2}) {
    EXPECT_GT(largest(dumps[k]), 0.5 * height) << "image " << k;
  }
  EXPECT_NEAR(largest(dumps[16]) / height, 1, 0.05);
  const double k = NumberOf(dumps[0].json, "WaveCoupling1");
  double springs = 0;
  for (int i = 1; i < n; ++i) {
    const double stretch = dumps[kMeeting].cur[i + 1] - dumps[kMeeting].cur[i];
    springs += 0.5 * k * stretch * stretch;
  }
  EXPECT_LT(springs / Energy(dumps[kMeeting]), 0.05);
  EXPECT_NEAR(Energy(dumps[kMeeting]) / Energy(dumps[1]), 1, 0.02);
}

// --- Dispersion --------------------------------------------------------------------

// A train of waves of period T on the discrete chain: its wavelength and the
// speed of its crests follow omega = 2 asin(sqrt(k) sin(kappa / 2)) (3 %),
// measured as from the x-t diagram: the distance between two rising zero
// crossings, and how fast one of them moves in 40 steps. Short waves are
// slower than long ones, and than sqrt(k).
struct Train {
  const char* lesson;
  double period;  // steps, as the lesson's description says
};

double CrestSpeed(const std::vector<Dump>& dumps, double& wavelength) {
  const int n = Length(dumps[0]);
  // Zero crossings where the train is, not in its flat tails; rising ones
  // are a wavelength apart, a rising and a falling one half of it.
  const auto crossings = [n](const Dump& d, bool rising_only) {
    double steepest = 0;
    for (int i = 1; i < n; ++i) steepest = std::max(steepest, std::abs(d.now[i + 1] - d.now[i]));
    std::vector<double> out;
    for (int i = 1; i < n; ++i) {
      const double a = d.now[i];
      const double b = d.now[i + 1];
      const bool rising = a < 0 && b >= 0;
      const bool falling = a > 0 && b <= 0;
      if ((rising || (falling && !rising_only)) && std::abs(b - a) > 0.3 * steepest) {
        out.push_back(i + a / (a - b));
      }
    }
    return out;
  };
  const auto nearest = [](const std::vector<double>& xs, double x) {
    return *std::min_element(xs.begin(), xs.end(),
                             [x](double a, double b) { return std::abs(a - x) < std::abs(b - x); });
  };
  const std::vector<double> halves = crossings(dumps[10], false);
  const std::vector<double> rising = crossings(dumps[10], true);
  EXPECT_GE(halves.size(), 3u);
  EXPECT_FALSE(rising.empty());
  if (halves.size() < 3 || rising.empty()) return 0;
  wavelength = 2 * (halves.back() - halves.front()) / static_cast<double>(halves.size() - 1);
  const double x0 = nearest(rising, (halves.back() + halves.front()) / 2);
  double x = x0;
  for (std::size_t k = 11; k <= 50; ++k) x = nearest(crossings(dumps[k], true), x);
  return (x - x0) / (40.0 * StepsPerImage(dumps[0]));
}

TEST_F(LessonRun, ShortWavesRunSlowerAsTheDispersionRelationSays) {
  double previous_speed = 0;
  for (const Train& train : {Train{"DispLang", 50}, Train{"DispKurz", 25}}) {
    SCOPED_TRACE(train.lesson);
    const std::vector<Dump> dumps = Images(train.lesson, 50);
    const double k = NumberOf(dumps[0].json, "WaveCoupling1");
    const double omega = 2 * std::numbers::pi / train.period;
    const double kappa = 2 * std::asin(std::sin(omega / 2) / std::sqrt(k));
    double wavelength = 0;
    const double speed = CrestSpeed(dumps, wavelength);
    EXPECT_NEAR(wavelength / (2 * std::numbers::pi / kappa), 1, 0.03) << wavelength;
    EXPECT_NEAR(speed / (omega / kappa), 1, 0.03) << speed;
    EXPECT_LT(speed, std::sqrt(k));
    if (previous_speed > 0) {
      EXPECT_LT(speed, 0.95 * previous_speed);
    }
    previous_speed = speed;
  }
}

// --- The user's formula ----------------------------------------------------------

// The lesson runs on 2*y-ya+k*(dr-dl)-g*(y-ya): the friction term takes the
// share g of every element's velocity each step, so every wave on the chain
// keeps (1 - g) of its energy per step: the pulse's energy falls as
// (1 - g)^t (3 %) while it is away from the ends, and it gets visibly
// smaller. Opened from the command line (a double-click) it runs the same
// chain as from the file list, formula included.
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

  // At image 20 the pulse is 12.5 pixels high; on the default formula it
  // would still be 19.
  const std::vector<Dump> opened = Images("Daempfng", 20, Load::kCommandLine);
  EXPECT_EQ(TextOf(opened[0].json, "FormulaText"), formula);
  for (int k = 0; k <= 10; ++k) {
    EXPECT_EQ(opened[static_cast<std::size_t>(k)].now.values,
              damped[static_cast<std::size_t>(k)].now.values)
        << "image " << k;
  }
  EXPECT_NEAR(top(opened[20]) / 100000, 12.5, 0.1);
}

}  // namespace
}  // namespace lessons_test
