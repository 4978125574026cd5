// The title screen: its layout on the three screens, the sparkle animation's
// ends, and the composed picture.
#include "shell/title_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "backends/scripted/scripted.h"
#include "golden.h"
#include "machine/backend.h"
#include "machine/dos/keyboard.h"
#include "machine/graphics/graphics.h"
#include "param_names.h"
#include "screen/colours.h"
#include "screen/graphics_startup.h"
#include "screen/pointer.h"
#include "screen_fixture.h"
#include "shell/program.h"

namespace {

using machine::GraphicsHardware;

std::vector<std::uint32_t> captured_screen;

std::string CaptureScreen() {
  captured_screen = scripted::Screenshot();
  return "{}";
}

// Graphics and pointer as start-up leaves them before the command line.
void StartScreen(GraphicsHardware hardware, std::uint32_t seed = 0) {
  scripted::Options options;
  options.hardware = hardware;
  options.seed = seed;
  options.grace_ms = 0;
  shell::ResetRunState();
  screen_test::StartScreenMachine(options);
  screen::MouseHide();
}

std::size_t CountColour(std::uint8_t colour) {
  const std::uint8_t* pixels = machine::FramePixels();
  const int size = machine::FrameWidth() * machine::FrameHeight();
  return static_cast<std::size_t>(std::count(pixels, pixels + size, colour));
}

class TitleScreenTest : public ::testing::Test {
 protected:
  void TearDown() override { machine::SetStateDumper(nullptr); }

