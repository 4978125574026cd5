/*
 * Runs the input box, the blinking cursor and the message box on a scripted machine and checks
 * what they return and which pixels they leave behind. The calls wait for input, so a test hands
 * them as a lambda to RunScript, whose script supplies the keys, clicks and pauses. Frames taken
 * before and after show whether the screen was put back. What can be seen only during a call is
 * shot to a PNG by the script and read once the call is over. The tests without memory lower the
 * heap limit before the call.
 */
#include "toolkit/dialogs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toolkit_fixture.h"

namespace {

using toolkit_test::ChangedInside;
using toolkit_test::ChangedOutside;
using toolkit_test::Frame;
using toolkit_test::RunScript;

constexpr std::string_view kPrompt = "Bitte Dateinamen angeben";  // 24 characters
const std::string kCancel(toolkit::kCancelText);

toolkit::CharSet NameCharacters() {
  // In ASCII the range from 'A' to 'z' also takes in the six signs between 'Z' and 'a'. '!' and
  // '?' lie outside both ranges, which the case with "a!b?" relies on.
  return toolkit::CharRange('0', '9') | toolkit::CharRange('A', 'z');
}

// The file-name dialog's box: (100, 120) - (332, 180), field at (184, 154),
// buttons x 120..153 and 279..312.
toolkit::InputBoxDef NameBox(std::string_view default_text) {
  return {.x = 100,
          .y = 120,
          .ink = 1,
          .paper = 15,
          .prompt = kPrompt,
          .max_len = 8,
          .allowed = NameCharacters(),
          .default_text = default_text};
}

class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    toolkit_test::StartScreen();
    toolkit_test::DrawBackdrop();
    machine::SetViewPort(0, 0, machine::GetMaxX(), machine::GetMaxY(), true);
    screen::MouseSetPos(600, 400);
  }

  // Runs the box under the script and hands back its text. The text is copied inside the lambda
  // because view() looks into a temporary that is gone at the end of that statement. A run that
  // does not return is recorded as a failure, but the caller still gets a string.
  std::string AskName(std::string_view default_text, const std::string& script) {
    std::string result;
    const scripted::RunResult r = RunScript("wait 20\n" + script, [&] {
      result = std::string(toolkit::InputBox(NameBox(default_text)).view());
    });
    EXPECT_TRUE(r.returned);
    return result;
  }
};

struct EditCase {
  const char* name;
  const char* default_text;
  std::string script;
  std::string result;
};

// The parameter interface is mixed in here and not in DialogTest, so that the plain TEST_F tests
// can share the same fixture.
class EditFieldTest : public DialogTest, public ::testing::WithParamInterface<EditCase> {};

