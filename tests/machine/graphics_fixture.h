// A graphics kernel in a fresh mode, with helpers that read the framebuffer
// in absolute screen pixels.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "machine/graphics/graphics.h"

namespace gfx_test {

// The default mode on whatever machine is installed, as the start-up sets it.
inline void OpenGraphics() {
  machine::RegisterBGIdriver(machine::kVgaDriver);
  machine::RegisterBGIdriver(machine::kHercMonoDriver);
  std::int16_t driver = machine::kDetect, mode = 0;
  machine::InitGraph(driver, mode, "");
  ASSERT_EQ(machine::GraphResult(), machine::grOk);
}

using Point = std::pair<int, int>;  // absolute x, y

class GraphicsTest : public ::testing::Test {
 protected:
  void SetUp() override { Start(machine::GraphicsHardware::kVga); }

  // Everything registered, the hardware detected, the mode set.
  static void Start(machine::GraphicsHardware hardware) {
    machine::ResetGraphicsState();
    machine::SetDetectedHardware(hardware);
    machine::RegisterBGIdriver(machine::kVgaDriver);
    machine::RegisterBGIdriver(machine::kHercMonoDriver);
    for (std::uint16_t font = 1; font <= 3; ++font) machine::RegisterBGIfont(font);
    std::int16_t driver = machine::kDetect, mode = 0;
    machine::InitGraph(driver, mode, "");
    ASSERT_EQ(machine::GraphResult(), machine::grOk);
  }

  static int W() { return machine::FrameWidth(); }
  static int H() { return machine::FrameHeight(); }
  static std::uint8_t Px(int x, int y) {
    return machine::FramePixels()[static_cast<std::size_t>(y) * static_cast<std::size_t>(W()) +
                                  static_cast<std::size_t>(x)];
  }
  static std::vector<std::uint8_t> Snapshot() {
    return {machine::FramePixels(), machine::FramePixels() + static_cast<std::size_t>(W() * H())};
  }
  // The pixels that are not 0.
  static std::set<Point> Lit() {
    std::set<Point> lit;
    for (int y = 0; y < H(); ++y) {
      for (int x = 0; x < W(); ++x) {
        if (Px(x, y) != 0) lit.insert({x, y});
      }
    }
    return lit;
  }
  // A deterministic pattern of all sixteen colours over the whole screen
  // (put as images of 100 rows, each under the 64 KB limit).
  static void Noise() {
    std::uint32_t s = 12345;
    const int rows = 100;
    std::vector<std::uint8_t> tile(4 + static_cast<std::size_t>(W() * rows));
    tile[0] = static_cast<std::uint8_t>(W() & 0xFF);
    tile[1] = static_cast<std::uint8_t>(W() >> 8);
    tile[2] = rows;
    tile[3] = 0;
    for (int top = 0; top < H(); top += rows) {
      for (std::size_t i = 4; i < tile.size(); ++i) {
        s = s * 1103515245u + 12345u;
        tile[i] = static_cast<std::uint8_t>((s >> 16) & machine::GetMaxColor());
      }
      machine::PutImage(0, static_cast<std::int16_t>(top), tile.data(), machine::kCopyPut);
    }
  }
};

}  // namespace gfx_test
