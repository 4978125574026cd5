/*
 * Shows modal boxes on the graphics screen and waits in them for a key or a mouse button. InputBox
 * saves the drawing settings and the picture below, paints the frame and buttons, and hands the
 * typing to EditField. That one loops between BlinkCursor, which returns as soon as input is there
 * but leaves it unread, and the handling of one character. Drawing happens with the pointer
 * hidden, and the graphics state is shared by all of them, so each step depends on the colour,
 * line style and write mode the last one left.
 */
#include "toolkit/dialogs.h"

#include <algorithm>
#include <array>

#include "machine/dos/dos.h"
#include "machine/dos/keyboard.h"
#include "machine/graphics/graphics.h"
#include "numbers/numbers.h"
#include "screen/pointer.h"
#include "screen/screen_areas.h"
#include "screen/tones.h"

namespace toolkit {

namespace {

constexpr auto kContinueHint = machine::Cp437("Weiter: Taste");
constexpr auto kFullBlock = machine::Cp437("█");
constexpr std::string_view kZero = "0";
// Bounds the edit buffer as well as the prompt, so the cell indexes in EditField stay inside its
// array.
constexpr int kMaxField = 80;

// What a click anywhere but on the two buttons counts as: a code no field
// normally allows, so it is ignored.
constexpr char kClickElsewhere = static_cast<char>(197);

using numbers::Wrap16;

// Where char is signed, a code above 127 is negative and would become a huge index without the
// cast.
bool Contains(const CharSet& set, char c) { return set.test(static_cast<unsigned char>(c)); }

// In XOR mode a second call with the same arguments takes the line away again; BlinkCursor relies
// on this.
void DrawUnderline(std::int16_t xl, std::int16_t xr, std::int16_t y) {
  screen::MouseHide();
  machine::Line(xl, y, xr, y);
  screen::MouseShow();
}

// The refusal line in the status line; the field's viewport and colour stay.
void ShowRefusal(std::string_view line) {
  machine::ViewPortType view;
  machine::GetViewSettings(view);
  const std::uint16_t color = machine::GetColor();
  screen::MouseHide();
  screen::ShowStatusLine(line);
  screen::MouseShow();
  machine::SetViewPort(view.x1, view.y1, view.x2, view.y2, view.clip);
  machine::SetColor(color);
}

}  // namespace

void PlayRefusalSignal() { screen::PlayTones({{440, 50}, {880, 100}}); }

CharSet CharRange(unsigned char from, unsigned char to) {
  CharSet set;
  // The counter is an int because an unsigned char could never pass 255, and a range up to 255
  // would not end. With from above to, the set stays empty.
  for (int c = from; c <= to; ++c) set.set(static_cast<std::size_t>(c));
  return set;
}

void MessageBox(const MessageBoxDef& def, WindowRec& w) {
  const auto [x, y, ink, fill, text] = def;
  machine::ViewPortType view;
  machine::GetViewSettings(view);
  w.TextColor = ink;
  w.FillColor = fill;
  w.X1 = numbers::WrapU16(x);
  // Eight pixels per character and 20 at each side: 13 characters give 8 * 13 + 40 = 144.
  w.X2 = numbers::WrapU16(x + 8 * static_cast<int>(text.size()) + 40);
  w.Y1 = numbers::WrapU16(y);
  w.Y2 = numbers::WrapU16(y + 60);
  w.Width = numbers::WrapU16(w.X2 - w.X1);
  w.ImageSize = machine::ImageSize(Wrap16(w.X1), Wrap16(w.Y1), Wrap16(w.X2), Wrap16(w.Y2));
  // The pointer is drawn over the picture, never into it, so the box does not
  // hide it.
  SetWindowView(w);
  // The picture has to be saved before FillWindow paints over it; RestoreUnder puts it back from
  // the same record.
  SaveUnder(w);
  FillWindow(w);
  DrawWindowFrame(w);
  machine::SetColor(ink);
  machine::OutTextXY(20, 20, text);
  machine::OutTextXY(20, 45, kContinueHint);
  // The wait below ends on a pressed button or a waiting key, so input left from before must be
  // gone first or the box would close at once.
  screen::WaitReleaseAndFlush();
  do {
    screen::MousePoll();
  } while (screen::mouse.MouseButtons == 0 && !machine::KeyPressed());
  RestoreUnder(w);
  machine::SetViewPort(view.x1, view.y1, view.x2, view.y2, view.clip);
}

// The caller gets its colour back, but the line style and write mode are set to solid, normal
// width and copying, whatever they were before.
void BlinkCursor(std::int16_t xl, std::int16_t xr, std::int16_t y, std::uint16_t phase_ms) {
  const std::uint16_t color = machine::GetColor();
  machine::SetColor(machine::GetMaxColor());
  // XOR lets the cursor vanish by being drawn twice, so nothing below it needs saving.
  machine::SetWriteMode(machine::kXorPut);
  machine::SetLineStyle(machine::kSolidLn, 0, machine::kThickWidth);
  bool shown = false;
  for (;;) {
    DrawUnderline(xl, xr, y);
    shown = !shown;
    // The phase is measured in time, so the cursor blinks at the same pace
    // however fast the machine polls.
    const std::uint64_t phase_start = machine::ClockMs();
    machine::WakeAt(phase_start + phase_ms);
    // Input is polled at least once per phase, even with a phase of 0.
    do {
      screen::MousePoll();
      if (machine::KeyPressed() || screen::mouse.MouseButtons != 0) {
        // An odd number of drawings leaves the line visible, so one more removes it. This must
        // come before the width and write mode change, or the pixels would not match.
        if (shown) DrawUnderline(xl, xr, y);
        machine::SetLineStyle(machine::kSolidLn, 0, machine::kNormWidth);
        machine::SetColor(color);
        machine::SetWriteMode(machine::kCopyPut);
        return;
      }
    } while (machine::ClockMs() - phase_start < phase_ms);
  }
}

// Edits at the end of the text only: pos runs from 1 to cells + 1, and the text is what lies
// before it. Returns that text, or kCancelText for Esc, the ESC button or an empty field.
machine::String80 EditField(const EditFieldDef& def) {
  const std::int16_t field_x = def.x;
  const std::int16_t field_y = def.y;
  const std::uint16_t paper = def.paper;
  const std::uint16_t ink = def.ink;
  const FieldSpelling* spelling = def.spelling;
  const machine::TextEntry typing;
  CharSet keys = def.allowed;
  // The control keys are added here, so they end the waiting loop even when the caller's set lacks
  // them.
  keys.set(machine::kExtendedKey)
      .set(machine::kBackspaceKey)
      .set(machine::kEnterKey)
      .set(machine::kEscapeKey);
  // A length of 0 or less still gives one cell, and 200 gives 80.
  const int cells = std::clamp<int>(def.max_len, 1, kMaxField);
  const int char_w = machine::TextWidth(kZero);
  const int char_h = machine::TextHeight(kZero);

  // buf[1..cells]; cells behind the text count as blank.
  std::array<char, kMaxField + 1> buf;
  buf.fill(' ');
  // The default is cut to the field but not checked against the allowed characters.
  const std::string_view start = def.default_text.substr(0, static_cast<std::size_t>(cells));
  std::copy(start.begin(), start.end(), buf.begin() + 1);
  machine::SetColor(paper);
  machine::OutTextXY(field_x, field_y, start);
  // With 5 cells, "abc" gives 4, and "abcde" gives 6, which means full.
  int pos = static_cast<int>(start.size()) + 1;  // the cell the next character goes to

  char key = 0;
  std::string_view spelled;  // what is left of a spelled character
  for (;;) {
    // A full field keeps its cursor on the last cell.
    const int cur = std::min(pos, cells);
    // With field_x 100 and characters 8 wide, cell 4 starts at 100 + 3 * 8 = 124.
    const auto cursor_x = Wrap16(field_x + (cur - 1) * char_w);
    if (buf[static_cast<std::size_t>(cur)] == ' ') {
      machine::SetColor(ink);
      machine::OutTextXY(cursor_x, field_y, kFullBlock);  // erases the cell
    }
    // While letters of a spelling remain, the wait is skipped and each pass of the outer loop
    // takes one of them.
    while (spelled.empty()) {
      // Cleared so that the key of an earlier pass cannot count again.
      key = 0;
      BlinkCursor(Wrap16(cursor_x - 1), Wrap16(cursor_x + char_w - 1), Wrap16(field_y + char_h - 1),
                  kCursorBlinkPhaseMs);
      if (screen::mouse.MouseButtons != 0) {
        const int mx = screen::mouse.MouseX;
        const int my = screen::mouse.MouseY;
        // Both bounds are exclusive: with field_y 100 the rows 99 to 111 count.
        const bool on_line = field_y - 2 < my && my < field_y + 12;
        if (on_line && def.esc_button.left < mx && mx < def.esc_button.right) {
          return machine::String80(kCancelText);
        }
        // A click on OK goes the way of the Enter key. If a key is waiting too, it replaces the
        // click below.
        key = (on_line && def.ok_button.left < mx && mx < def.ok_button.right) ? '\r'
                                                                               : kClickElsewhere;
      }
      if (machine::KeyPressed()) {
        key = machine::ReadKey();
        if (!Contains(keys, key) && spelling != nullptr) {
          // With 10 cells and pos 10 one cell is free, so a two-letter spelling is refused.
          const std::string_view as = spelling->as[static_cast<unsigned char>(key)];
          // A spelling goes in whole or not at all, never cut after its first
          // letter.
          if (!as.empty() && static_cast<int>(as.size()) <= cells - pos + 1) {
            // The key itself is not in the set, so the break below is not taken; the loop ends
            // because spelled is no longer empty.
            spelled = as;
          } else {
            PlayRefusalSignal();
            // Lack of room only sounds the signal; the status line is for characters that have no
            // spelling at all.
            if (as.empty()) ShowRefusal(spelling->refusal_line);
          }
        }
      }
      if (Contains(keys, key)) break;
    }
    if (!spelled.empty()) {
      key = spelled.front();
      spelled.remove_prefix(1);
    }

    if (key == machine::kEscapeKey || key == machine::kEnterKey) break;
    // Left unread, the second code would come back as a typed character.
    if (key == machine::kExtendedKey) {
      machine::ReadKey();  // the scan code of an extended key
    } else if (key == machine::kBackspaceKey) {
      // In a full field of 5 cells pos goes from 6 to 5, which clears the last cell; at the start
      // it stays at 1.
      pos = std::max(1, pos - 1);
      buf[static_cast<std::size_t>(pos)] = ' ';  // the next pass erases its cell
    } else if (pos <= cells) {
      machine::SetColor(paper);
      machine::OutTextXY(cursor_x, field_y, std::string_view(&key, 1));
      buf[static_cast<std::size_t>(pos)] = key;
      ++pos;
    } else {
      // A full field replaces its last character and pos stays at cells + 1. The block wipes the
      // old character first, as text alone would be drawn over it.
      buf[static_cast<std::size_t>(cells)] = key;
      machine::SetColor(ink);
      machine::OutTextXY(cursor_x, field_y, kFullBlock);
      machine::SetColor(paper);
      machine::OutTextXY(cursor_x, field_y, std::string_view(&key, 1));
    }
  }
  // Enter on an empty field cancels like Esc.
  if (key == machine::kEscapeKey || pos == 1) return machine::String80(kCancelText);
  // The length comes from pos, not from the blanks, so typed spaces at the end are kept.
  return machine::String80(std::string_view(buf.data() + 1, static_cast<std::size_t>(pos - 1)));
}

machine::String80 InputBox(const InputBoxDef& def) {
  const std::int16_t x = def.x;
  const std::int16_t y = def.y;
  const std::uint16_t ink = def.ink;
  const std::uint16_t paper = def.paper;
  screen::MouseHide();
  machine::TextSettingsType text_settings;
  machine::LineSettingsType line_settings;
  machine::FillSettingsType fill_settings;
  machine::GetTextSettings(text_settings);
  machine::GetLineSettings(line_settings);
  machine::GetFillSettings(fill_settings);
  const std::uint16_t color = machine::GetColor();
  // Both ways out, shortage and normal end, use this, so the caller finds its settings unchanged.
  const auto restore_settings = [&] {
    machine::SetFillStyle(fill_settings.pattern, fill_settings.color);
    machine::SetTextStyle(text_settings.font, text_settings.direction, text_settings.char_size);
    machine::SetLineStyle(line_settings.line_style, line_settings.pattern, line_settings.thickness);
    machine::SetColor(color);
  };
  // The font must be set before the sizes below are measured, since they depend on it.
  machine::SetTextStyle(machine::kDefaultFont, machine::kHorizDir, 1);
  machine::SetLineStyle(machine::kSolidLn, 0, machine::kNormWidth);

  const std::string_view prompt =
      def.prompt.substr(0, std::min<std::size_t>(def.prompt.size(), kMaxField));
  const int cells = std::clamp<int>(def.max_len, 1, kMaxField);
  const int line_h = machine::TextHeight(kZero) + 1;
  const int prompt_w = machine::TextWidth(prompt);
  const int field_w = machine::TextWidth(kZero) * cells;
  const int box_w = std::max(prompt_w, field_w) + 16 + 2 * kInputMarginX;
  const int box_h = 4 * line_h + 2 * kInputMarginY;
  const int x2 = x + box_w;
  const int y2 = y + box_h;
  // Centred, with an odd remainder rounded up: 121 spare pixels put the prompt 61 from the left
  // edge.
  const int prompt_x = x + (box_w - prompt_w + 1) / 2;
  const int prompt_y = y + line_h / 2 + kInputMarginY;
  const int field_x = x + (box_w - field_w + 1) / 2;
  const int field_y = prompt_y + 2 * line_h;

  // Without memory for the save-under the box is not drawn at all: the
  // shortage is reported the way every window reports it, and the input
  // counts as cancelled.
  const std::uint16_t size = machine::ImageSize(x, y, Wrap16(x2), Wrap16(y2));
  void* saved = nullptr;
  // A size of 0 counts as a shortage too, and the block must be smaller than what is available,
  // not equal to it.
  if (size != 0 && size < machine::MaxAvail()) saved = machine::GetMem(size);
  if (saved == nullptr) {
    PlayShortageSignal();
    machine::SetColor(ink);
    machine::OutTextXY(100, 100, kMemoryShortText);
    restore_settings();
    screen::MouseShow();
    return machine::String80(kCancelText);
  }
  // The pointer has been hidden since the start, so it does not get into the saved picture.
  machine::GetImage(x, y, Wrap16(x2), Wrap16(y2), saved);

  machine::SetFillStyle(machine::kSolidFill, paper);
  machine::Bar(x, y, Wrap16(x2), Wrap16(y2));
  machine::SetColor(ink);
  machine::Rectangle(Wrap16(x + 2), Wrap16(y + 2), Wrap16(x2 - 2), Wrap16(y2 - 2));
  machine::Rectangle(Wrap16(x + 3), Wrap16(y + 3), Wrap16(x2 - 3), Wrap16(y2 - 3));
  machine::OutTextXY(Wrap16(prompt_x), Wrap16(prompt_y), prompt);

  // Buttons and field are paper on ink, the reverse of the box; EditField writes and erases with
  // the same pair.
  machine::SetColor(paper);
  machine::SetFillStyle(machine::kSolidFill, ink);
  // With x 100 and x2 400 the buttons span 120 to 153 and 347 to 380. EditField gets these same
  // edges, so the clickable area follows the drawn one.
  const auto esc_left = Wrap16(x + 20);
  const auto esc_right = Wrap16(x + 53);
  const auto ok_left = Wrap16(x2 - 53);
  const auto ok_right = Wrap16(x2 - 20);
  machine::Bar(esc_left, Wrap16(field_y - 3), esc_right, Wrap16(field_y + line_h));
  machine::OutTextXY(Wrap16(esc_left + 5), Wrap16(field_y), "ESC");
  machine::Bar(ok_left, Wrap16(field_y - 3), ok_right, Wrap16(field_y + line_h));
  machine::OutTextXY(Wrap16(ok_left + 9), Wrap16(field_y), "OK");
  // The pointer starts inside the OK button, so a click without moving confirms the default.
  screen::MouseSetPos(numbers::WrapU16(ok_right - 5), numbers::WrapU16(field_y + 4));

  machine::Bar(Wrap16(field_x - 2), Wrap16(field_y - 3), Wrap16(field_x + field_w),
               Wrap16(field_y + line_h));
  machine::Rectangle(Wrap16(field_x - 3), Wrap16(field_y - 3), Wrap16(field_x + field_w + 1),
                     Wrap16(field_y + line_h));
  screen::MouseShow();

  // The clamped cell count is passed on, so the field drawn above and the one edited have the same
  // width.
  const machine::String80 result = EditField({.x = Wrap16(field_x),
                                              .y = Wrap16(field_y),
                                              .paper = paper,
                                              .ink = ink,
                                              .max_len = Wrap16(cells),
                                              .esc_button = {esc_left, esc_right},
                                              .ok_button = {ok_left, ok_right},
                                              .allowed = def.allowed,
                                              .default_text = def.default_text,
                                              .spelling = def.spelling});

  // Hidden again before the picture goes back, and the block is freed only afterwards, with the
  // size it was taken with.
  screen::MouseHide();
  machine::PutImage(x, y, saved, machine::kCopyPut);
  machine::FreeMem(saved, size);
  restore_settings();
  screen::MouseShow();
  return result;
}

}  // namespace toolkit
