#include "screen/tones.h"

#include "machine/dos/keyboard.h"

namespace screen {

namespace {

constexpr Tone kClick = {220, 4};

}  // namespace

void PlayTones(std::initializer_list<Tone> tones) {
  platform::NoSound();
  for (const Tone& tone : tones) {
    platform::Sound(tone.hz);
    platform::Delay(tone.ms);
  }
  platform::NoSound();
}

void Click() { PlayTones({kClick}); }

void ClickWithoutWaiting() { platform::SoundFor(kClick.hz, kClick.ms); }

}  // namespace screen
