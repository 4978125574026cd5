#include "shell/menu_dispatch.h"

#include <algorithm>
#include <array>

#include "formula/entry_screen.h"
#include "menus/config_files.h"
#include "menus/menu_tree.h"
#include "platform/graphics.h"
#include "screen/colours.h"
#include "shell/experiment.h"
#include "screen/pointer.h"
#include "shell/program.h"
#include "screen/run_settings.h"
#include "screen/screen_areas.h"
#include "simulation/boundaries.h"
#include "simulation/chain_state.h"
#include "simulation/display.h"
#include "simulation/start_values.h"
#include "simulation/step_rules.h"
#include "toolkit/file_list.h"
#include "toolkit/menu.h"

namespace shell {

namespace {

constexpr std::int16_t kImageTitle = 2;  // "  Bild  ", whose items change the colours
constexpr std::array<std::int16_t, 10> kStepsPerImageChoices = {1, 2, 5, 10, 15, 20, 30, 50, 75, 100};

// The three loads are deliberate: the step rule's set-up and the redraw reset
// values that the file stores, and each later load brings them back.
void LoadConfigurationFromList() {
  ConfigFileName = "*.cfg";
  toolkit::PickFile(ConfigFileName, menus::FileList);
  if (ConfigFileName.empty()) return;
  menus::LoadConfig(ConfigFileName);
  simulation::SelectStepRule(simulation::CalcMode);
  simulation::ApplyBoundaryKinds();
  menus::LoadConfig(ConfigFileName);
  simulation::SetupChainPlot();  // with the spacing of the loaded length
  simulation::RedrawPlot();
  menus::LoadConfig(ConfigFileName);
  formula::SetFormulaText(menus::StoredFormulaText);
  if (screen::StartInExperimentMode) {
    BringClampIntoGripBand();
    RunExperiment();
  }
  if (screen::StartInNonstopMode) RunNonstop();
  screen::MouseShow();
}

void FileMenuAction(std::int16_t choice) {
  LeaveAltImageMode();
  switch (choice) {
    case 1:
      simulation::ResetSimulation();
      formula::SetFormulaText(formula::DefaultFormula);
      screen::StepsPerImage = simulation::CalcMode == 3 ? 1 : 10;
      simulation::RedrawPlot();
      break;
    case 2:
      simulation::ClearChainValues();
      LeaveAltImageMode();
      simulation::ApplyBoundaryKinds();
      simulation::DrawImage();
      break;
    case 4: LoadConfigurationFromList(); break;
    case 5:
      screen::StartInExperimentMode = false;
      screen::StartInNonstopMode = false;
      menus::StoredFormulaText = formula::FormulaText.view();
      menus::SaveConfig();
      break;
    case 6:
      // Only the file carries the experiment start.
      screen::StartInExperimentMode = true;
      menus::StoredFormulaText = formula::FormulaText.view();
      menus::SaveConfig();
      screen::StartInExperimentMode = false;
      break;
    case 7:
      screen::StartInExperimentMode = false;
      screen::StartInNonstopMode = true;
      menus::StoredFormulaText = formula::FormulaText.view();
      menus::SaveConfig();
      screen::StartInNonstopMode = false;
      break;
    case 9: EndProgram();
    default: break;
  }
}

// The bar is drawn again in the new colours while the title's highlight is
// on; the highlight is put back, so that the toggle that closes the action
// removes it instead of drawing it.
void RefreshColours() {
  simulation::SetupDisplay();
  screen::MouseHide();
  screen::ClearArea(screen::PlotArea);
  menus::BuildMenuTree();
  formula::TakeFormColours();
  toolkit::DrawMenuBar(menus::MenuBar);
  toolkit::ToggleTitleHighlight(menus::MenuBar, kImageTitle);
  simulation::SelectStepRule(simulation::CalcMode);
  LeaveAltImageMode();
  simulation::DrawImage();
}

void ImageMenuAction() {
  menus::ImageMenu.Marks[1] = simulation::ChainLength == 64 ? 1 : simulation::ChainLength == 32 ? 2 : 3;
  toolkit::RunMarkedMenu(menus::ImageMenu);
  const std::int16_t choice = menus::ImageMenu.Choice;
  switch (choice) {
    case 1: simulation::SetChainLength(64); break;
    case 2: simulation::SetChainLength(32); break;
    case 3: simulation::SetChainLength(16); break;
    case 5:
      screen::InvertColours = !screen::InvertColours;
      RefreshColours();
      break;
    case 6:
      screen::MonoDisplay = !screen::MonoDisplay;
      RefreshColours();
      break;
    default: break;
  }
  if (choice >= 1 && choice <= 7) {
    LeaveAltImageMode();
    simulation::SetupDisplay();
    screen::ClearArea(screen::PlotArea);
    simulation::RedrawPlot();
    simulation::DrawModeBox();
  }
}

void MaterialMenuAction() {
  std::uint8_t coupling_item = 0;
  std::uint8_t deviation_item = 0;
  simulation::CurrentCouplingLevel(coupling_item, deviation_item);
  if (coupling_item != 0) menus::MaterialMenu.Marks[1] = coupling_item;
  if (deviation_item != 0) menus::MaterialMenu.Marks[2] = deviation_item;
  toolkit::RunMarkedMenu(menus::MaterialMenu);
  const std::int16_t choice = menus::MaterialMenu.Choice;
  switch (choice) {
    case 2: simulation::SetCoupling(1); break;
    case 3: simulation::SetCoupling(2); break;
    case 4: simulation::SetCoupling(3); break;
    case 7: simulation::SetMaterialDeviation(2); break;
    case 8: simulation::SetMaterialDeviation(3); break;
    case 9: simulation::SetMaterialDeviation(1); break;
    default: break;
  }
  if (choice > 0) simulation::UpdateMaterial2Couplings();
  if (choice > 6) {
    LeaveAltImageMode();
    simulation::ClearPlot();
    simulation::DrawImage();
  }
}

void StartMenuAction() {
  LeaveAltImageMode();
  constexpr auto kChoose = platform::Cp437("   Auswahl   ");
  constexpr auto kPlace = platform::Cp437("positionieren");
  toolkit::OpenMenuTab(menus::StartMenu, kChoose);
  toolkit::RunMenu(menus::StartMenu);
  const std::int16_t choice = menus::StartMenu.Choice;
  toolkit::CloseMenuTab(menus::StartMenu);
  toolkit::OpenMenuTab(menus::StartMenu, kPlace);
  if (choice != 0 && choice != 4) StartValueAction(choice);
  const bool redraw = choice > 1;
  toolkit::CloseMenuTab(menus::StartMenu);
  if (redraw) simulation::DrawImage();
}

// Returns the kind chosen (0 = none).
std::int16_t ChooseBoundaryKind(std::string_view caption, std::uint8_t mark) {
  toolkit::OpenMenuTab(menus::BoundaryKindMenu, caption);
  menus::BoundaryKindMenu.Marks[1] = mark;
  menus::BoundaryKindMenu.Choice = 0;
  toolkit::RunMarkedMenu(menus::BoundaryKindMenu);
  const std::int16_t kind = menus::BoundaryKindMenu.Choice;
  return kind;
}

void BorderMenuAction() {
  LeaveAltImageMode();
  bool redraw = false;
  toolkit::RunMenu(menus::BorderMenu);
  const std::int16_t choice = menus::BorderMenu.Choice;
  if (choice == 1 || choice == 2 || choice == 4) {
    constexpr auto kLeft = platform::Cp437("      links ");
    constexpr auto kRight = platform::Cp437("      rechts");
    constexpr auto kBoth = platform::Cp437("  alle Ränder");
    const std::string_view caption = choice == 1 ? kLeft.view() : choice == 2 ? kRight.view() : kBoth.view();
    const std::uint8_t mark = choice == 1   ? simulation::LeftBoundaryKind
                              : choice == 2 ? simulation::RightBoundaryKind
                                            : 0;
    const std::int16_t kind = ChooseBoundaryKind(caption, mark);
    if (kind > 0) {
      if (choice != 2) simulation::LeftBoundaryKind = static_cast<std::uint8_t>(kind);
      if (choice != 1) simulation::RightBoundaryKind = static_cast<std::uint8_t>(kind);
      simulation::ApplyBoundaryKinds();
    }
    toolkit::CloseMenuTab(menus::BoundaryKindMenu);
    // Fixed and driven ends change a drawn element at once; kinds that touch
    // only the cells beyond the ends redraw nothing visible.
    if (kind > 0) redraw = true;
  }
  if (redraw) simulation::DrawImage();
}

void ExperimentTitleAction() {
  LeaveAltImageMode();
  screen::ShowStatusLine(screen::MouseHelpText);
  simulation::ClampX = std::clamp<std::int16_t>(simulation::ClampX, 2, 638);
  // After an Esc the clamp is above the grip band, where the first drag would
  // put the chain at rest.
  BringClampIntoGripBand();
  simulation::ClampY = std::clamp<std::int16_t>(simulation::ClampY, 40, 450);
  screen::MouseSetPos(static_cast<std::uint16_t>(simulation::ClampX), static_cast<std::uint16_t>(simulation::ClampY));
  GrabPending = true;
  RunExperiment();
  simulation::DrawImage();
  screen::MouseShow();
}

void SelectCalcMode(std::int16_t mode) {
  simulation::CalcMode = mode;
  simulation::SelectStepRule(mode);
  simulation::ApplyBoundaryKinds();
}

void ChooseStepsPerImage() {
  constexpr auto kCaption = platform::Cp437("Zahl d. Rechenschritte");
  toolkit::OpenMenuTab(menus::StepsMenu, kCaption);
  for (std::size_t k = 0; k < kStepsPerImageChoices.size(); ++k) {
    if (kStepsPerImageChoices[k] == screen::StepsPerImage) menus::StepsMenu.Marks[1] = static_cast<std::uint8_t>(k + 1);
  }
  toolkit::RunMarkedMenu(menus::StepsMenu);
  toolkit::CloseMenuTab(menus::StepsMenu);
  const std::int16_t choice = menus::StepsMenu.Choice;
  if (choice >= 1 && choice <= 10) screen::StepsPerImage = kStepsPerImageChoices[static_cast<std::size_t>(choice - 1)];
}

void EnterFormula() {
  screen::MouseHide();
  LeaveAltImageMode();
  std::uint8_t exit_key = 0;
  formula::DrawForm(formula::FormulaForm);
  formula::EditForm(formula::FormulaForm, exit_key);
  screen::ClearArea(screen::PlotArea);
  simulation::PlotSetViewPort(true, simulation::ChainPlotWin);
  simulation::CalcMode = 3;
  screen::StepsPerImage = 1;
  simulation::SelectStepRule(3);
  simulation::ApplyBoundaryKinds();
  simulation::DrawImage();
  screen::MouseShow();
}

void CalcMenuAction() {
  toolkit::RunMenu(menus::CalcMenu);
  switch (menus::CalcMenu.Choice) {
    case 1:
      // Back onto this title, so the next pass tracks the bar right here.
      screen::MouseSetPos(static_cast<std::uint16_t>(menus::MenuBar.TitleStart[7] + 30), 10);
      simulation::ImageProc(screen::StepsPerImage, 0);
      break;
    case 2: ChooseStepsPerImage(); break;
    case 4:
      if (simulation::CalcMode == 3) screen::StepsPerImage = 10;
      SelectCalcMode(1);
      break;
    case 5:
      if (simulation::CalcMode == 3) screen::StepsPerImage = 10;
      SelectCalcMode(2);
      break;
    case 6:
      screen::WaitReleaseAndFlush();
      SelectCalcMode(3);
      break;
    case 8: EnterFormula(); break;
    case 10: RunNonstop(); break;
    default: break;
  }
}

void RunTitleMenu(std::int16_t title) {
  toolkit::ToggleTitleHighlight(menus::MenuBar, title);
  switch (title) {
    case 1:
      toolkit::RunMenu(menus::FileMenu);
      FileMenuAction(menus::FileMenu.Choice);
      break;
    case 2: ImageMenuAction(); break;
    case 3: MaterialMenuAction(); break;
    case 4: StartMenuAction(); break;
    case 5: BorderMenuAction(); break;
    case 7: CalcMenuAction(); break;
    default: break;
  }
  screen::MouseShow();
  toolkit::MenuLoopState = 0;
  screen::WaitReleaseAndFlush();
  toolkit::ToggleTitleHighlight(menus::MenuBar, title);
}

}  // namespace

void DispatchMenuChoice() {
  const std::int16_t title = menus::MenuBar.Choice;
  if (title == 6) {
    ExperimentTitleAction();
  } else if (title >= 1 && title <= 7) {
    RunTitleMenu(title);
  }
}

void StartValueAction(std::int16_t item) {
  switch (item) {
    case 1: {
      screen::MouseSetPos(300, 200);
      screen::WaitReleaseAndFlush();
      std::int32_t index = 0;
      std::int32_t value = 0;
      simulation::ChooseBellPosition(index, value);
      if (screen::MouseButtonDown() || screen::LastKey == 13) simulation::AddBell(static_cast<std::int16_t>(simulation::ClampIndex));
      screen::DescendingBeep();
      screen::WaitReleaseAndFlush();
      simulation::DrawImage();
      break;
    }
    case 2: simulation::LeftPulseCounter = simulation::PulseLength; break;
    case 3: simulation::RightPulseCounter = simulation::PulseLength; break;
    default: break;
  }
}

void ResetMenuDispatchState() { ConfigFileName.clear(); }

}  // namespace shell
