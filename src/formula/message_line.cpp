#include "formula/message_line.h"

#include <cstddef>

#include "machine/dos/keyboard.h"
#include "machine/dos/text.h"

namespace formula {

namespace {

constexpr auto kContinueHint = machine::Cp437("Jeder Tastendruck -> Weiter");
constexpr std::uint16_t kMessageToneHz = 1000;
constexpr std::uint16_t kMessageToneMs = 500;

}  // namespace

void NullOnAllocFailure() {
  // machine::GetMem already answers a request it cannot meet with null, for
  // every caller; nothing needs installing. Kept as the one place that says
  // the program relies on it.
}

void TextScreenInit() {
  // The 8 x 8 font gives 43 (EGA) or 50 (VGA) text lines; the message line
  // is line 43 in both.
  MessageLine = machine::TextScreenRows() >= 43 ? 43 : 25;
  machine::Window(1, 1, 80, MessageLine);
}

void WriteAt(std::string_view cp437_text, int column, int line) {
  machine::GotoXY(column, line);
  machine::WriteText(cp437_text);
}

void ShowMessageAndWait(std::string_view cp437_message) {
  machine::Sound(kMessageToneHz);
  machine::Delay(kMessageToneMs);
  machine::NoSound();
  // Built in place: the parser calls this in the middle of an evaluation,
  // which allocates nothing.
  char text[machine::String255::capacity()];
  std::size_t n = 0;
  const auto append = [&](std::string_view part) {
    for (const char c : part) {
      if (n < sizeof text) text[n++] = c;
    }
  };
  append(cp437_message);
  append("  ");
  append(kContinueHint.view());
  WriteAt({text, n}, 1, MessageLine);
  machine::GotoXY(static_cast<int>(cp437_message.size()) + 30, MessageLine);
  machine::ReadKey();
}

void ResetMessageLineState() { MessageLine = 25; }

}  // namespace formula