  static scripted::RunResult Run(const std::string& script, void (*fn)()) {
    scripted::QueueScript(script);
    return scripted::Run(fn);
  }
};

std::vector<std::int16_t> Values(const shell::TitleBox& b) {
  return {b.left, b.top, b.right, b.bottom, b.depth};
}

TEST(TitleLayoutTest, FollowsTheScreenSize) {
  const shell::TitleLayout vga = shell::ComputeTitleLayout(639, 479);
  EXPECT_EQ(Values(vga.column), (std::vector<std::int16_t>{1, 120, 31, 449, 20}));
  EXPECT_EQ(Values(vga.author), (std::vector<std::int16_t>{86, 368, 278, 459, 40}));
  EXPECT_EQ(Values(vga.name), (std::vector<std::int16_t>{28, 208, 368, 373, 30}));
  EXPECT_EQ(Values(vga.right), (std::vector<std::int16_t>{408, 119, 619, 459, 20}));

  // EGA: the divisions round up and down on either side of a half.
  const shell::TitleLayout ega = shell::ComputeTitleLayout(639, 349);
  EXPECT_EQ(Values(ega.name), (std::vector<std::int16_t>{28, 152, 368, 273, 30}));
  EXPECT_EQ(Values(ega.author), (std::vector<std::int16_t>{86, 268, 278, 329, 40}));
}

struct ScreenSize {
  const char* name;
  std::int16_t maxx, maxy;
};
void PrintTo(const ScreenSize& s, std::ostream* os) { *os << s.name; }

class TitleTextsFitTest : public ::testing::TestWithParam<ScreenSize> {};

// The three free lines in the default 8 x 8 font stay inside their boxes.
TEST_P(TitleTextsFitTest, InsideTheirBoxes) {
  const ScreenSize& s = GetParam();
  const shell::TitleLayout t = shell::ComputeTitleLayout(s.maxx, s.maxy);
  const auto author = shell::TitleAuthorLine.view();
  ASSERT_EQ(author.size(), 13u);
  EXPECT_EQ(author.front(), 'c');
  EXPECT_LE(t.author.left + 34 + 8 * static_cast<int>(author.size()), t.author.right);
  // The column's text reads upwards at size 2 from 10 rows below the top of
  // the column's front face, in a viewport that starts at its top face.
  const shell::TitleBox& c = t.column;
  const int column_bottom = c.bottom - c.top + c.depth;
  EXPECT_LE(c.depth + 10 + 16 * static_cast<int>(shell::TitleInstitutionLine.view().size()),
            column_bottom);
  EXPECT_LE(t.right.left + 20 + 8 * static_cast<int>(shell::TitleTelephoneLine.view().size()),
            t.right.right);
  EXPECT_GE(t.right.bottom - 55, t.right.top);
}

INSTANTIATE_TEST_SUITE_P(Screens, TitleTextsFitTest,
                         ::testing::Values(ScreenSize{"Vga", 639, 479}, ScreenSize{"Ega", 639, 349},
                                           ScreenSize{"Hercules", 719, 347}),
                         [](const auto& info) { return std::string(info.param.name); });

struct AnimationEnd {
  const char* name;
  const char* script;
  std::int16_t cycles;
  bool key_left;  // the key that ended it is still waiting
};
void PrintTo(const AnimationEnd& e, std::ostream* os) { *os << e.name; }

class TitleAnimationEndTest : public TitleScreenTest,
                              public ::testing::WithParamInterface<AnimationEnd> {};

// A key or the left or right button ends the animation after the cycle in
// which it came; otherwise it ends after 16 cycles. The title is cleared.
TEST_P(TitleAnimationEndTest, EndsAfterTheCurrentCycle) {
  const AnimationEnd& e = GetParam();
  StartScreen(GraphicsHardware::kVga);
  const auto result = Run(std::string(e.script) + "\nwait 20000\n", shell::ShowTitleScreen);
  ASSERT_TRUE(result.returned);
  EXPECT_EQ(shell::run.TitleCycles, e.cycles);
  EXPECT_EQ(machine::KeyPressed(), e.key_left);
  EXPECT_EQ(CountColour(0),
            static_cast<std::size_t>(machine::FrameWidth() * machine::FrameHeight()));
  machine::TextSettingsType text;
  machine::GetTextSettings(text);
  EXPECT_EQ(text.font, machine::kDefaultFont);
  EXPECT_EQ(text.direction, machine::kHorizDir);
  EXPECT_EQ(text.char_size, 1);
}

INSTANTIATE_TEST_SUITE_P(Ends, TitleAnimationEndTest,
                         ::testing::Values(AnimationEnd{"Nothing", "", 16, false},
                                           AnimationEnd{"Key", "key x", 1, true},
                                           AnimationEnd{"LeftButton", "down left", 1, false},
                                           AnimationEnd{"RightButton", "down right", 1, false},
                                           AnimationEnd{"MiddleButton", "down middle", 16, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Each cycle takes away the sparkle drawn four cycles before it (the first
// four cycles the initial ones), so exactly four whole sparkles remain (in a
// rectangle clear of the screen edge, seeded so that none overlap).
TEST_F(TitleScreenTest, FourSparklesRemainAfterEveryCycle) {
  for (const char* script : {"key x", ""}) {
    SCOPED_TRACE(*script ? "one cycle" : "sixteen cycles");
    StartScreen(GraphicsHardware::kVga, 7);
    const auto result = Run(std::string(script) + "\nwait 20000\n",
                            [] { shell::SparkleAnimation(100, 100, 400, 300); });
    ASSERT_TRUE(result.returned);
    // Square i of a sparkle has 8 i pixels in colour i + 9.
    for (std::uint8_t i = 1; i <= 4; ++i)
      EXPECT_EQ(CountColour(i + 9), 4u * 8u * i) << "square " << int{i};
  }
}

class TitleGoldenTest : public TitleScreenTest,
                        public ::testing::WithParamInterface<GraphicsHardware> {};

// The composed title as the animation begins (seeded random positions); a
// key then ends the animation.
TEST_P(TitleGoldenTest, MatchesTheGolden) {
  StartScreen(GetParam(), 1234);
  captured_screen.clear();
  machine::SetStateDumper(CaptureScreen);
  ASSERT_TRUE(Run("dump /dev/null\nkey x\nwait 20000\n", shell::ShowTitleScreen).returned);
  ASSERT_FALSE(captured_screen.empty());
  ExpectMatchesGolden(captured_screen, machine::FrameWidth(), machine::FrameHeight(),
                      "title_screen_" + test_names::HardwareName(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Screens, TitleGoldenTest,
                         ::testing::Values(GraphicsHardware::kVga, GraphicsHardware::kEga,
                                           GraphicsHardware::kHercules),
                         [](const auto& info) { return test_names::HardwareName(info.param); });

}  // namespace
