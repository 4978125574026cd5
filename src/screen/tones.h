// The program's signals: a few tones one after the other from a silent
// speaker, each waited for, and silence after the last.
#pragma once

#include <cstdint>
#include <initializer_list>

namespace screen {

struct Tone {
  std::uint16_t hz;
  std::uint16_t ms;
};

// Waits through the tones (Delay shows the screen meanwhile).
void PlayTones(std::initializer_list<Tone> tones);
// A click of 220 Hz for 4 ms, waited for (the start-up's).
void Click();
// The same click without the wait: it ends by itself, so that a compressed
// chain colliding at every step is not slowed down by it.
void ClickWithoutWaiting();

}  // namespace screen
