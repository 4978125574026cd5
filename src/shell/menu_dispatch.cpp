#include "shell/menu_dispatch.h"

#include <algorithm>

#include "chain_view/display.h"
#include "chain_view/mode_box.h"
#include "chain_view/start_values.h"
#include "formula/entry_screen.h"
#include "machine/dos/keyboard.h"
#include "machine/graphics/graphics.h"
#include "menus/config_files.h"
#include "menus/menu_tree.h"
#include "numbers/numbers.h"
#include "screen/colours.h"
#include "screen/pointer.h"
#include "screen/run_settings.h"
#include "screen/screen_areas.h"
#include "shell/experiment.h"
#include "shell/program.h"
#include "simulation/boundaries.h"
#include "simulation/chain_state.h"
#include "simulation/step_rules.h"
#include "toolkit/file_list.h"
#include "toolkit/menu.h"

namespace shell {

namespace {

using menus::MenuAction;
using simulation::BoundaryKind;
using simulation::CalculationMode;

// The screen in the colours now set: the menus are rebuilt, since each keeps
// the colours it was built with. The bar is drawn again while the title's
// highlight is on; the highlight is put back, so that the toggle that closes
// the action removes it instead of drawing it.
void RepaintInCurrentColours(MenuAction title) {
  chain_view::SetupDisplay(simulation::chain, chain_view::view);
  screen::MouseHide();
  screen::ClearArea(screen::PlotArea);
  menus::BuildMenuTree();
  run.MenuChoice = 0;  // the rebuilt bar has no choice, and the state shows none
  formula::TakeFormColours();
  toolkit::DrawMenuBar(menus::tree.MenuBar);
  toolkit::ToggleTitleHighlight(menus::tree.MenuBar, menus::PlaceOf(title).title);
}

// The three loads are deliberate: the step rule's set-up and the redraw reset
// values that the file stores, and each later load brings them back. The
// file's colour set is shown before the mode box and the chain are drawn.
void LoadConfigurationFromList() {
  run.ConfigFileName = "*.cfg";
  toolkit::PickFile(run.ConfigFileName, menus::tree.FileList);
  if (run.ConfigFileName.empty()) return;
  const config::ConfigTargets targets = ProgramConfigTargets();
  bool loaded = menus::LoadConfig(run.ConfigFileName, targets);
  RepaintInCurrentColours(MenuAction::kFileMenu);
  chain_view::SelectCalcMode(simulation::chain, chain_view::view, simulation::chain.CalcMode);
  simulation::ApplyBoundaryKinds(simulation::chain);
  loaded = menus::LoadConfig(run.ConfigFileName, targets) || loaded;
  chain_view::SetupChainPlot(simulation::chain,
                             chain_view::view);  // with the spacing of the loaded length
  chain_view::RedrawPlot(simulation::chain, chain_view::view);
  loaded = menus::LoadConfig(run.ConfigFileName, targets) || loaded;
  // A refused file brought no formula: the copy may be empty or an old save's.
  if (loaded) formula::SetFormulaText(targets.formula);
  // A file saved for the experiment starts it as it does from the command
  // line: gripped at the first element, with the mouse's help line, not
  // wherever the last experiment left the clamp.
  if (screen::settings.StartInExperimentMode) {
    chain_view::view.ClampX = kStartClampX;
    chain_view::view.ClampY = kStartClampY;
    screen::ShowStatusLine(screen::areas.MouseHelpText);
    RunExperiment(FirstGrip::kAtOnce);
  }
  if (screen::settings.StartInNonstopMode) RunNonstop();
  screen::MouseShow();
}

// Only the file carries the start its variant asks for: the running program
// starts nothing after a save, cancelled or not.
void SaveConfiguration(config::SaveVariant variant) {
  menus::SaveConfig(variant, ProgramConfigSources(formula::texts.FormulaText));
  screen::settings.StartInExperimentMode = false;
  screen::settings.StartInNonstopMode = false;
}

void FileMenuAction(std::int16_t choice) {
  LeaveAltImageMode();
  switch (menus::ActionOf(menus::tree.FileMenu, choice)) {
    case MenuAction::kNewStart:
      chain_view::ResetSimulation(simulation::chain);
      formula::SetFormulaText(formula::texts.DefaultFormula);
      screen::settings.StepsPerImage =
          simulation::chain.CalcMode == CalculationMode::kFormula ? 1 : 10;
      chain_view::RedrawPlot(simulation::chain, chain_view::view);
      break;
    case MenuAction::kResetStartValues:
      simulation::ClearChainValues(simulation::chain, machine::GetMaxX());
      LeaveAltImageMode();
      simulation::ApplyBoundaryKinds(simulation::chain);
      chain_view::DrawImage(simulation::chain, chain_view::view);
      break;
    case MenuAction::kLoadConfiguration: LoadConfigurationFromList(); break;
    case MenuAction::kSaveConfiguration: SaveConfiguration(config::SaveVariant::kPlain); break;
    case MenuAction::kSaveForExperiment:
      SaveConfiguration(config::SaveVariant::kForExperiment);
      break;
    case MenuAction::kSaveForNonstop: SaveConfiguration(config::SaveVariant::kForNonstop); break;
    case MenuAction::kEndProgram: EndProgram();
    default: break;
  }
}

void RefreshColours() {
  RepaintInCurrentColours(MenuAction::kImageMenu);
  chain_view::SelectCalcMode(simulation::chain, chain_view::view, simulation::chain.CalcMode);
  LeaveAltImageMode();
  chain_view::DrawImage(simulation::chain, chain_view::view);
}

void ImageMenuAction() {
  // A length from a file that the menu does not offer shows as the shortest.
  const std::int16_t length =
      simulation::chain.ChainLength == 64 || simulation::chain.ChainLength == 32
          ? simulation::chain.ChainLength
          : 16;
  menus::tree.ImageMenu.Marks[1] = static_cast<std::uint8_t>(
      menus::ItemOf(menus::tree.ImageMenu, MenuAction::kChainLength, length));
  const std::int16_t choice = toolkit::RunMarkedMenu(menus::tree.ImageMenu);
  switch (menus::ActionOf(menus::tree.ImageMenu, choice)) {
    case MenuAction::kChainLength:
      simulation::SetChainLength(simulation::chain, menus::ValueOf(menus::tree.ImageMenu, choice));
      break;
    case MenuAction::kInvertColours:
      screen::colours.InvertColours = !screen::colours.InvertColours;
      RefreshColours();
      break;
    case MenuAction::kMonoOrColour:
      screen::colours.MonoDisplay = !screen::colours.MonoDisplay;
      RefreshColours();
      break;
    default: break;
  }
  // Any item, the separator too, redraws the chain.
  if (choice > 0) {
    LeaveAltImageMode();
    chain_view::SetupDisplay(simulation::chain, chain_view::view);
    screen::ClearArea(screen::PlotArea);
    chain_view::RedrawPlot(simulation::chain, chain_view::view);
    chain_view::DrawModeBox(chain_view::view);
  }
}

void MaterialMenuAction() {
  const auto coupling_item = static_cast<std::uint8_t>(
      menus::ItemOf(menus::tree.MaterialMenu, MenuAction::kCoupling,
                    numbers::Wrap16(simulation::CurrentCouplingLevel(simulation::chain))));
  const auto deviation_item = static_cast<std::uint8_t>(
      menus::ItemOf(menus::tree.MaterialMenu, MenuAction::kMaterialDeviation,
                    simulation::chain.MaterialDeviation));
  if (coupling_item != 0) menus::tree.MaterialMenu.Marks[1] = coupling_item;
  if (deviation_item != 0) menus::tree.MaterialMenu.Marks[2] = deviation_item;
  const std::int16_t choice = toolkit::RunMarkedMenu(menus::tree.MaterialMenu);
  const MenuAction action = menus::ActionOf(menus::tree.MaterialMenu, choice);
  const std::int16_t value = menus::ValueOf(menus::tree.MaterialMenu, choice);
  switch (action) {
    case MenuAction::kCoupling:
      simulation::SetCoupling(simulation::chain, static_cast<simulation::CouplingLevel>(value));
      break;
    case MenuAction::kMaterialDeviation:
      simulation::SetMaterialDeviation(simulation::chain,
                                       static_cast<simulation::MaterialDeviationKind>(value));
      break;
    default: break;
  }
  if (choice > 0) simulation::UpdateMaterial2Couplings(simulation::chain);
  // A new deviation redraws the chain.
  if (action == MenuAction::kMaterialDeviation) {
    LeaveAltImageMode();
    chain_view::ClearPlot(chain_view::view);
    chain_view::DrawImage(simulation::chain, chain_view::view);
  }
}

void StartMenuAction() {
  LeaveAltImageMode();
  toolkit::OpenMenuTab(menus::tree.StartMenu, menus::kStartChooseCaption);
  const std::int16_t choice = toolkit::RunMenu(menus::tree.StartMenu);
  toolkit::CloseMenuTab(menus::tree.StartMenu);
  toolkit::OpenMenuTab(menus::tree.StartMenu, menus::kStartPlaceCaption);
  const MenuAction action = menus::ActionOf(menus::tree.StartMenu, choice);
  if (action != MenuAction::kNone) StartValueAction(action);
  // The bell draws its own image.
  const bool redraw = action != MenuAction::kNone && action != MenuAction::kBell;
  toolkit::CloseMenuTab(menus::tree.StartMenu);
  if (redraw) chain_view::DrawImage(simulation::chain, chain_view::view);
}

// Returns the kind chosen (0 = none).
std::int16_t ChooseBoundaryKind(std::string_view caption, std::uint8_t mark) {
  toolkit::OpenMenuTab(menus::tree.BoundaryKindMenu, caption);
  menus::tree.BoundaryKindMenu.Marks[1] = mark;
  const std::int16_t choice = toolkit::RunMarkedMenu(menus::tree.BoundaryKindMenu);
  return menus::ValueOf(menus::tree.BoundaryKindMenu, choice);
}

// Turns a boundary kind into its item number in the kind menu, the form in which Marks stores it.
std::uint8_t KindItem(BoundaryKind kind) {
  return static_cast<std::uint8_t>(menus::ItemOf(
      menus::tree.BoundaryKindMenu, MenuAction::kBoundaryKind, static_cast<std::int16_t>(kind)));
}

void BorderMenuAction() {
  LeaveAltImageMode();
  const MenuAction side =
      menus::ActionOf(menus::tree.BorderMenu, toolkit::RunMenu(menus::tree.BorderMenu));
  if (side != MenuAction::kLeftBoundary && side != MenuAction::kRightBoundary &&
      side != MenuAction::kBothBoundaries) {
    return;
  }
  const std::string_view caption =
      side == MenuAction::kLeftBoundary    ? menus::kLeftBoundaryCaption.view()
      : side == MenuAction::kRightBoundary ? menus::kRightBoundaryCaption.view()
                                           : menus::kBothBoundariesCaption.view();
  const std::uint8_t mark =
      side == MenuAction::kLeftBoundary    ? KindItem(simulation::chain.LeftBoundaryKind)
      : side == MenuAction::kRightBoundary ? KindItem(simulation::chain.RightBoundaryKind)
                                           : 0;
  const std::int16_t chosen = ChooseBoundaryKind(caption, mark);
  const auto kind = static_cast<BoundaryKind>(chosen);
  if (chosen > 0) {
    if (side != MenuAction::kRightBoundary) simulation::chain.LeftBoundaryKind = kind;
    if (side != MenuAction::kLeftBoundary) simulation::chain.RightBoundaryKind = kind;
    simulation::ApplyBoundaryKinds(simulation::chain);
  }
  toolkit::CloseMenuTab(menus::tree.BoundaryKindMenu);
  // Fixed and driven ends change a drawn element at once; kinds that touch
  // only the cells beyond the ends redraw nothing visible.
  if (chosen > 0) chain_view::DrawImage(simulation::chain, chain_view::view);
}

void ExperimentTitleAction() {
  LeaveAltImageMode();
  screen::ShowStatusLine(screen::areas.MouseHelpText);
  chain_view::view.ClampX = std::clamp<std::int16_t>(chain_view::view.ClampX, 2, 638);
  // After an Esc the clamp is above the grip band, where the first drag would
  // put the chain at rest.
  BringClampIntoGripBand();
  chain_view::view.ClampY = std::clamp<std::int16_t>(chain_view::view.ClampY, 40, 450);
  screen::MouseSetPos(numbers::WrapU16(chain_view::view.ClampX),
                      numbers::WrapU16(chain_view::view.ClampY));
  RunExperiment(FirstGrip::kAtOnce);
  chain_view::DrawImage(simulation::chain, chain_view::view);
  screen::MouseShow();
}

void ChangeCalcMode(CalculationMode mode) {
  simulation::chain.CalcMode = mode;
  chain_view::SelectCalcMode(simulation::chain, chain_view::view, mode);
  simulation::ApplyBoundaryKinds(simulation::chain);
}

void ChooseStepsPerImage() {
  toolkit::OpenMenuTab(menus::tree.StepsMenu, menus::kStepsCaption);
  const std::int16_t current = menus::ItemOf(menus::tree.StepsMenu, MenuAction::kStepsPerImage,
                                             screen::settings.StepsPerImage);
  if (current != 0) menus::tree.StepsMenu.Marks[1] = static_cast<std::uint8_t>(current);
  const std::int16_t choice = toolkit::RunMarkedMenu(menus::tree.StepsMenu);
  toolkit::CloseMenuTab(menus::tree.StepsMenu);
  if (menus::ActionOf(menus::tree.StepsMenu, choice) == MenuAction::kStepsPerImage) {
    screen::settings.StepsPerImage = menus::ValueOf(menus::tree.StepsMenu, choice);
  }
}

void EnterFormula() {
  screen::MouseHide();
  LeaveAltImageMode();
  std::uint8_t exit_key = 0;
  formula::DrawForm(formula::entry.FormulaForm);
  formula::EditForm(formula::entry.FormulaForm, exit_key);
  screen::ClearArea(screen::PlotArea);
  chain_view::PlotSetViewPort(true, chain_view::view.ChainPlotWin);
  simulation::chain.CalcMode = CalculationMode::kFormula;
  screen::settings.StepsPerImage = 1;
  chain_view::SelectCalcMode(simulation::chain, chain_view::view, CalculationMode::kFormula);
  simulation::ApplyBoundaryKinds(simulation::chain);
  chain_view::DrawImage(simulation::chain, chain_view::view);
  screen::MouseShow();
}

// Leaving the formula mode: its one step per image would make the wave or
// heat images crawl.
void LeaveFormulaSteps() {
  // Must be called before SelectCalcMode, which overwrites the mode tested here. Going from wave
  // to heat leaves the user's step count alone; only a change out of the formula mode sets it to
  // 10.
  if (simulation::chain.CalcMode == CalculationMode::kFormula) screen::settings.StepsPerImage = 10;
}

void CalcMenuAction() {
  switch (menus::ActionOf(menus::tree.CalcMenu, toolkit::RunMenu(menus::tree.CalcMenu))) {
    case MenuAction::kNextImage: {
      // Back onto this title, so the next pass tracks the bar right here.
      const std::int16_t title = menus::PlaceOf(MenuAction::kCalcMenu).title;
      screen::MouseSetPos(
          numbers::WrapU16(menus::tree.MenuBar.TitleStart[static_cast<std::size_t>(title)] + 30),
          10);
      chain_view::NextImage(simulation::chain, chain_view::view,
                            {.steps = screen::settings.StepsPerImage});
      break;
    }
    case MenuAction::kChooseStepsPerImage: ChooseStepsPerImage(); break;
    case MenuAction::kWaveMode:
      LeaveFormulaSteps();
      ChangeCalcMode(CalculationMode::kWave);
      break;
    case MenuAction::kHeatMode:
      LeaveFormulaSteps();
      ChangeCalcMode(CalculationMode::kHeat);
      break;
    case MenuAction::kFormulaMode:
      screen::WaitReleaseAndFlush();
      ChangeCalcMode(CalculationMode::kFormula);
      break;
    case MenuAction::kEnterFormula: EnterFormula(); break;
    case MenuAction::kNonstopRun: RunNonstop(); break;
    default: break;
  }
}

void FileTitleAction() { FileMenuAction(toolkit::RunMenu(menus::tree.FileMenu)); }

// What each title of the bar with a pull-down menu runs.
struct TitleMenu {
  MenuAction title;
  void (*run)();
};
// The experiment title has no row, as DispatchMenuChoice handles it before the table is searched.
// A title with an action but without a row would only have its highlight switched on and off.
constexpr TitleMenu kTitleMenus[] = {
    {MenuAction::kFileMenu, FileTitleAction},        {MenuAction::kImageMenu, ImageMenuAction},
    {MenuAction::kMaterialMenu, MaterialMenuAction}, {MenuAction::kStartMenu, StartMenuAction},
    {MenuAction::kBorderMenu, BorderMenuAction},     {MenuAction::kCalcMenu, CalcMenuAction},
};

void RunTitleMenu(std::int16_t title) {
  // The highlight is a toggle, so this call and the one at the end form a pair. An action that
  // redraws the bar in between must switch the highlight on again, or the last call would draw it
  // instead of removing it.
  toolkit::ToggleTitleHighlight(menus::tree.MenuBar, title);
  const MenuAction action = menus::ActionOf(menus::tree.MenuBar, title);
  for (const TitleMenu& menu : kTitleMenus) {
    if (menu.title == action) menu.run();
  }
  // A single MouseShow is enough, however many times the action hid the pointer.
  screen::MouseShow();
  run.StatusLineStale = true;
  // Waits until the click that ended the action is released, so that the next pass over the bar
  // does not take it for a new one.
  screen::WaitReleaseAndFlush();
  toolkit::ToggleTitleHighlight(menus::tree.MenuBar, title);
}

}  // namespace

void DispatchMenuChoice(std::int16_t title) {
  switch (menus::ActionOf(menus::tree.MenuBar, title)) {
    case MenuAction::kExperiment: ExperimentTitleAction(); break;
    case MenuAction::kNone: break;  // no title, or the blank one
    default: RunTitleMenu(title); break;
  }
}

void StartValueAction(MenuAction action) {
  switch (action) {
    case MenuAction::kBell: {
      screen::MouseSetPos(300, 200);
      screen::WaitReleaseAndFlush();
      std::int32_t index = 0;
      std::int32_t value = 0;
      chain_view::ChooseBellPosition(simulation::chain, chain_view::view, index, value);
      if (screen::MouseButtonDown() || screen::mouse.LastKey == machine::kEnterKey) {
        chain_view::AddBell(simulation::chain, numbers::Wrap16(simulation::chain.ClampIndex));
      }
      screen::DescendingBeep();
      screen::WaitReleaseAndFlush();
      chain_view::DrawImage(simulation::chain, chain_view::view);
      break;
    }
    case MenuAction::kPulseFromLeft:
      simulation::chain.LeftPulseCounter = simulation::PulseLength;
      break;
    case MenuAction::kPulseFromRight:
      simulation::chain.RightPulseCounter = simulation::PulseLength;
      break;
    default: break;
  }
}

}  // namespace shell
