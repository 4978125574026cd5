#include "backends/sdl/tone.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace machine::sdl {
namespace {

constexpr int kRate = 44100;
constexpr std::int16_t kAmplitude = 3000;

std::vector<std::int16_t> Render(ToneTimeline& tone, std::size_t count, std::uint64_t now_us) {
  std::vector<std::int16_t> out(count, 12345);
  tone.Render(out.data(), count, now_us);
  return out;
}

// Indices where the output switches between silence and sound. A single
// zero between two non-zero samples is a sample centred on an edge of the
// wave, not silence.
std::vector<std::size_t> Edges(const std::vector<std::int16_t>& out) {
  const auto sounding = [&](std::size_t i) {
    return out[i] != 0 || (i > 0 && i + 1 < out.size() && out[i - 1] != 0 && out[i + 1] != 0);
  };
  std::vector<std::size_t> edges;
  for (std::size_t i = 1; i < out.size(); ++i) {
    if (sounding(i) != sounding(i - 1)) edges.push_back(i);
  }
  return edges;
}

TEST(Tone, IsSilentUntilATonePlaysAndForZeroAndUnplayableFrequencies) {
  ToneTimeline tone(kRate, kAmplitude);
  for (const std::int16_t s : Render(tone, 512, 100000)) ASSERT_EQ(s, 0);
  tone.Set(110000, 30000);  // above half the sample rate
  for (const std::int16_t s : Render(tone, 512, 130000)) ASSERT_EQ(s, 0);
  tone.Set(130000, 0);
  for (const std::int16_t s : Render(tone, 512, 150000)) ASSERT_EQ(s, 0);
}

TEST(Tone, IsASquareWaveAveragedOverEachSample) {
  ToneTimeline tone(kRate, kAmplitude);
  tone.Set(0, kRate / 4);  // four samples per period
  std::vector<std::int16_t> out = Render(tone, 8, 1000);
  EXPECT_EQ(out, (std::vector<std::int16_t>{3000, 3000, -3000, -3000, 3000, 3000, -3000, -3000}));

  ToneTimeline third(kRate, kAmplitude);
  third.Set(0, kRate / 3);  // the middle sample straddles the edge
  out = Render(third, 6, 1000);
  EXPECT_EQ(out, (std::vector<std::int16_t>{3000, 0, -3000, 3000, 0, -3000}));
}

TEST(Tone, SwitchesSignTwicePerPeriodAndAveragesToNothing) {
  ToneTimeline tone(kRate, kAmplitude);
  tone.Set(0, 441);  // 100 samples per period
  const std::vector<std::int16_t> out = Render(tone, 4400, 1000);
  int sign_changes = 0;
  long sum = 0;
  for (std::size_t i = 0; i < out.size(); ++i) {
    sum += out[i];
    if (i > 0 && (out[i] > 0) != (out[i - 1] > 0)) ++sign_changes;
  }
  EXPECT_EQ(sign_changes, 87);  // 44 periods, starting high
  EXPECT_LE(std::labs(sum), 2 * kAmplitude);
}

TEST(Tone, AClickShorterThanABufferIsPlayedForItsFullLength) {
  // 4 ms at 220 Hz, begun and ended between two calls of the audio thread.
  ToneTimeline tone(kRate, kAmplitude);
  tone.Set(10000, 220);
  tone.Set(14000, 0);
  const std::vector<std::int16_t> out = Render(tone, 512, 40000);
  const std::vector<std::size_t> edges = Edges(out);
  ASSERT_EQ(edges.size(), 1u);
  EXPECT_NE(out[0], 0);
  EXPECT_NEAR(static_cast<double>(edges[0]), 4.0 * kRate / 1000, 1.0);
}

TEST(Tone, ChangesKeepTheirSpacing) {
  ToneTimeline tone(kRate, kAmplitude);
  tone.Set(0, 1000);
  tone.Set(5000, 0);
  tone.Set(10000, 2000);
  tone.Set(15000, 0);
  const std::vector<std::int16_t> out = Render(tone, 1024, 50000);
  const std::vector<std::size_t> edges = Edges(out);
  ASSERT_EQ(edges.size(), 3u);
  EXPECT_NEAR(static_cast<double>(edges[0]), 5.0 * kRate / 1000, 1.0);
  EXPECT_NEAR(static_cast<double>(edges[1]), 10.0 * kRate / 1000, 1.0);
  EXPECT_NEAR(static_cast<double>(edges[2]), 15.0 * kRate / 1000, 1.0);
}

TEST(Tone, PlaysChangesAtTheirTimesOneBufferBehindTheClock) {
  ToneTimeline tone(kRate, kAmplitude);
  const std::size_t block = 512;
  const std::uint64_t block_us = block * 1000000 / kRate;
  Render(tone, block, 100000);  // nothing playing: follows the clock
  tone.Set(105000, 1000);
  // This call renders the block's worth of time up to 100000 + block_us.
  const std::vector<std::int16_t> out = Render(tone, block, 100000 + block_us);
  const std::vector<std::size_t> edges = Edges(out);
  ASSERT_EQ(edges.size(), 1u);
  EXPECT_NEAR(static_cast<double>(edges[0]), 5.0 * kRate / 1000, 1.0);
}

// A timed tone's end is set in advance; a change that comes before it
// replaces it, so the new tone starts on time and is not cut.
TEST(Tone, AChangeBeforeAScheduledEndReplacesTheEnd) {
  ToneTimeline tone(kRate, kAmplitude);
  tone.Set(0, 1000);
  tone.Set(4000, 0);    // the end of a 4 ms tone
  tone.Set(2000, 500);  // a new tone 2 ms in
  tone.Set(6000, 0);    // and its end
  const std::vector<std::int16_t> out = Render(tone, 1024, 30000);
  const std::vector<std::size_t> edges = Edges(out);
  ASSERT_EQ(edges.size(), 1u);
  EXPECT_NEAR(static_cast<double>(edges[0]), 6.0 * kRate / 1000, 1.0);
}

TEST(Tone, DropsClicksTheAudioIsFarTooLateFor) {
  ToneTimeline tone(kRate, kAmplitude);
  tone.Set(0, 1000);
  tone.Set(2000, 0);
  tone.Set(3000, 500);  // still sounding now
  const std::vector<std::int16_t> out = Render(tone, 512, 2000000);
  EXPECT_TRUE(Edges(out).empty());
  EXPECT_NE(out[0], 0);
}

// The device pauses in silence: Silent says when nothing is left to play.
// After a long pause a click set by the program (a tone for 4 ms, ended by
// the timeline itself) is still played whole, from its start.
TEST(Tone, SilentWhenPlayedOutAndAClickAfterAPausePlaysWhole) {
  ToneTimeline tone(kRate, kAmplitude);
  EXPECT_TRUE(tone.Silent());
  tone.Set(10000, 1000);
  EXPECT_FALSE(tone.Silent());
  tone.Set(14000, 0);
  EXPECT_FALSE(tone.Silent()) << "the click is still to be played";
  Render(tone, 512, 20000);
  EXPECT_TRUE(tone.Silent());

  // Paused for five seconds; the click is set just before the device resumes,
  // and the first callback comes a little late.
  tone.Set(5000000, 1000);
  tone.Set(5004000, 0);
  tone.Resume();
  const std::vector<std::int16_t> out = Render(tone, 512, 5030000);
  const std::vector<std::size_t> edges = Edges(out);
  ASSERT_EQ(edges.size(), 1u);
  EXPECT_EQ(out[0], kAmplitude);  // from the top of its wave, at once
  EXPECT_NEAR(static_cast<double>(edges[0]), 4e-3 * kRate, 2.0);
  EXPECT_TRUE(tone.Silent());
}

}  // namespace
}  // namespace machine::sdl
