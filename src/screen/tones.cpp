/*
 * Plays tones in order, blocking for each; an empty list just silences the speaker.
 */
#include "screen/tones.h"

#include "machine/dos/keyboard.h"

namespace screen {

void PlayTones(std::initializer_list<Tone> tones) {
  platform::NoSound();
  for (const Tone& tone : tones) {
    platform::Sound(tone.hz);
    platform::Delay(tone.ms);
  }
  platform::NoSound();
}

}  // namespace screen
