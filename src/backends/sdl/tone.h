// The speaker: a square wave whose frequency the program changes at moments
// of its own clock. The program's clicks last a few milliseconds, shorter
// than one audio buffer, so each change is stamped with its time and the
// audio thread plays the changes at those times, one buffer late, instead of
// sampling the current frequency once per buffer (which would lose them).
// Free of SDL types so that it can be tested on its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>

namespace machine::sdl {

class ToneTimeline {
 public:
  // sample_rate in samples per second; amplitude of the wave in sample units.
  ToneTimeline(int sample_rate, std::int16_t amplitude);

  // The program's thread: from time_us on (microseconds of the program's
  // clock) the tone is hz hertz; 0 is silence. Changes set for later than
  // time_us (the end of a timed tone) are replaced by this one.
  void Set(std::uint64_t time_us, std::uint16_t hz);

  // The audio thread: the next count samples, asked for at now_us.
  void Render(std::int16_t* out, std::size_t count, std::uint64_t now_us);

  // True when nothing sounds and nothing is left to play: the device may
  // pause.
  bool Silent();
  // The device resumes after a pause: the next Render starts at the first
  // change still to play, which is played for its full length.
  void Resume();

 private:
  struct Change {
    std::uint64_t time_us;
    std::uint16_t hz;
  };

  void Apply(std::uint16_t hz);

  const int sample_rate_;
  const std::int16_t amplitude_;
  std::mutex mutex_;
  std::deque<Change> changes_;
  // The program time of the next sample to render.
  double cursor_us_ = 0;
  bool started_ = false;
  std::uint16_t hz_ = 0;
  double phase_ = 0;  // 0..1 within the period; high in the first half
};

}  // namespace machine::sdl
