#include "shell/experiment.h"

#include <cstdlib>
#include <sstream>

#include "chain_view/display.h"
#include "chain_view/plot_window.h"
#include "machine/backend.h"
#include "machine/dos/keyboard.h"
#include "machine/graphics/graphics.h"
#include "numbers/numbers.h"
#include "screen/colours.h"
#include "screen/graphics_startup.h"
#include "screen/pointer.h"
#include "screen/run_settings.h"
#include "screen/screen_areas.h"
#include "simulation/chain_state.h"

namespace shell {

namespace {

constexpr std::int16_t kChainAreaTop = 40;  // the chain plot's top row
constexpr std::int16_t kRightButton = 2;
constexpr std::int16_t kLeftButton = 1;
constexpr std::int16_t kStartClampY = 280;  // the row start-up grips at

// The element nearest a screen column, and its column at rest.
void ChooseElementAt(std::int16_t column) {
  HeldElement = platform::Round16(simulation::PlotWorldX(column, simulation::ChainPlotWin));
  HeldElementX = simulation::PlotX(HeldElement, simulation::ChainPlotWin);
}

// Every time level to zero: the chain at rest.
void PutChainAtRest() {
  simulation::AssertChainAllocated();
  simulation::ChainNew->values.fill(0);
  *simulation::ChainCur = *simulation::ChainNew;
  *simulation::ChainPrev = *simulation::ChainNew;
  *simulation::ChainPrev2 = *simulation::ChainNew;
}

void SetPointer(std::int16_t x, std::int16_t y) {
  screen::MouseSetPos(platform::WrapU16(x), platform::WrapU16(y));
}

// One key per drag step: Esc sends the pointer above the band (which ends the
// mode), the arrows move it.
void ReadExperimentKey() {
  if (!platform::KeyPressed()) return;
  screen::LastKey = platform::ReadKey();
  if (screen::LastKey == platform::kEscapeKey) {
    SetPointer(EscapeX, EscapeY);
  } else if (screen::LastKey == 0) {
    screen::LastKey = platform::ReadKey();
    switch (static_cast<std::uint8_t>(screen::LastKey)) {
      case platform::kScanLeft: screen::MovePointerBy(-ExperimentStepX, 0); break;
      case platform::kScanRight: screen::MovePointerBy(ExperimentStepX, 0); break;
      case platform::kScanUp: screen::MovePointerBy(0, -ExperimentStepY); break;
      case platform::kScanDown: screen::MovePointerBy(0, ExperimentStepY); break;
      default: break;
    }
  }
}

}  // namespace

void InitExperimentUnit() {
  GripBandTop = platform::Wrap16(simulation::BarTop - MarkerHalfHeight + kChainAreaTop);
  GripBandBottom = platform::Wrap16(simulation::BarBottom + MarkerHalfHeight + kChainAreaTop);
}

void BringClampIntoGripBand() {
  if (simulation::ClampY < GripBandTop || simulation::ClampY > GripBandBottom) {
    simulation::ClampY = kStartClampY;
  }
}

void DrawClampMarker(std::int16_t x, std::int16_t y, std::uint16_t colour) {
  platform::SetViewPort(0, kChainAreaTop, platform::Wrap16(screen::DisplayMaxX),
                        platform::Wrap16(screen::DisplayMaxY - 30), true);
  platform::SetColor(colour);
  const auto y1 = platform::Wrap16(y - MarkerHalfHeight - kChainAreaTop);
  const auto y2 = platform::Wrap16(y + MarkerHalfHeight - kChainAreaTop);
  for (const int dx : {-4, -3, -2, 2, 3, 4}) {
    const auto column = platform::Wrap16(x + dx);
    platform::Line(column, y1, column, y2);
  }
}

void ExperimentDrag(std::int32_t& index, std::int32_t& value) {
  using simulation::ClampIndex;
  using simulation::ClampValue;
  using simulation::ClampX;
  using simulation::ClampY;

  ReadExperimentKey();
  screen::MouseGetPos(PointerX, PointerY);

  if (PointerY > GripBandBottom || PointerY < GripBandTop) {
    // Outside the band the chain rests and the element under the pointer
    // is chosen afresh; coming back grips it at value 0.
    PutChainAtRest();
    ChooseElementAt(PointerX);
    screen::MouseHide();
    DrawClampMarker(MarkerX, ClampY, screen::BackgroundColor);
    MarkerX = HeldElementX;
    DrawClampMarker(MarkerX, PointerY, screen::MarkerColor);
    ClampX = PointerX;
    ClampY = PointerY;
    ClampIndex = HeldElement;
    ClampValue = 0;
    simulation::HoldElement(ClampIndex, 0);
    SnapPending = true;
    screen::MouseShow();
  } else if (PointerX != ClampX || PointerY != ClampY || GrabPending) {
    if (SnapPending) {
      // Back in the band: the pointer goes onto the element it left the band
      // over, and the axis rule measures from there, so that the grip starts
      // at value 0.
      SnapPending = false;
      PointerX = MarkerX;
      ClampX = MarkerX;
      SetPointer(PointerX, PointerY);
    }
    if (!GrabPending) {
      // A move steeper than two to one slides the marker along the element;
      // any other displaces the element.
      if (std::abs(PointerY - ClampY) > 2 * std::abs(PointerX - ClampX)) {
        PointerX = ClampX;
      } else {
        PointerY = ClampY;
      }
      SetPointer(PointerX, PointerY);
    }
    ClampIndex = HeldElement;
    ClampValue = platform::Saturate32(static_cast<std::int64_t>(PointerX - HeldElementX) *
                                      simulation::DisplayScale);
    screen::MouseHide();
    DrawClampMarker(MarkerX, ClampY, screen::BackgroundColor);
    MarkerX = PointerX;
    DrawClampMarker(MarkerX, PointerY, screen::MarkerColor);
    simulation::HoldElement(ClampIndex, ClampValue);
    ClampX = PointerX;
    ClampY = PointerY;
  }
  index = ClampIndex;
  value = ClampValue;
}

void RunExperiment() {
  using simulation::ClampX;
  using simulation::ClampY;

  platform::SetWriteMode(platform::kCopyPut);
  screen::WaitReleaseAndFlush();
  SetPointer(ClampX, ClampY);
  PointerY = 240;

  ChooseElementAt(ClampX);
  MarkerX = HeldElementX;
  screen::MouseHide();
  DrawClampMarker(MarkerX, ClampY, screen::MarkerColor);

  screen::LastKey = ' ';
  bool done = false;
  do {
    if (screen::MouseButtonState() == kRightButton) {
      // The clamp is open: the chain runs free and the marker is gone. It is
      // erased before the image, which draws the bars it cut whole again.
      screen::MouseHide();
      DrawClampMarker(MarkerX, ClampY, screen::BackgroundColor);
      simulation::ImageProc(screen::StepsPerImage, 0);
      platform::FrameComputed();
      screen::MouseGetPos(PointerX, PointerY);
      GrabPending = true;
      screen::MouseShow();
    } else {
      ExperimentDrag(simulation::ClampIndex, simulation::ClampValue);
      GrabPending = false;
      simulation::ImageProc(screen::StepsPerImage, 1);
      platform::FrameComputed();
      screen::MouseHide();
      DrawClampMarker(MarkerX, PointerY, screen::MarkerColor);
      screen::MouseShow();
    }
    if (screen::LastKey == platform::kEscapeKey) {
      done = true;
    } else if (screen::MouseButtonState() == kLeftButton) {
      done = true;
    }
  } while (PointerY >= LeaveRow && !done);

  // The marker goes where it was drawn, also after a pass outside the band
  // (where it stands on the element, not under the pointer).
  screen::MouseHide();
  DrawClampMarker(MarkerX, ClampY, screen::BackgroundColor);
  simulation::DrawImage();  // the same image again: the bars the erase cut
  screen::MouseShow();
  screen::WaitReleaseAndFlush();
  screen::ShowStatusLine(screen::ContinueText);
}

void RunNonstop() {
  screen::MouseHide();
  screen::StartInNonstopMode = false;
  screen::ShowStatusLine(screen::StopText);
  platform::SetWriteMode(platform::kCopyPut);
  screen::WaitReleaseAndFlush();
  screen::MouseSetPos(600, 140);
  // An image of a chain at rest draws nothing; the run computes on, one image
  // per refresh, all the same.
  do {
    simulation::ImageProc(screen::StepsPerImage, 0);
    platform::FrameComputed();
    screen::MouseGetPos(PointerX, PointerY);
  } while (PointerY >= LeaveRow && !screen::MouseButtonDown() && !platform::KeyPressed());
  screen::WaitReleaseAndFlush();
  screen::ShowStatusLine(screen::ContinueText);
}

std::string ExperimentStateJson() {
  std::ostringstream out;
  out << "\"GrabPending\": " << (GrabPending ? "true" : "false")
      << ", \"SnapPending\": " << (SnapPending ? "true" : "false")
      << ", \"ClampX\": " << simulation::ClampX << ", \"ClampY\": " << simulation::ClampY
      << ", \"HeldElement\": " << HeldElement << ", \"HeldElementX\": " << HeldElementX
      << ", \"MarkerX\": " << MarkerX;
  return out.str();
}

void ResetExperimentState() {
  GrabPending = false;
  SnapPending = false;
  HeldElement = 0;
  HeldElementX = 0;
  MarkerX = 0;
  PointerX = 0;
  PointerY = 0;
  GripBandTop = 110;
  GripBandBottom = 330;
}

}  // namespace shell
