/*
 * Passes tones, pauses and clock readings to the installed backend; Delay first syncs, so drawing
 * shows before the pause.
 */
#include "platform/backend.h"
#include "platform/keyboard.h"

namespace platform {

void Sound(std::uint16_t hz) { CurrentBackend().sound(hz); }

void NoSound() { CurrentBackend().sound(0); }

void Delay(std::uint16_t ms) {
  SyncPoint();
  CurrentBackend().delay(ms);
}

std::uint64_t ClockMs() { return CurrentBackend().clock_us() / 1000; }

}  // namespace platform
