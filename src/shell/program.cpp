#include "shell/program.h"

#include <string>

#include "chain_view/display.h"
#include "chain_view/mode_box.h"
#include "chain_view/start_values.h"
#include "config/config_codec.h"
#include "formula/entry_screen.h"
#include "formula/formula_text.h"
#include "machine/backend.h"
#include "machine/dos/dos.h"
#include "machine/dos/keyboard.h"
#include "machine/graphics/graphics.h"
#include "menus/config_files.h"
#include "menus/menu_tree.h"
#include "recording/recording.h"
#include "screen/colours.h"
#include "screen/graphics_startup.h"
#include "screen/pointer.h"
#include "screen/run_settings.h"
#include "screen/screen_areas.h"
#include "screen/tones.h"
#include "shell/command_line.h"
#include "shell/experiment.h"
#include "shell/menu_dispatch.h"
#include "shell/title_screen.h"
#include "simulation/boundaries.h"
#include "simulation/chain_state.h"
#include "simulation/formula_step_rule.h"
#include "simulation/step_rules.h"
#include "toolkit/file_list.h"
#include "toolkit/menu.h"

namespace shell {

namespace {

constexpr auto kNoMouseText =
    platform::Cp437("Maus nicht (richtig) installiert !  -  Muß abbrechen !");
constexpr auto kNoChainMemory =
    platform::Cp437("Zu wenig Speicher für die Kette  -  Muß abbrechen !");

void StopWithoutMouse() {
  platform::RestoreCrtMode();
  platform::GotoXY(12, 5);
  platform::WriteLine(kNoMouseText);
  while (!platform::KeyPressed()) {
  }
  platform::Halt(0);
}

// The chain arrays are the one allocation the program cannot do without.
void StopWithoutChainMemory() {
  platform::RestoreCrtMode();
  platform::WriteLine(kNoChainMemory);
  platform::Halt(1);
}

void RunUnitStartups() {
  InitExperimentUnit();
  simulation::InitSimulation(simulation::chain);
  screen::Click();
  simulation::InitDisplayProcs(simulation::chain, simulation::chain_view);
  formula::InitFormulaUnit();
  // The shell joins the formula rule to the simulation, so that neither
  // subsystem's start-up needs the other.
  simulation::chain.FormulaStepProc = simulation::FormulaStepRule;
  // The model makes no sound: a step that separated colliding elements
  // calls the hook, and the click here does not wait.
  simulation::chain.CollisionHook = screen::ClickWithoutWaiting;
  // The recording's diagram names the mode and the ends as the menus do.
  recording::Recording.CalcModeCaptionOf = [](simulation::CalculationMode mode) {
    using simulation::CalculationMode;
    const menus::MenuAction item = mode == CalculationMode::kHeat ? menus::MenuAction::kHeatMode
                                   : mode == CalculationMode::kFormula
                                       ? menus::MenuAction::kFormulaMode
                                       : menus::MenuAction::kWaveMode;
    return menus::CaptionOf(item);
  };
  recording::Recording.BoundaryKindCaptionOf = [](simulation::BoundaryKind kind) {
    return menus::CaptionOf(menus::MenuAction::kBoundaryKind, static_cast<std::int16_t>(kind));
  };
}

void StartUp() {
  StartMachineAndChain();
  const bool config_loaded = platform::ParamCount() >= 1 && ProcessCommandLine();
  StartScreen();
  // A file opened by double-click or named on the command line runs its own
  // formula, as one loaded from the menu does: the engine's start has just
  // put the default back. A refused file leaves the last loaded one's copy.
  if (config_loaded) formula::SetFormulaText(config::StoredFormulaText);
  if (screen::settings.StartInExperimentMode) {
    RunExperiment();
    screen::ShowStatusLine(screen::areas.MouseHelpText);
  }
  if (screen::settings.StartInNonstopMode) RunNonstop();
  screen::MouseShow();
}

}  // namespace

void StartMachineAndChain() {
  RunUnitStartups();
  platform::ClrScr();
  screen::StartGraphicsAndPointer();
  if (!screen::mouse.MouseInstalled) StopWithoutMouse();
  screen::MouseHide();
  if (!simulation::AllocateChain(simulation::chain)) StopWithoutChainMemory();
  screen::colours.InvertColours = false;
  simulation::ResetSimulation(simulation::chain);
  simulation::SetupDisplay(simulation::chain, simulation::chain_view);
}

void StartScreen() {
  menus::BuildMenuTree();
  screen::InitStatusTexts();
  screen::ClearArea(screen::PlotArea);
  simulation::SelectCalcMode(simulation::chain, simulation::chain_view, simulation::chain.CalcMode);
  formula::InitFormulaEngine(simulation::FormulaSeedOfChain(simulation::chain));
  simulation::DrawImage(simulation::chain, simulation::chain_view);
  toolkit::DrawMenuBar(menus::tree.MenuBar);
  simulation::chain_view.ClampX = kStartClampX;
  simulation::chain_view.ClampY = kStartClampY;
}

namespace {

void MainLoopPass() {
  if (platform::KeyPressed()) {
    HandleKey();
    screen::FlushTypeAhead();
  }
  screen::MousePoll();
  std::int16_t title = 0;
  if (screen::mouse.MouseY < 18) {
    title = toolkit::TrackMenuBar(menus::tree.MenuBar);
    run.StatusLineStale = true;
  }
  DispatchMenuChoice(title);
  // The state shows the bar's choice only while its menu runs.
  menus::tree.MenuBar.Choice = 0;
  screen::MousePoll();
  if (run.StatusLineStale) {
    run.StatusLineStale = false;
    screen::ShowStatusLine(screen::areas.ContinueText);
  }
}

void AppendMember(std::string& json, const char* name, long long value) {
  json += ",\"";
  json += name;
  json += "\":";
  json += std::to_string(value);
}

void AppendMember(std::string& json, const char* name, bool value) {
  json += ",\"";
  json += name;
  json += value ? "\":true" : "\":false";
}

}  // namespace

void HandleKey() {
  switch (platform::ReadKey()) {
    case platform::kEscapeKey:
      if (screen::settings.AltImageMode) {
        LeaveAltImageMode();
      } else {
        screen::MouseSetPos(10, 10);
        screen::WaitReleaseAndFlush();
      }
      break;
    case '+':
      simulation::NextImage(simulation::chain, simulation::chain_view,
                            {.steps = screen::settings.StepsPerImage});
      screen::MouseShow();
      break;
    case '-': StepImageBack(); break;
    case platform::kExtendedKey:
      switch (static_cast<unsigned char>(platform::ReadKey())) {
        case platform::kScanLeft: screen::MovePointerBy(-screen::PointerStepX, 0); break;
        case platform::kScanRight: screen::MovePointerBy(screen::PointerStepX, 0); break;
        case platform::kScanUp: screen::MovePointerBy(0, -screen::PointerStepY); break;
        case platform::kScanDown: screen::MovePointerBy(0, screen::PointerStepY); break;
        default: break;
      }
      break;
    default: break;
  }
}

void StepImageBack() {
  simulation::chain.CalcMode = simulation::Backwards(simulation::chain.CalcMode);
  simulation::SelectCalcMode(simulation::chain, simulation::chain_view, simulation::chain.CalcMode);
  simulation::NextImage(simulation::chain, simulation::chain_view,
                        {.steps = screen::settings.StepsPerImage});
  simulation::chain.CalcMode = simulation::Forwards(simulation::chain.CalcMode);
  simulation::SelectCalcMode(simulation::chain, simulation::chain_view, simulation::chain.CalcMode);
  screen::MouseShow();
}

void LeaveAltImageMode() {
  if (!screen::settings.AltImageMode) return;
  screen::settings.AltImageMode = false;
  screen::MouseHide();
  screen::ClearArea(screen::PlotArea);
  simulation::DrawModeBox(simulation::chain_view);
  platform::SetColor(screen::AccentColor);
  simulation::DrawImage(simulation::chain, simulation::chain_view);
  screen::MouseShow();
}

void CloseGraphics() {
  screen::MouseHide();
  platform::RestoreCrtMode();
  platform::CloseGraph();
}

void ClearTextScreen() {
  platform::RestoreCrtMode();
  platform::ClrScr();
}

void EndProgram() {
  CloseGraphics();
  ClearTextScreen();
  platform::Halt(0);
}

std::string ProgramStateJson() {
  std::string json = "{";
  json += simulation::SimulationStateJson(simulation::chain);
  AppendMember(json, "StepsPerImage", static_cast<long long>(screen::settings.StepsPerImage));
  AppendMember(json, "InvertColours", screen::colours.InvertColours);
  AppendMember(json, "MonoDisplay", screen::colours.MonoDisplay);
  AppendMember(json, "AltImageMode", screen::settings.AltImageMode);
  AppendMember(json, "StartInExperimentMode", screen::settings.StartInExperimentMode);
  AppendMember(json, "StartInNonstopMode", screen::settings.StartInNonstopMode);
  AppendMember(json, "MenuChoice", static_cast<long long>(menus::tree.MenuBar.Choice));
  AppendMember(json, "MenuLoopState", static_cast<long long>(toolkit::menu_loop.MenuLoopState));
  const platform::MousePointerState pointer = platform::CurrentMousePointer();
  AppendMember(json, "PointerX", static_cast<long long>(pointer.x));
  AppendMember(json, "PointerY", static_cast<long long>(pointer.y));
  AppendMember(json, "PointerVisible", pointer.visible);
  json += ",\"StatusText\":";
  json += platform::JsonQuoted(screen::CurrentStatusText());
  for (const std::string& members : {formula::FormulaStateJson(), ExperimentStateJson()}) {
    json += ',';
    json += members;
  }
  json += '}';
  return json;
}

void ResetProgramState() {
  screen::ResetPointerState();
  screen::ResetGraphicsStartupState();
  screen::ResetColourState();
  screen::ResetScreenAreaState();
  screen::ResetRunSettings();
  ResetRunState();
  ResetExperimentState();
  simulation::ResetChainState();
  simulation::ResetBoundaryState();
  simulation::ResetDisplayState();
  recording::ResetRecordingState();
  formula::ResetFormulaState();
  toolkit::ResetMenuState();
  menus::ResetMenuTreeState();
  menus::ResetConfigState();
}

void ProgramMain() {
  ResetProgramState();
  platform::SetStateDumper([] { return ProgramStateJson(); });
  platform::SetQuitHandler([] { EndProgram(); });
  StartUp();
  for (;;) MainLoopPass();
}

}  // namespace shell
