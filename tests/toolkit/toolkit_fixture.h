// A scripted machine with the graphics screen open, the mouse driver reset
// with the program's pointer range, and the toolkit's state at its start.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "backends/scripted/scripted.h"
#include "golden.h"
#include "machine/dos/dos.h"
#include "machine/dos/keyboard.h"
#include "machine/graphics/graphics.h"
#include "screen/graphics_startup.h"
#include "screen/pointer.h"
#include "screen_fixture.h"
#include "toolkit/menu.h"

namespace toolkit_test {

// Every shown frame costs virtual time: a dialog that draws a lot still gets
// five seconds after the script's last command to finish.
inline void StartScreen(scripted::Options options) {
  options.grace_ms = 5000;
  screen_test::StartScreenMachine(options);
  toolkit::ResetMenuState();
}

inline void StartScreen(machine::GraphicsHardware hardware = machine::GraphicsHardware::kVga) {
  scripted::Options options;
  options.hardware = hardware;
  StartScreen(options);
}

// The framebuffer as it stands (the pointer is never in it).
inline std::vector<std::uint8_t> Frame() {
  const std::uint8_t* pixels = machine::FramePixels();
  return {pixels, pixels + static_cast<std::size_t>(machine::FrameWidth()) *
                               static_cast<std::size_t>(machine::FrameHeight())};
}

inline std::uint8_t Pixel(const std::vector<std::uint8_t>& frame, int x, int y) {
  return frame[static_cast<std::size_t>(y) * static_cast<std::size_t>(machine::FrameWidth()) +
               static_cast<std::size_t>(x)];
}

// Whether any pixel inside / outside the rectangle (corners included)
// differs between the two frames.
inline bool ChangedInside(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b,
                          int x1, int y1, int x2, int y2) {
  for (int y = y1; y <= y2; ++y) {
    for (int x = x1; x <= x2; ++x) {
      if (Pixel(a, x, y) != Pixel(b, x, y)) return true;
    }
  }
  return false;
}
inline bool ChangedOutside(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b,
                           int x1, int y1, int x2, int y2) {
  for (int y = 0; y < machine::FrameHeight(); ++y) {
    for (int x = 0; x < machine::FrameWidth(); ++x) {
      const bool inside = x >= x1 && x <= x2 && y >= y1 && y <= y2;
      if (!inside && Pixel(a, x, y) != Pixel(b, x, y)) return true;
    }
  }
  return false;
}

// A busy picture, so that a restore that misses a pixel shows.
inline void DrawBackdrop() {
  machine::SetViewPort(0, 0, machine::GetMaxX(), machine::GetMaxY(), true);
  for (int y = 0; y <= machine::GetMaxY(); y += 5) {
    for (int x = 0; x <= machine::GetMaxX(); x += 7) {
      machine::SetFillStyle(machine::kSolidFill,
                            static_cast<std::uint16_t>((x / 7 + 3 * (y / 5)) % 16));
      machine::Bar(static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
                   static_cast<std::int16_t>(x + 6), static_cast<std::int16_t>(y + 4));
    }
  }
}

// Runs fn with the script queued; the script's own failures fail the test.
inline scripted::RunResult RunScript(std::string_view script, const std::function<void()>& fn) {
  scripted::QueueScript(script);
  scripted::RunResult result = scripted::Run(fn);
  for (const std::string& failure : result.failures) ADD_FAILURE() << failure;
  return result;
}

// Colours of the normal 16-colour menu scheme.
inline constexpr std::uint16_t kHighlight = 4, kItemText = 1, kText = 14, kFrame = 15, kFill = 7;
inline constexpr toolkit::MenuColors kColors = {
    .highlight = kHighlight, .item_text = kItemText, .text = kText, .frame = kFrame, .fill = kFill};

inline void BuildMenu(std::int16_t x, std::int16_t y,
                      std::initializer_list<toolkit::MenuEntry> entries, toolkit::MenuRec& m) {
  toolkit::InitMenu({.x = x, .y = y, .colors = kColors}, entries, m);
}

// A menu of five items at (100, 50): rows of item i are 50 + 16i - 13 ..
// 50 + 16i + 1.
inline void BuildFiveItems(toolkit::MenuRec& m) {
  BuildMenu(100, 50,
            {{"Eins", "help 1"},
             {"Zwei", "help 2"},
             {"Drei", "help 3"},
             {"Vier", "help 4"},
             {"Fuenf", "help 5"}},
            m);
}
inline int ItemY(const toolkit::MenuRec& m, int i) { return m.Y1 + 16 * i - 6; }

// The rows of the file list at (100, 70) - (251, 236): two scroll rows
// around eight rows for names.
inline void BuildFileList(toolkit::MenuRec& list) {
  constexpr std::string_view kBlank = "              ";
  constexpr std::string_view kHelp = " Laden ";
  BuildMenu(100, 70,
            {{"^^^  LADEN  ^^^  ", ""},
             {kBlank, kHelp},
             {kBlank, kHelp},
             {kBlank, kHelp},
             {kBlank, kHelp},
             {kBlank, kHelp},
             {kBlank, kHelp},
             {kBlank, kHelp},
             {kBlank, kHelp},
             {" vvv         vvv ", "   "}},
            list);
}

}  // namespace toolkit_test
