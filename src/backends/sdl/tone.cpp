#include "backends/sdl/tone.h"

#include <cmath>

#include "numbers/numbers.h"

namespace machine::sdl {

namespace {

// A change older than this when its turn comes is dropped rather than
// played: the audio has fallen too far behind the program.
constexpr double kMaxLagUs = 250000;
// More changes than this waiting means nobody plays them (no device).
constexpr std::size_t kMaxChanges = 4096;

// Time the square wave of period 1 spends high in [0, x): it is high on
// [k, k + 1/2) for every whole k.
double HighTime(double x) {
  const double whole = std::floor(x);
  return whole * 0.5 + std::fmin(x - whole, 0.5);
}

}  // namespace

ToneTimeline::ToneTimeline(int sample_rate, std::int16_t amplitude)
    : sample_rate_(sample_rate), amplitude_(amplitude) {}

void ToneTimeline::Set(std::uint64_t time_us, std::uint16_t hz) {
  const std::lock_guard lock(mutex_);
  while (!changes_.empty() && changes_.back().time_us > time_us) changes_.pop_back();
  if (changes_.size() >= kMaxChanges) changes_.pop_front();
  changes_.push_back({time_us, hz});
}

bool ToneTimeline::Silent() {
  const std::lock_guard lock(mutex_);
  return changes_.empty() && hz_ == 0;
}

void ToneTimeline::Resume() {
  const std::lock_guard lock(mutex_);
  started_ = false;
}

void ToneTimeline::Apply(std::uint16_t hz) {
  // A tone that starts from silence starts at the top of its wave, as the
  // speaker's timer does.
  if (hz_ == 0 && hz != 0) phase_ = 0;
  hz_ = hz;
}

void ToneTimeline::Render(std::int16_t* out, std::size_t count, std::uint64_t now_us) {
  const std::lock_guard lock(mutex_);
  const double sample_us = 1e6 / sample_rate_;
  const double block_us = static_cast<double>(count) * sample_us;
  const double now = static_cast<double>(now_us);
  if (changes_.empty()) {
    // Nothing scheduled: follow the clock, one block behind it.
    cursor_us_ = now - block_us;
  } else if (!started_ || static_cast<double>(changes_.front().time_us) < cursor_us_) {
    // A change that came after its time was rendered is played late, but
    // for its full length: a click must not vanish.
    cursor_us_ = static_cast<double>(changes_.front().time_us);
  }
  started_ = true;
  if (cursor_us_ < now - kMaxLagUs) {
    cursor_us_ = now - block_us;
    while (!changes_.empty() && static_cast<double>(changes_.front().time_us) <= cursor_us_) {
      Apply(changes_.front().hz);
      changes_.pop_front();
    }
  }

  for (std::size_t i = 0; i < count; ++i) {
    while (!changes_.empty() && static_cast<double>(changes_.front().time_us) <= cursor_us_) {
      Apply(changes_.front().hz);
      changes_.pop_front();
    }
    cursor_us_ += sample_us;
    // Cycles per sample; at or above half the sample rate the wave cannot be
    // played and is left out.
    const double step = static_cast<double>(hz_) / sample_rate_;
    if (hz_ == 0 || step >= 0.5) {
      out[i] = 0;
      continue;
    }
    // The wave averaged over the sample's interval (a box filter), which
    // keeps high tones from turning into jittery pulse trains.
    const double high = (HighTime(phase_ + step) - HighTime(phase_)) / step;
    out[i] = numbers::Round16((2 * high - 1) * amplitude_);
    phase_ += step;
    phase_ -= std::floor(phase_);
  }
}

}  // namespace machine::sdl
