// The title screen: the program's name in a composition of three-dimensional
// boxes and a short sparkle animation, ended by a key, a click or time.
#pragma once

#include <cstdint>
#include <string_view>

#include "machine/dos/text.h"

namespace shell {

inline constexpr auto TitleAuthorLine = machine::Cp437("c KAVENT-Team");     // 'c' circled
inline constexpr auto TitleInstitutionLine = machine::Cp437("Wellenlehre");  // vertical
inline constexpr auto TitleTelephoneLine = machine::Cp437("Für Schule und Studium");

// A three-dimensional box: its front face and the depth of its top and side
// faces.
struct TitleBox {
  std::int16_t left, top, right, bottom, depth;
};

// The four boxes, from the screen's largest coordinates (maxx, maxy).
struct TitleLayout {
  TitleBox column;  // the institution column, its text reading upwards
  TitleBox author;
  TitleBox name;
  TitleBox right;
};
TitleLayout ComputeTitleLayout(std::int16_t maxx, std::int16_t maxy);

// Draws the title in the colours SetupColours gives (the caller clears
// InvertColours first), animates it and clears the screen; a key that ended
// the animation stays unread.
void ShowTitleScreen();
// Sparkles at random places inside (x1, y1)-(x2, y2) until a key, the left or
// right button, or the 16th cycle.
void SparkleAnimation(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2);

}  // namespace shell
