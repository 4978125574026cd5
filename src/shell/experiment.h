// The experiment mode and the nonstop run. In the experiment the user grips
// one element with the pointer (the clamp, drawn as a marker of two short
// vertical bars around it), pushes it along the chain and watches the
// disturbance travel; the right button opens the clamp, the left button or
// Esc ends the mode. The nonstop run shows image after image until the user
// interrupts it.
#pragma once

#include <cstdint>
#include <string>

namespace shell {

// The experiment mode's state between two drag steps, as a start leaves it.
struct ExperimentState {
  // The next drag step grips at once, even without pointer movement and
  // without the axis rule (set on entry from the menu, after a command-line
  // load and whenever the clamp is open).
  bool GrabPending = false;
  // The next drag step first moves the pointer onto MarkerX.
  bool SnapPending = false;
  std::int16_t HeldElement = 0;   // element chosen at the last grab
  std::int16_t HeldElementX = 0;  // its column at rest, screen pixels
  std::int16_t MarkerX = 0;       // column at which the marker was last drawn
  // Pointer position read by the last MouseGetPos of the experiment routines.
  std::int16_t PointerX = 0;
  std::int16_t PointerY = 0;
  // Screen rows between which the pointer grips: the extent of the element
  // bars widened by the marker's half height above and below.
  std::int16_t GripBandTop = 110;
  std::int16_t GripBandBottom = 330;
};
inline ExperimentState experiment;

inline constexpr std::int16_t MarkerHalfHeight = 50;  // pixels

// Pointer steps of the arrow keys in the experiment mode, pixels.
inline constexpr std::int16_t ExperimentStepX = 5;
inline constexpr std::int16_t ExperimentStepY = 15;
// Where Esc sends the pointer: above the grip band and the end row.
inline constexpr std::int16_t EscapeX = 20;
inline constexpr std::int16_t EscapeY = 5;
// A pointer above this row ends the experiment and the nonstop run.
inline constexpr std::int16_t LeaveRow = 35;
// Where start-up puts the clamp: on the first element, inside the grip band.
inline constexpr std::int16_t kStartClampX = 10;
inline constexpr std::int16_t kStartClampY = 280;

// Computes the grip band from the bar rows of the chain display (start-up).
void InitExperimentUnit();
// An experiment ended with Esc leaves ClampY above the grip band, where the
// next experiment would put the chain at rest at once: such a ClampY goes
// back to the start-up row.
void BringClampIntoGripBand();

// How the experiment's first drag step grips.
enum class FirstGrip : std::uint8_t {
  kAsPending,  // as GrabPending stands (a command-line load sets it)
  kAtOnce,     // at once, without pointer movement (the menu's entry)
};
// The experiment loop; ends with the status line at ContinueText.
void RunExperiment(FirstGrip first = FirstGrip::kAsPending);
// Images one after the other until a key, a button, or the pointer above
// LeaveRow; the key or click that stopped it is discarded.
void RunNonstop();
// One drag step: reads a waiting key (Esc, arrows), follows the pointer and
// sets the clamp; index and value receive ClampIndex and ClampValue.
void ExperimentDrag(std::int32_t& index, std::int32_t& value);
// The marker around column x, rows y - 50 .. y + 50 of the screen, clipped to
// the chain area; drawn in BackgroundColor it erases itself.
void DrawClampMarker(std::int16_t x, std::int16_t y, std::uint16_t colour);

// The experiment's part of the state dump: JSON members without the braces.
std::string ExperimentStateJson();

void ResetExperimentState();

}  // namespace shell
