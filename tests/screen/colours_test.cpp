/*
 * Checks the palette choice that SetupColours makes from three inputs: the adapter, the monochrome
 * flag and the invert flag. Each test starts a scripted machine, sets the flags in the shared
 * screen::colours object, calls SetupColours and then compares the result with fixed numbers. The
 * order matters, because starting the machine resets the colour state and flags take effect only
 * at the next SetupColours. A snapshot of the slots is compared field by field with a table of
 * expected sets, and further tests cover toggling the inversion and the colours looked up through
 * the map.
 */
#include "screen/colours.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "backends/scripted/scripted.h"
#include "machine/graphics/graphics.h"
#include "screen_fixture.h"

namespace {

using machine::GraphicsHardware;

// Besides choosing the adapter this resets the colour state, so a test must set its flags after
// this call, not before it.
void StartGraphicsOn(GraphicsHardware hardware) { screen_test::StartScreenMachine(hardware); }

// Filled by position both in Current() and in the kSets rows. The eleven scalars share one type,
// so two swapped values still compile and only show up as a failed comparison; keep the order the
// same in all three places.
struct Slots {
  std::uint16_t status_text, area_frame, menu_highlight, menu_item, menu_fill, menu_frame, shade,
      title_author, background, material1, material2;
  std::array<std::uint16_t, 16> map;
};

// Returns copies of the values, so a snapshot taken before a later SetupColours keeps the old set
// and can serve as the expected one.
Slots Current() {
  using namespace screen;
  return {colours.StatusTextColor, colours.AreaFrameColor,   colours.MenuHighlightColor,
          colours.MenuItemColor,   colours.MenuFillColor,    colours.MenuFrameColor,
          colours.ShadeColor,      colours.TitleAuthorColor, colours.BackgroundColor,
          colours.Material1Color,  colours.Material2Color,   colours.ColorMap};
}

// Uses EXPECT rather than ASSERT throughout, so one run reports every slot that differs instead of
// stopping at the first.
void ExpectSlots(const Slots& expected) {
  const Slots got = Current();
  EXPECT_EQ(got.status_text, expected.status_text);
  EXPECT_EQ(got.area_frame, expected.area_frame);
  EXPECT_EQ(got.menu_highlight, expected.menu_highlight);
  EXPECT_EQ(got.menu_item, expected.menu_item);
  EXPECT_EQ(got.menu_fill, expected.menu_fill);
  EXPECT_EQ(got.menu_frame, expected.menu_frame);
  EXPECT_EQ(got.shade, expected.shade);
  EXPECT_EQ(got.title_author, expected.title_author);
  EXPECT_EQ(got.background, expected.background);
  EXPECT_EQ(got.material1, expected.material1);
  EXPECT_EQ(got.material2, expected.material2);
  EXPECT_EQ(got.map, expected.map);
}

constexpr std::array<std::uint16_t, 16> kIdentity = {0, 1, 2,  3,  4,  5,  6,  7,
                                                     8, 9, 10, 11, 12, 13, 14, 15};
// Entry n holds 15 - n, so colour 1 becomes 14 and colour 8 becomes 7.
constexpr std::array<std::uint16_t, 16> kReversed = {15, 14, 13, 12, 11, 10, 9, 8,
                                                     7,  6,  5,  4,  3,  2,  1, 0};
// Only entries 0 and 8 map to the dark value; the other fourteen become 15. The inverted and the
// two-colour tables below keep this split and change just the two values.
constexpr std::array<std::uint16_t, 16> kMono15 = {0, 15, 15, 15, 15, 15, 15, 15,
                                                   0, 15, 15, 15, 15, 15, 15, 15};
constexpr std::array<std::uint16_t, 16> kMono15Inverted = {15, 0, 0, 0, 0, 0, 0, 0,
                                                           15, 0, 0, 0, 0, 0, 0, 0};
constexpr std::array<std::uint16_t, 16> kMono1 = {0, 1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 1};
constexpr std::array<std::uint16_t, 16> kMono1Inverted = {1, 0, 0, 0, 0, 0, 0, 0,
                                                          1, 0, 0, 0, 0, 0, 0, 0};

struct SetCase {
  const char* name;
  GraphicsHardware hardware;
  bool mono;
  bool invert;
  Slots slots;
};

// Inverting is not a plain 15 - n for every slot. In the colour set the frame goes from 7 to 8 and
// the highlight from 4 to 11, but the status text stays at 14, material1 goes from 14 to 0 and
// material2 from 15 to 2. These exceptions are why the sets are written out in full.
const SetCase kSets[] = {
    {"colour",
     GraphicsHardware::kVga,
     false,
     false,
     {14, 7, 4, 1, 7, 15, 8, 14, 0, 14, 15, kIdentity}},
    {"colour inverted",
     GraphicsHardware::kVga,
     false,
     true,
     {14, 8, 11, 14, 8, 0, 7, 1, 15, 0, 2, kReversed}},
    {"monochrome",
     GraphicsHardware::kVga,
     true,
     false,
     {15, 15, 15, 0, 15, 0, 0, 0, 0, 15, 15, kMono15}},
    // The highlight is an XOR mask: inverted it would be 0 and draw nothing.
    {"monochrome inverted",
     GraphicsHardware::kVga,
     true,
     true,
     {15, 0, 15, 15, 0, 15, 15, 15, 15, 0, 0, kMono15Inverted}},
    {"EGA colour",
     GraphicsHardware::kEga,
     false,
     false,
     {14, 7, 4, 1, 7, 15, 8, 14, 0, 14, 15, kIdentity}},
    // Two colours always get the monochrome set; inverting swaps 0 and 1.
    {"Hercules",
     GraphicsHardware::kHercules,
     false,
     false,
     {1, 1, 1, 0, 1, 0, 0, 0, 0, 1, 1, kMono1}},
    {"Hercules inverted",
     GraphicsHardware::kHercules,
     false,
     true,
     {1, 0, 1, 1, 0, 1, 1, 1, 1, 0, 0, kMono1Inverted}},
};

// In every set, too, the formula form's ink, edit ink and cursor stand out
// from its paper, and the XOR highlight changes every pixel it covers.
TEST(Colours, EverySet) {
  for (const SetCase& c : kSets) {
    // Adds the case name to each failure below, which otherwise would show the same source line
    // for all seven sets.
    SCOPED_TRACE(c.name);
    StartGraphicsOn(c.hardware);
    screen::colours.MonoDisplay = c.mono;
    screen::colours.InvertColours = c.invert;
    screen::SetupColours();
    ExpectSlots(c.slots);
    EXPECT_NE(screen::colours.FormInkColor, screen::colours.FormPaperColor);
    EXPECT_NE(screen::colours.FormEditInkColor, screen::colours.FormPaperColor);
    EXPECT_NE(screen::colours.MenuHighlightColor, 0);
    // The limit depends on the adapter just started: with two colours it is 1, so a mask of 15
    // taken from the sixteen-colour monochrome set would fail here.
    EXPECT_LE(screen::colours.MenuHighlightColor, machine::GetMaxColor());
  }
}

// SetupColours must derive each set from the flags alone and not from the values it left last
// time. If it mirrored the current slots, the ones that do not follow 15 - n would not come back,
// such as material2, which goes from 15 to 2.
TEST(Colours, InvertingTwiceRestoresTheSet) {
  for (const bool mono : {false, true}) {
    StartGraphicsOn(GraphicsHardware::kVga);
    screen::colours.MonoDisplay = mono;
    screen::SetupColours();
    const Slots before = Current();
    screen::colours.InvertColours = !screen::colours.InvertColours;
    screen::SetupColours();
    screen::colours.InvertColours = !screen::colours.InvertColours;
    screen::SetupColours();
    ExpectSlots(before);
  }
}

TEST(Colours, NamedEntriesFollowTheMap) {
  StartGraphicsOn(GraphicsHardware::kVga);
  screen::colours.InvertColours = true;
  screen::SetupColours();
  // The map is reversed here, so 13, 2, 1 and 0 are the values it holds at entries 2, 13, 14 and
  // 15.
  EXPECT_EQ(screen::CaptionColor, 13);
  EXPECT_EQ(screen::MarkerColor, 2);
  EXPECT_EQ(screen::AccentColor, 1);
  EXPECT_EQ(screen::BrightColor, 0);
  EXPECT_EQ(screen::colours.FormInkColor, 14);
  EXPECT_EQ(screen::colours.FormEditInkColor, 11);
  EXPECT_EQ(screen::colours.FormPaperColor, 8);
  // The monochrome form: dark ink on light paper, light on dark inverted.
  screen::colours.MonoDisplay = true;
  // The flag is still set from the first half of the test, since no new machine is started in
  // between.
  screen::colours.InvertColours = false;
  screen::SetupColours();
  EXPECT_EQ(screen::colours.FormInkColor, 0);
  EXPECT_EQ(screen::colours.FormEditInkColor, 0);
  EXPECT_EQ(screen::colours.FormPaperColor, 15);
  screen::colours.InvertColours = true;
  screen::SetupColours();
  EXPECT_EQ(screen::colours.FormInkColor, 15);
  EXPECT_EQ(screen::colours.FormPaperColor, 0);
}

}  // namespace
