#include "shell/experiment.h"

#include <cstdlib>
#include <string>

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

// The element nearest a screen column, and its column at rest.
void ChooseElementAt(std::int16_t column) {
  experiment.HeldElement =
      platform::Round16(simulation::PlotWorldX(column, simulation::chain_view.ChainPlotWin));
  experiment.HeldElementX =
      simulation::PlotX(experiment.HeldElement, simulation::chain_view.ChainPlotWin);
}

// Every time level to zero: the chain at rest.
void PutChainAtRest() {
  simulation::AssertChainAllocated(simulation::chain);
  simulation::chain.ChainNew->values.fill(0);
  *simulation::chain.ChainCur = *simulation::chain.ChainNew;
  *simulation::chain.ChainPrev = *simulation::chain.ChainNew;
  *simulation::chain.ChainPrev2 = *simulation::chain.ChainNew;
}

void SetPointer(std::int16_t x, std::int16_t y) {
  screen::MouseSetPos(platform::WrapU16(x), platform::WrapU16(y));
}

// One key per drag step: Esc sends the pointer above the band (which ends the
// mode), the arrows move it.
void ReadExperimentKey() {
  if (!platform::KeyPressed()) return;
  screen::mouse.LastKey = platform::ReadKey();
  if (screen::mouse.LastKey == platform::kEscapeKey) {
    SetPointer(EscapeX, EscapeY);
  } else if (screen::mouse.LastKey == 0) {
    screen::mouse.LastKey = platform::ReadKey();
    switch (static_cast<std::uint8_t>(screen::mouse.LastKey)) {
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
  experiment.GripBandTop = platform::Wrap16(simulation::BarTop - MarkerHalfHeight + kChainAreaTop);
  experiment.GripBandBottom =
      platform::Wrap16(simulation::BarBottom + MarkerHalfHeight + kChainAreaTop);
}

void BringClampIntoGripBand() {
  if (simulation::chain_view.ClampY < experiment.GripBandTop ||
      simulation::chain_view.ClampY > experiment.GripBandBottom) {
    simulation::chain_view.ClampY = kStartClampY;
  }
}

void DrawClampMarker(std::int16_t x, std::int16_t y, std::uint16_t colour) {
  platform::SetViewPort(0, kChainAreaTop, platform::Wrap16(screen::startup.DisplayMaxX),
                        platform::Wrap16(screen::startup.DisplayMaxY - 30), true);
  platform::SetColor(colour);
  const auto y1 = platform::Wrap16(y - MarkerHalfHeight - kChainAreaTop);
  const auto y2 = platform::Wrap16(y + MarkerHalfHeight - kChainAreaTop);
  for (const int dx : {-4, -3, -2, 2, 3, 4}) {
    const auto column = platform::Wrap16(x + dx);
    platform::Line(column, y1, column, y2);
  }
}

void ExperimentDrag(std::int32_t& index, std::int32_t& value) {
  auto& ClampIndex = simulation::chain.ClampIndex;
  auto& ClampValue = simulation::chain.ClampValue;
  auto& ClampX = simulation::chain_view.ClampX;
  auto& ClampY = simulation::chain_view.ClampY;

  ReadExperimentKey();
  screen::MouseGetPos(experiment.PointerX, experiment.PointerY);

  if (experiment.PointerY > experiment.GripBandBottom ||
      experiment.PointerY < experiment.GripBandTop) {
    // Outside the band the chain rests and the element under the pointer
    // is chosen afresh; coming back grips it at value 0.
    PutChainAtRest();
    ChooseElementAt(experiment.PointerX);
    screen::MouseHide();
    DrawClampMarker(experiment.MarkerX, ClampY, screen::colours.BackgroundColor);
    experiment.MarkerX = experiment.HeldElementX;
    DrawClampMarker(experiment.MarkerX, experiment.PointerY, screen::MarkerColor);
    ClampX = experiment.PointerX;
    ClampY = experiment.PointerY;
    ClampIndex = experiment.HeldElement;
    ClampValue = 0;
    simulation::HoldElement(simulation::chain, ClampIndex, 0);
    experiment.SnapPending = true;
    screen::MouseShow();
  } else if (experiment.PointerX != ClampX || experiment.PointerY != ClampY ||
             experiment.GrabPending) {
    if (experiment.SnapPending) {
      // Back in the band: the pointer goes onto the element it left the band
      // over, and the axis rule measures from there, so that the grip starts
      // at value 0.
      experiment.SnapPending = false;
      experiment.PointerX = experiment.MarkerX;
      ClampX = experiment.MarkerX;
      SetPointer(experiment.PointerX, experiment.PointerY);
    }
    if (!experiment.GrabPending) {
      // A move steeper than two to one slides the marker along the element;
      // any other displaces the element.
      if (std::abs(experiment.PointerY - ClampY) > 2 * std::abs(experiment.PointerX - ClampX)) {
        experiment.PointerX = ClampX;
      } else {
        experiment.PointerY = ClampY;
      }
      SetPointer(experiment.PointerX, experiment.PointerY);
    }
    ClampIndex = experiment.HeldElement;
    ClampValue = platform::Saturate32(
        static_cast<std::int64_t>(experiment.PointerX - experiment.HeldElementX) *
        simulation::DisplayScale);
    screen::MouseHide();
    DrawClampMarker(experiment.MarkerX, ClampY, screen::colours.BackgroundColor);
    experiment.MarkerX = experiment.PointerX;
    DrawClampMarker(experiment.MarkerX, experiment.PointerY, screen::MarkerColor);
    simulation::HoldElement(simulation::chain, ClampIndex, ClampValue);
    ClampX = experiment.PointerX;
    ClampY = experiment.PointerY;
  }
  index = ClampIndex;
  value = ClampValue;
}

void RunExperiment(FirstGrip first) {
  if (first == FirstGrip::kAtOnce) experiment.GrabPending = true;
  auto& ClampX = simulation::chain_view.ClampX;
  auto& ClampY = simulation::chain_view.ClampY;

  platform::SetWriteMode(platform::kCopyPut);
  screen::WaitReleaseAndFlush();
  SetPointer(ClampX, ClampY);
  experiment.PointerY = 240;

  ChooseElementAt(ClampX);
  experiment.MarkerX = experiment.HeldElementX;
  screen::MouseHide();
  DrawClampMarker(experiment.MarkerX, ClampY, screen::MarkerColor);

  screen::mouse.LastKey = ' ';
  bool done = false;
  do {
    if (screen::MouseButtonState() == kRightButton) {
      // The clamp is open: the chain runs free and the marker is gone. It is
      // erased before the image, which draws the bars it cut whole again.
      screen::MouseHide();
      DrawClampMarker(experiment.MarkerX, ClampY, screen::colours.BackgroundColor);
      simulation::NextImage(simulation::chain, simulation::chain_view,
                            {.steps = screen::settings.StepsPerImage});
      platform::FrameComputed();
      screen::MouseGetPos(experiment.PointerX, experiment.PointerY);
      experiment.GrabPending = true;
      screen::MouseShow();
    } else {
      ExperimentDrag(simulation::chain.ClampIndex, simulation::chain.ClampValue);
      experiment.GrabPending = false;
      simulation::NextImage(simulation::chain, simulation::chain_view,
                            {.steps = screen::settings.StepsPerImage, .hold = true});
      platform::FrameComputed();
      screen::MouseHide();
      DrawClampMarker(experiment.MarkerX, experiment.PointerY, screen::MarkerColor);
      screen::MouseShow();
    }
    if (screen::mouse.LastKey == platform::kEscapeKey) {
      done = true;
    } else if (screen::MouseButtonState() == kLeftButton) {
      done = true;
    }
  } while (experiment.PointerY >= LeaveRow && !done);

  // The marker goes where it was drawn, also after a pass outside the band
  // (where it stands on the element, not under the pointer).
  screen::MouseHide();
  DrawClampMarker(experiment.MarkerX, ClampY, screen::colours.BackgroundColor);
  simulation::DrawImage(simulation::chain,
                        simulation::chain_view);  // the same image again: the bars the erase cut
  screen::MouseShow();
  screen::WaitReleaseAndFlush();
  screen::ShowStatusLine(screen::areas.ContinueText);
}

void RunNonstop() {
  screen::MouseHide();
  screen::settings.StartInNonstopMode = false;
  screen::ShowStatusLine(screen::areas.StopText);
  platform::SetWriteMode(platform::kCopyPut);
  screen::WaitReleaseAndFlush();
  screen::MouseSetPos(600, 140);
  // An image of a chain at rest draws nothing; the run computes on, one image
  // per refresh, all the same.
  do {
    simulation::NextImage(simulation::chain, simulation::chain_view,
                          {.steps = screen::settings.StepsPerImage});
    platform::FrameComputed();
    screen::MouseGetPos(experiment.PointerX, experiment.PointerY);
  } while (experiment.PointerY >= LeaveRow && !screen::MouseButtonDown() &&
           !platform::KeyPressed());
  screen::WaitReleaseAndFlush();
  screen::ShowStatusLine(screen::areas.ContinueText);
}

// Built by hand: a string stream would bring the C++ locales into the page's
// code, a quarter of its size.
std::string ExperimentStateJson() {
  const auto flag = [](bool on) { return on ? std::string("true") : std::string("false"); };
  return "\"GrabPending\": " + flag(experiment.GrabPending) +
         ", \"SnapPending\": " + flag(experiment.SnapPending) +
         ", \"ClampX\": " + std::to_string(simulation::chain_view.ClampX) +
         ", \"ClampY\": " + std::to_string(simulation::chain_view.ClampY) +
         ", \"HeldElement\": " + std::to_string(experiment.HeldElement) +
         ", \"HeldElementX\": " + std::to_string(experiment.HeldElementX) +
         ", \"MarkerX\": " + std::to_string(experiment.MarkerX);
}

void ResetExperimentState() { experiment = ExperimentState{}; }

}  // namespace shell
