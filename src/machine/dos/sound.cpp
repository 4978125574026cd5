#include "machine/backend.h"
#include "machine/dos/keyboard.h"

namespace machine {

void Sound(std::uint16_t hz) { CurrentBackend().sound(hz); }

void NoSound() { CurrentBackend().sound(0); }

void SoundFor(std::uint16_t hz, std::uint16_t ms) { CurrentBackend().sound_for(hz, ms); }

void Delay(std::uint16_t ms) {
  // Showing the frame may wait for the display; that time counts towards the
  // delay, or short clicks and the title's animation would run long.
  const std::uint64_t start_us = CurrentBackend().clock_us();
  SyncPoint(/*may_wait=*/false);
  const std::uint64_t spent_us = CurrentBackend().clock_us() - start_us;
  const std::uint64_t wanted_us = static_cast<std::uint64_t>(ms) * 1000;
  if (spent_us < wanted_us) {
    CurrentBackend().delay(static_cast<std::uint32_t>((wanted_us - spent_us + 999) / 1000));
  }
}

std::uint64_t ClockMs() {
  NoteClockRead();
  return CurrentBackend().clock_us() / 1000;
}

}  // namespace machine
