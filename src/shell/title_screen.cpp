#include "shell/title_screen.h"

#include <array>

#include "platform/dos.h"
#include "platform/graphics.h"
#include "platform/keyboard.h"
#include "platform/numbers.h"
#include "screen/colours.h"
#include "screen/graphics_startup.h"
#include "screen/pointer.h"

namespace shell {

namespace {

using platform::Bar3D;
using platform::FloodFill;
using platform::OutTextXY;
using platform::SetColor;
using platform::SetFillStyle;
using platform::SetTextStyle;
using platform::SetViewPort;

constexpr auto kNameLine = platform::Cp437("KAVENT 1 L");
constexpr auto kSubtitleLine = platform::Cp437("Longitudinalwellen");
constexpr auto kVersionLine = platform::Cp437("Version 1.0");

constexpr std::int16_t kSparkleSquares = 4;
constexpr std::int16_t kLastCycle = 15;  // the animation ends when TitleCycles exceeds it
constexpr std::uint16_t kGrowDelayMs = 10;
constexpr std::uint16_t kShrinkDelayMs = 50;

// Square i (1..4) of the sparkle at (x, y), in XOR: drawing it again removes it.
void SparkleSquare(const platform::PointType& at, std::int16_t i) {
  SetColor(platform::GetMaxColor() >= 15 ? static_cast<std::uint16_t>(i + 9) : 1);
  platform::Rectangle(static_cast<std::int16_t>(at.x - i), static_cast<std::int16_t>(at.y - i),
                      static_cast<std::int16_t>(at.x + i), static_cast<std::int16_t>(at.y + i));
}

platform::PointType RandomPoint(std::int16_t width, std::int16_t height) {
  platform::PointType p;
  p.x = static_cast<std::int16_t>(platform::Random(static_cast<std::uint16_t>(width)));
  p.y = static_cast<std::int16_t>(platform::Random(static_cast<std::uint16_t>(height)));
  return p;
}

}  // namespace

TitleLayout ComputeTitleLayout(std::int16_t maxx, std::int16_t maxy) {
  using platform::Decimal;
  using platform::Extended;
  using platform::Round16;
  const Extended mx = maxx;
  const Extended my = maxy;
  TitleLayout t{};
  t.A = 1;
  t.B = Round16(my / Extended(4.0f));
  t.C = static_cast<std::int16_t>(t.A + 30);
  t.D = static_cast<std::int16_t>(maxy - 30);
  t.E = 20;
  t.F = static_cast<std::int16_t>(t.C + t.E + 35);
  t.G = Round16(my / Decimal("1.3"));
  t.H = Round16(mx / Decimal("2.3"));
  t.I = static_cast<std::int16_t>(maxy - 20);
  t.J = 40;
  t.K = static_cast<std::int16_t>(t.C - 3);
  t.L = Round16(my / Decimal("2.3"));
  t.M = static_cast<std::int16_t>(t.H + t.J + 50);
  t.N = static_cast<std::int16_t>(t.G + 5);
  t.O = 30;
  t.P = static_cast<std::int16_t>(t.M + 40);
  t.Q = static_cast<std::int16_t>(maxy / 4);
  t.R = static_cast<std::int16_t>(maxx - 20);
  t.S = static_cast<std::int16_t>(maxy - 20);
  t.T = 20;
  return t;
}

void ShowTitleScreen() {
  screen::SetupColours();
  const auto mx = static_cast<std::int16_t>(screen::DisplayMaxX);
  const auto my = static_cast<std::int16_t>(screen::DisplayMaxY);
  const TitleLayout t = ComputeTitleLayout(mx, my);
  // The boxes are drawn on the whole screen in copy mode, whatever came before.
  SetViewPort(0, 0, mx, my, true);
  platform::SetWriteMode(platform::kCopyPut);

  // Name box.
  SetFillStyle(platform::kCloseDotFill, screen::ColorMap[12]);
  SetColor(screen::ColorMap[11]);
  Bar3D(t.K, t.L, t.M, t.N, static_cast<std::uint16_t>(t.O), true);

  // Author box, its top face and its side face.
  SetFillStyle(platform::kSolidFill, screen::ColorMap[1]);
  SetColor(screen::BrightColor);
  Bar3D(t.F, t.G, t.H, t.I, static_cast<std::uint16_t>(t.J), true);
  SetFillStyle(platform::kWideDotFill, screen::ColorMap[11]);
  FloodFill(static_cast<std::int16_t>(t.F + 80), static_cast<std::int16_t>(t.G - t.J + 12),
            screen::BrightColor);
  FloodFill(static_cast<std::int16_t>(t.F + 50), static_cast<std::int16_t>(t.G - 3), screen::BrightColor);
  SetFillStyle(platform::kWideDotFill, screen::ShadeColor);
  // The three rows where the name box's bottom meets the side face are
  // cleared before the side face is filled.
  SetViewPort(static_cast<std::int16_t>(t.H + 1), static_cast<std::int16_t>(t.N - 1),
              static_cast<std::int16_t>(t.H + 28), static_cast<std::int16_t>(t.N + 1), true);
  platform::ClearViewPort();
  SetViewPort(0, 0, mx, my, false);
  FloodFill(static_cast<std::int16_t>(t.H + 8), static_cast<std::int16_t>(t.G + 2), screen::BrightColor);

  SetColor(screen::TitleAuthorColor);
  SetTextStyle(platform::kDefaultFont, platform::kHorizDir, 1);
  OutTextXY(static_cast<std::int16_t>(t.F + 34), static_cast<std::int16_t>(t.G + 18),
            TitleAuthorLine);
  platform::Circle(static_cast<std::int16_t>(t.F + 37), static_cast<std::int16_t>(t.G + 23), 8);

  // Institution column, its text reading upwards.
  SetViewPort(t.A, static_cast<std::int16_t>(t.B - t.E), static_cast<std::int16_t>(t.C + t.E), t.D,
              false);
  platform::ClearViewPort();
  SetFillStyle(platform::kCloseDotFill, screen::AccentColor);
  SetColor(screen::AccentColor);
  Bar3D(0, t.E, static_cast<std::int16_t>(t.C - t.A), static_cast<std::int16_t>(t.D - t.B + t.E),
        static_cast<std::uint16_t>(t.E), true);
  SetFillStyle(platform::kSolidFill, screen::ShadeColor);
  FloodFill(static_cast<std::int16_t>(t.C - t.A + 5), static_cast<std::int16_t>(t.E + 5),
            screen::AccentColor);
  SetColor(screen::BrightColor);
  SetTextStyle(platform::kDefaultFont, platform::kVertDir, 2);
  const std::int16_t column_x = platform::GetMaxX() >= 700 ? 30 : 23;
  OutTextXY(column_x, static_cast<std::int16_t>(t.E + 10), TitleInstitutionLine);

  // Right box.
  SetViewPort(0, 0, mx, my, false);
  SetFillStyle(platform::kWideDotFill, screen::MarkerColor);
  SetColor(screen::AccentColor);
  Bar3D(t.P, t.Q, t.R, t.S, static_cast<std::uint16_t>(t.T), true);

  // The name inside the name box.
  SetViewPort(t.K, t.L, t.M, t.N, true);
  SetColor(screen::ColorMap[10]);
  SetTextStyle(platform::kDefaultFont, platform::kHorizDir, 3);
  OutTextXY(45, 15, kNameLine);
  SetTextStyle(platform::kDefaultFont, platform::kHorizDir, 2);
  OutTextXY(45, 55, kSubtitleLine);
  SetTextStyle(platform::kDefaultFont, platform::kHorizDir, 1);
  OutTextXY(45, 85, kVersionLine);

  SetViewPort(0, 0, mx, my, false);
  SetColor(screen::BrightColor);
  SetTextStyle(platform::kDefaultFont, platform::kHorizDir, 1);
  OutTextXY(static_cast<std::int16_t>(t.P + 20), static_cast<std::int16_t>(t.S - 55),
            TitleTelephoneLine);

  SparkleAnimation(50, 1, static_cast<std::int16_t>(mx - 150),
                   static_cast<std::int16_t>(t.B - 30));

  SetViewPort(0, 0, mx, my, true);
  SetTextStyle(platform::kDefaultFont, platform::kHorizDir, 1);
  platform::SetWriteMode(platform::kCopyPut);
  platform::ClearViewPort();
}

// Each cycle grows a new sparkle and shrinks away the one drawn four cycles
// before; the four drawn at the start serve as the first ones to go.
void SparkleAnimation(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2) {
  SetViewPort(x1, y1, x2, y2, false);
  platform::Randomize();
  platform::SetWriteMode(platform::kXorPut);
  const auto width = static_cast<std::int16_t>(x2 - x1);
  const auto height = static_cast<std::int16_t>(y2 - y1);

  std::array<platform::PointType, 4> shown{};
  for (auto& sparkle : shown) {
    sparkle = RandomPoint(width, height);
    for (std::int16_t i = 1; i <= kSparkleSquares; ++i) SparkleSquare(sparkle, i);
  }

  std::size_t oldest = 0;
  for (;;) {
    SetViewPort(x1, y1, x2, y2, false);
    const platform::PointType fresh = RandomPoint(width, height);
    for (std::int16_t i = 1; i <= kSparkleSquares; ++i) {
      SparkleSquare(fresh, i);
      platform::Delay(kGrowDelayMs);
    }
    for (std::int16_t i = kSparkleSquares; i >= 1; --i) {
      platform::Delay(kShrinkDelayMs);
      SparkleSquare(shown[oldest], i);
    }
    shown[oldest] = fresh;
    oldest = (oldest + 1) % shown.size();

    screen::MousePoll();
    ++TitleCycles;
    if (platform::KeyPressed() || screen::MouseButtons == 1 || screen::MouseButtons == 2 ||
        TitleCycles > kLastCycle) {
      return;
    }
  }
}

void ResetTitleScreenState() { TitleCycles = 0; }

}  // namespace shell
