// The state tests/config/data/known_state.cfg holds, and the helpers that
// compare records; shared by the codec's tests and the dialogs'.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "config/config_codec.h"

namespace config_test {

using Bytes = std::vector<std::uint8_t>;

// Outside the two extreme cases the value is (level + 1) * 1000003 * (i + 2), negated for odd i:
// level 1 with i = -1 gives -2000006. Adding 2 keeps the factor at 1 or more, so no element is
// zero, and the largest product, 528001584 at level 3 with i = 130, fits 32 bits. Parity is
// compared with 0 because -1 % 2 is -1.
inline std::int32_t KnownElement(int level, int i) {
  if (level == 0 && i == -1) return std::numeric_limits<std::int32_t>::max();
  if (level == 3 && i == 131) return std::numeric_limits<std::int32_t>::min();
  const std::int32_t v = (level + 1) * 1000003 * (i + 2);
  return (i % 2 != 0) ? -v : v;
}

// The state that known_state.cfg holds (written by make_known_state.py from
// the layout alone).
inline config::ConfigRecord KnownState() {
  config::ConfigRecord r;
  r.StepsPerImage = 15;
  r.ChainLength = 64;
  r.DiffusionCoupling1 = 0.02f;
  r.WaveCoupling1 = 0.06f;
  r.DiffusionCoupling2 = 0.02f / 3.0f;
  r.WaveCoupling2 = 0.03f;
  r.MaterialDeviation = 3;
  r.MaterialBoundary = 40;
  r.CalcMode = 2;
  r.RightBoundaryKind = 7;
  r.LeftBoundaryKind = 2;
  r.BoundaryPeriod = 750;
  r.LeftPhase = -3;
  r.RightPhase = 123;
  r.DisplayStyle = 2;
  r.AltImageMode = true;
  r.MonoDisplay = false;
  r.LeftPulseCounter = 150;
  r.RightPulseCounter = -7;
  r.StartInExperimentMode = true;
  r.StartInNonstopMode = false;
  for (int level = 0; level < 4; ++level) {
    // The index starts at -1, so i must stay signed; each level gets 133 elements.
    for (int i = -1; i <= 131; ++i)
      r.Levels[static_cast<std::size_t>(level)][i] = KnownElement(level, i);
  }
  r.FormulaText = "2*y - ya + k* (dr-dl)";
  return r;
}

// Binary mode keeps line-end bytes unconverted. A file that cannot be opened yields an empty
// vector and no error, so it shows up only when the bytes are used.
inline Bytes ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline Bytes KnownFile() {
  return ReadWholeFile(KAVENT_SOURCE_DIR "/tests/config/data/known_state.cfg");
}

// EXPECT rather than ASSERT lets one run report every differing field. A field added to the record
// needs a line here, or a difference in it passes unnoticed.
inline void ExpectSameRecord(const config::ConfigRecord& a, const config::ConfigRecord& b) {
  EXPECT_EQ(a.StepsPerImage, b.StepsPerImage);
  EXPECT_EQ(a.ChainLength, b.ChainLength);
  // Comparing the bits tells 0.0 from -0.0 and lets equal NaNs match, which == on floats would
  // not.
  EXPECT_EQ(std::bit_cast<std::uint32_t>(a.DiffusionCoupling1),
            std::bit_cast<std::uint32_t>(b.DiffusionCoupling1));
  EXPECT_EQ(std::bit_cast<std::uint32_t>(a.WaveCoupling1),
            std::bit_cast<std::uint32_t>(b.WaveCoupling1));
  EXPECT_EQ(std::bit_cast<std::uint32_t>(a.DiffusionCoupling2),
            std::bit_cast<std::uint32_t>(b.DiffusionCoupling2));
  EXPECT_EQ(std::bit_cast<std::uint32_t>(a.WaveCoupling2),
            std::bit_cast<std::uint32_t>(b.WaveCoupling2));
  EXPECT_EQ(a.MaterialDeviation, b.MaterialDeviation);
  EXPECT_EQ(a.MaterialBoundary, b.MaterialBoundary);
  EXPECT_EQ(a.CalcMode, b.CalcMode);
  EXPECT_EQ(a.RightBoundaryKind, b.RightBoundaryKind);
  EXPECT_EQ(a.LeftBoundaryKind, b.LeftBoundaryKind);
  EXPECT_EQ(a.BoundaryPeriod, b.BoundaryPeriod);
  EXPECT_EQ(a.LeftPhase, b.LeftPhase);
  EXPECT_EQ(a.RightPhase, b.RightPhase);
  EXPECT_EQ(a.DisplayStyle, b.DisplayStyle);
  EXPECT_EQ(a.AltImageMode, b.AltImageMode);
  EXPECT_EQ(a.MonoDisplay, b.MonoDisplay);
  EXPECT_EQ(a.LeftPulseCounter, b.LeftPulseCounter);
  EXPECT_EQ(a.RightPulseCounter, b.RightPulseCounter);
  EXPECT_EQ(a.StartInExperimentMode, b.StartInExperimentMode);
  EXPECT_EQ(a.StartInNonstopMode, b.StartInNonstopMode);
  for (std::size_t level = 0; level < 4; ++level) {
    EXPECT_EQ(a.Levels[level].values, b.Levels[level].values) << "level " << level;
  }
  EXPECT_EQ(a.FormulaText.view(), b.FormulaText.view());
}

// Reads size bytes, lowest first: 34 12 gives 0x1234. offset + size must stay within the array and
// size within 4, or high bytes are lost. Nothing is sign-extended: -3 stored in two bytes reads as
// 65533.
inline std::uint32_t Le(const std::array<std::uint8_t, config::kConfigFileSize>& b,
                        std::size_t offset, std::size_t size) {
  std::uint32_t v = 0;
  for (std::size_t i = size; i-- > 0;) v = (v << 8) | b[offset + i];
  return v;
}

}  // namespace config_test
