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
      numbers::Round16(chain_view::PlotWorldX(column, chain_view::view.ChainPlotWin));
  experiment.HeldElementX =
      chain_view::PlotX(experiment.HeldElement, chain_view::view.ChainPlotWin);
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
  screen::MouseSetPos(numbers::WrapU16(x), numbers::WrapU16(y));
}

// One key per drag step: Esc sends the pointer above the band (which ends the
// mode), the arrows move it.
void ReadExperimentKey() {
  if (!machine::KeyPressed()) return;
  screen::mouse.LastKey = machine::ReadKey();
  if (screen::mouse.LastKey == machine::kEscapeKey) {
    SetPointer(EscapeX, EscapeY);
  } else if (screen::mouse.LastKey == 0) {
    screen::mouse.LastKey = machine::ReadKey();
    switch (static_cast<std::uint8_t>(screen::mouse.LastKey)) {
      case machine::kScanLeft: screen::MovePointerBy(-ExperimentStepX, 0); break;
      case machine::kScanRight: screen::MovePointerBy(ExperimentStepX, 0); break;
      case machine::kScanUp: screen::MovePointerBy(0, -ExperimentStepY); break;
      case machine::kScanDown: screen::MovePointerBy(0, ExperimentStepY); break;
      default: break;
    }
  }
}

}  // namespace

void InitExperimentUnit() {
  experiment.GripBandTop = numbers::Wrap16(chain_view::BarTop - MarkerHalfHeight + kChainAreaTop);
  experiment.GripBandBottom =
      numbers::Wrap16(chain_view::BarBottom + MarkerHalfHeight + kChainAreaTop);
}

void BringClampIntoGripBand() {
  if (chain_view::view.ClampY < experiment.GripBandTop ||
      chain_view::view.ClampY > experiment.GripBandBottom) {
    chain_view::view.ClampY = kStartClampY;
  }
}

void DrawClampMarker(std::int16_t x, std::int16_t y, std::uint16_t colour) {
  machine::SetViewPort(0, kChainAreaTop, numbers::Wrap16(screen::startup.DisplayMaxX),
                       numbers::Wrap16(screen::startup.DisplayMaxY - 30), true);
  machine::SetColor(colour);
  const auto y1 = numbers::Wrap16(y - MarkerHalfHeight - kChainAreaTop);
  const auto y2 = numbers::Wrap16(y + MarkerHalfHeight - kChainAreaTop);
  for (const int dx : {-4, -3, -2, 2, 3, 4}) {
    const auto column = numbers::Wrap16(x + dx);
    machine::Line(column, y1, column, y2);
  }
}

void ExperimentDrag(std::int32_t& index, std::int32_t& value) {
  auto& ClampIndex = simulation::chain.ClampIndex;
  auto& ClampValue = simulation::chain.ClampValue;
  auto& ClampX = chain_view::view.ClampX;
  auto& ClampY = chain_view::view.ClampY;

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
    chain_view::HoldElement(simulation::chain, ClampIndex, 0);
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
    ClampValue = numbers::Saturate32(
        static_cast<std::int64_t>(experiment.PointerX - experiment.HeldElementX) *
        simulation::DisplayScale);
    screen::MouseHide();
    DrawClampMarker(experiment.MarkerX, ClampY, screen::colours.BackgroundColor);
    experiment.MarkerX = experiment.PointerX;
    DrawClampMarker(experiment.MarkerX, experiment.PointerY, screen::MarkerColor);
    chain_view::HoldElement(simulation::chain, ClampIndex, ClampValue);
    ClampX = experiment.PointerX;
    ClampY = experiment.PointerY;
  }
  index = ClampIndex;
  value = ClampValue;
}

void RunExperiment(FirstGrip first) {
  if (first == FirstGrip::kAtOnce) experiment.GrabPending = true;
  auto& ClampX = chain_view::view.ClampX;
  auto& ClampY = chain_view::view.ClampY;

  machine::SetWriteMode(machine::kCopyPut);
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
      chain_view::NextImage(simulation::chain, chain_view::view,
                            {.steps = screen::settings.StepsPerImage});
      machine::FrameComputed();
      screen::MouseGetPos(experiment.PointerX, experiment.PointerY);
      experiment.GrabPending = true;
      screen::MouseShow();
    } else {
      ExperimentDrag(simulation::chain.ClampIndex, simulation::chain.ClampValue);
      experiment.GrabPending = false;
      chain_view::NextImage(simulation::chain, chain_view::view,
                            {.steps = screen::settings.StepsPerImage, .hold = true});
      machine::FrameComputed();
      screen::MouseHide();
      DrawClampMarker(experiment.MarkerX, experiment.PointerY, screen::MarkerColor);
      screen::MouseShow();
    }
    if (screen::mouse.LastKey == machine::kEscapeKey) {
      done = true;
    } else if (screen::MouseButtonState() == kLeftButton) {
      done = true;
    }
  } while (experiment.PointerY >= LeaveRow && !done);

  // The marker goes where it was drawn, also after a pass outside the band
  // (where it stands on the element, not under the pointer).
  screen::MouseHide();
  DrawClampMarker(experiment.MarkerX, ClampY, screen::colours.BackgroundColor);
  chain_view::DrawImage(simulation::chain,
                        chain_view::view);  // the same image again: the bars the erase cut
  screen::MouseShow();
  screen::WaitReleaseAndFlush();
  screen::ShowStatusLine(screen::areas.ContinueText);
}

void RunNonstop() {
  screen::MouseHide();
  screen::settings.StartInNonstopMode = false;
  screen::ShowStatusLine(screen::areas.StopText);
  machine::SetWriteMode(machine::kCopyPut);
  screen::WaitReleaseAndFlush();
  screen::MouseSetPos(600, 140);
  // An image of a chain at rest draws nothing; the run computes on, one image
  // per refresh, all the same.
  do {
    chain_view::NextImage(simulation::chain, chain_view::view,
                          {.steps = screen::settings.StepsPerImage});
    machine::FrameComputed();
    screen::MouseGetPos(experiment.PointerX, experiment.PointerY);
  } while (experiment.PointerY >= LeaveRow && !screen::MouseButtonDown() && !machine::KeyPressed());
  screen::WaitReleaseAndFlush();
  screen::ShowStatusLine(screen::areas.ContinueText);
}

// Built by hand: a string stream would bring the C++ locales into the page's
// code, a quarter of its size.
std::string ExperimentStateJson() {
  const auto flag = [](bool on) { return on ? std::string("true") : std::string("false"); };
  return "\"GrabPending\": " + flag(experiment.GrabPending) +
         ", \"SnapPending\": " + flag(experiment.SnapPending) +
         ", \"ClampX\": " + std::to_string(chain_view::view.ClampX) +
         ", \"ClampY\": " + std::to_string(chain_view::view.ClampY) +
         ", \"HeldElement\": " + std::to_string(experiment.HeldElement) +
         ", \"HeldElementX\": " + std::to_string(experiment.HeldElementX) +
         ", \"MarkerX\": " + std::to_string(experiment.MarkerX);
}

void ResetExperimentState() { experiment = ExperimentState{}; }

}  // namespace shell
