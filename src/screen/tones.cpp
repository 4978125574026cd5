/*
 * Plays short tone sequences, silencing the speaker before and after; PlayTones blocks through
 * each delay, while ClickWithoutWaiting hands its tone to SoundFor.
 */
#include "screen/tones.h"

#include "machine/dos/keyboard.h"

namespace screen {

namespace {

constexpr Tone kClick = {220, 4};

}  // namespace

void PlayTones(std::initializer_list<Tone> tones) {
  machine::NoSound();
  for (const Tone& tone : tones) {
    machine::Sound(tone.hz);
    machine::Delay(tone.ms);
  }
  machine::NoSound();
}

void Click() { PlayTones({kClick}); }

void ClickWithoutWaiting() { machine::SoundFor(kClick.hz, kClick.ms); }

}  // namespace screen