TEST_P(EditFieldTest, EditsAndPutsTheScreenAndSettingsBack) {
  // Odd settings that the box must not disturb.
  machine::SetColor(9);
  machine::SetLineStyle(machine::kSolidLn, 0, machine::kThickWidth);
  machine::SetFillStyle(machine::kCloseDotFill, 5);
  machine::SetTextStyle(machine::kSmallFont, machine::kVertDir, 4);
  // Taken after the settings are changed and before the box opens. Cancelled and accepted cases
  // alike must come back to exactly this frame.
  const std::vector<std::uint8_t> before = Frame();
  EXPECT_EQ(AskName(GetParam().default_text, GetParam().script), GetParam().result);
  EXPECT_EQ(Frame(), before);
  EXPECT_EQ(machine::GetColor(), 9);
  machine::LineSettingsType line;
  machine::GetLineSettings(line);
  EXPECT_EQ(line.thickness, machine::kThickWidth);
  machine::FillSettingsType fill;
  machine::GetFillSettings(fill);
  EXPECT_EQ(fill.pattern, machine::kCloseDotFill);
  EXPECT_EQ(fill.color, 5);
  machine::TextSettingsType text;
  machine::GetTextSettings(text);
  EXPECT_EQ(text.font, machine::kSmallFont);
  EXPECT_EQ(text.direction, machine::kVertDir);
  EXPECT_EQ(text.char_size, 4);
  EXPECT_TRUE(screen::mouse.MouseVisible);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EditFieldTest,
    ::testing::Values(
        EditCase{"default_kept", "Test", "key enter", "Test"},
        EditCase{"typed_after_the_default", "Test", "type ab\nkey enter", "Testab"},
        EditCase{"typing_past_the_field_replaces_the_last", "", "type ABCDEFGHIJ\nkey enter",
                 "ABCDEFGJ"},
        EditCase{"backspace_stays_in_the_first_cell", "Te",
                 "key backspace backspace backspace\ntype X\nkey enter", "X"},
        EditCase{"backspace_on_a_full_field", "ABCDEFGH", "key backspace\ntype Z\nkey enter",
                 "ABCDEFGZ"},
        EditCase{"emptied_field_cancels", "Te", "key backspace backspace enter", kCancel},
        EditCase{"enter_on_an_empty_field_cancels", "", "key enter", kCancel},
        EditCase{"esc_cancels", "Test", "key esc", kCancel},
        EditCase{"keys_outside_the_set_and_extended_keys_change_nothing", "",
                 "type a!b?\nkey left del\ntype c\nkey enter", "abc"},
        EditCase{"click_on_esc_cancels_with_text", "Test", "click 136 158", kCancel},
        EditCase{"click_on_ok_takes_the_text", "Test", "click 295 158", "Test"},
        EditCase{"click_on_ok_with_an_empty_field_cancels", "", "click 295 158", kCancel},
        EditCase{"click_above_the_buttons_rows_is_ignored", "Test",
                 "click 136 152\nwait 20\nkey enter", "Test"},
        EditCase{"click_elsewhere_is_ignored", "Test", "click 200 130\nwait 20\ntype 1\nkey enter",
                 "Test1"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DialogTest, InputBoxPutsThePointerOnOk) {
  AskName("Test", "key esc");
  // 307 lies within the OK button's columns 279 to 312. SetUp left the pointer at (600, 400), so
  // the box itself must have moved it.
  EXPECT_EQ(screen::mouse.MouseX, 307);
  EXPECT_EQ(screen::mouse.MouseY, 158);
}

TEST_F(DialogTest, InputBoxWithoutMemoryCancelsWithoutDrawingTheBox) {
  machine::SetHeapLimit(100);
  machine::SetColor(9);
  const std::vector<std::uint8_t> before = Frame();
  const std::size_t tones = scripted::SoundLog().size();
  std::string result;
  // The script only waits, so no key or click can be what ends the call.
  RunScript("wait 10000", [&] { result = std::string(toolkit::InputBox(NameBox("Test")).view()); });
  EXPECT_EQ(result, kCancel);
  EXPECT_EQ(machine::MaxAvail(), 100u);
  EXPECT_EQ(scripted::SoundLog().size(), tones + 3);
  // The message has 53 characters of 8 pixels, so it covers x = 100 to 523 in rows 100 to 107. The
  // box would begin at row 120, outside that strip.
  const std::vector<std::uint8_t> after = Frame();
  // The memory text at (100, 100); the box's place stays as it was.
  EXPECT_TRUE(ChangedInside(before, after, 100, 100, 100 + 8 * 53 - 1, 107));
  EXPECT_FALSE(ChangedOutside(before, after, 100, 100, 100 + 8 * 53 - 1, 107));
  EXPECT_EQ(machine::GetColor(), 9);
  EXPECT_TRUE(screen::mouse.MouseVisible);
}

TEST_F(DialogTest, InputBoxGoldenScreen) {
  // Takes the backdrop away, so that the golden picture shows the box on a cleared screen.
  machine::ClearViewPort();
  const std::string shot = std::string(KAVENT_BINARY_DIR) + "/input_box_shot.png";
  std::string result;
  RunScript("wait 20\ntype ab\nwait 300\nshot " + shot + "\nkey enter",
            [&] { result = std::string(toolkit::InputBox(NameBox("Test")).view()); });
  EXPECT_EQ(result, "Testab");
  const auto image = golden::ReadPng(shot);
  ASSERT_TRUE(image.has_value());
  ExpectMatchesGolden(image->rgb, image->width, image->height, "input_box");
}

// The cursor's phase is a quarter second of time, whatever the number of
// polls in it: shown, hidden, shown again.
TEST_F(DialogTest, CursorBlinksInQuarterSeconds) {
  const std::vector<std::uint8_t> before = Frame();
  const std::string dir = KAVENT_BINARY_DIR;
  // The shots fall at about 120, 390 and 640 ms, near the middle of the phases 0 to 250, 250 to
  // 500 and 500 to 750. The key at the end is what stops the blinking.
  RunScript("wait 120\nshot " + dir + "/blink_1.png\nwait 270\nshot " + dir +
                "/blink_2.png\nwait 250\nshot " + dir + "/blink_3.png\nkey a",
            [] { toolkit::BlinkCursor(200, 208, 300, toolkit::kCursorBlinkPhaseMs); });
  const std::vector<std::uint32_t> plain = scripted::Screenshot();
  EXPECT_EQ(Frame(), before);  // the line is gone afterwards
  // True only if all 27 pixels, columns 200 to 208 in rows 299 to 301, differ from the plain
  // screen. An unreadable picture also gives false, so the EXPECT before it keeps that from
  // passing as a hidden cursor.
  const auto shown = [&](const char* name) {
    const auto image = golden::ReadPng(dir + "/" + name);
    EXPECT_TRUE(image.has_value());
    if (!image) return false;
    bool differs = true;
    for (int y = 299; y <= 301; ++y) {
      for (int x = 200; x <= 208; ++x) {
        const std::size_t i = static_cast<std::size_t>(y) * 640 + static_cast<std::size_t>(x);
        differs = differs && image->rgb[i] != plain[i];
      }
    }
    return differs;
  };
  EXPECT_TRUE(shown("blink_1.png"));
  EXPECT_FALSE(shown("blink_2.png"));
  EXPECT_TRUE(shown("blink_3.png"));
  EXPECT_TRUE(machine::KeyPressed());  // the key is left for the caller
}

TEST_F(DialogTest, MessageBoxWaitsForAKeyAndLeavesItWaiting) {
  toolkit::WindowRec w;
  machine::SetViewPort(10, 20, 300, 400, false);
  machine::PushKey('q');  // typed before the box: discarded
  const std::vector<std::uint8_t> before = Frame();
  const std::string shot = std::string(KAVENT_BINARY_DIR) + "/message_box_shot.png";
  const scripted::RunResult r = RunScript("wait 20\nshot " + shot + "\nkey x", [&] {
    toolkit::MessageBox(
        {.x = 100, .y = 100, .ink = 0, .fill = 15, .text = "Falsche Kofigurationsdatei!"}, w);
  });
  ASSERT_TRUE(r.returned);
  EXPECT_EQ(Frame(), before);
  ASSERT_TRUE(machine::KeyPressed());
  // Getting 'x' first proves two things: the earlier 'q' was thrown away, and the key that closed
  // the box was not consumed.
  EXPECT_EQ(machine::ReadKey(), 'x');
  machine::ViewPortType view;
  machine::GetViewSettings(view);
  EXPECT_EQ(view.x1, 10);
  EXPECT_EQ(view.y2, 400);
  EXPECT_FALSE(view.clip);
  // The box spans 8 pixels per character plus 40, and 60 rows.
  EXPECT_EQ(w.X2, 100 + 8 * 27 + 40);
  EXPECT_EQ(w.Y2, 160);
  const auto image = golden::ReadPng(shot);
  ASSERT_TRUE(image.has_value());
  // The shot holds 32-bit colours and Frame() holds bytes, so the shot needs a screenshot to be
  // compared with. Taken now, it shows the screen without the box, as the frame check above has
  // established.
  const std::vector<std::uint32_t> plain = scripted::Screenshot();
  bool inside = false;
  bool outside = false;
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * 640 + static_cast<std::size_t>(x);
      // For 27 characters X2 is 356. The viewport set above starts at (10, 20), so a box placed
      // relative to it would change pixels outside this area.
      const bool in_box = x >= 100 && x <= w.X2 && y >= 100 && y <= 160;
      const bool differs = image->rgb[i] != plain[i];
      (in_box ? inside : outside) |= differs;
    }
  }
  EXPECT_TRUE(inside);
  EXPECT_FALSE(outside);
}

TEST_F(DialogTest, MessageBoxWithoutMemoryStaysOnTheScreen) {
  toolkit::WindowRec w;
  machine::SetHeapLimit(100);
  const std::vector<std::uint8_t> before = Frame();
  RunScript("wait 20\ndown left\nwait 20\nup left", [&] {
    toolkit::MessageBox({.x = 100, .y = 100, .ink = 0, .fill = 15, .text = "Text"}, w);
  });
  EXPECT_TRUE(w.Failed);
  EXPECT_EQ(machine::MaxAvail(), 100u);
  const std::vector<std::uint8_t> after = Frame();
  // With no saved background the box cannot be taken away again. X2 and Y2 must be filled in even
  // on failure, since they bound the area checked here.
  EXPECT_TRUE(ChangedInside(before, after, 100, 100, w.X2, w.Y2));
  EXPECT_FALSE(ChangedOutside(before, after, 100, 100, w.X2, w.Y2));
}

}  // namespace
