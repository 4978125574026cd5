/*
 * Brings the program up, then repeats a main loop pass until something halts it. ProgramMain
 * resets the globals and installs the state and quit callbacks before StartUp runs. StartUp puts
 * the command line between two halves, so that a loaded configuration is in place before the first
 * image is drawn. Each pass then handles a waiting key, polls the mouse, runs a menu title if the
 * pointer is on the bar, and refreshes the status line. The remaining functions work on the same
 * global chain, settings and colours and are shared with the menu code.
 */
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

// The ß and ü in these messages lie outside ASCII, so the texts are recoded for code page 437, and
// constexpr has that done at compile time.
constexpr auto kNoMouseText =
    machine::Cp437("Maus nicht (richtig) installiert !  -  Muß abbrechen !");
constexpr auto kNoChainMemory =
    machine::Cp437("Zu wenig Speicher für die Kette  -  Muß abbrechen !");

// Graphics has already been started when the mouse is checked, so text mode comes back before
// anything is written. The loop holds the message on the screen until a key is pressed.
void StopWithoutMouse() {
  machine::RestoreCrtMode();
  machine::GotoXY(12, 5);
  machine::WriteLine(kNoMouseText);
  while (!machine::KeyPressed()) {
  }
  machine::Halt(0);
}

// The chain arrays are the one allocation the program cannot do without.
void StopWithoutChainMemory() {
  machine::RestoreCrtMode();
  machine::WriteLine(kNoChainMemory);
  machine::Halt(1);
}

// The hooks below are set after InitSimulation has run on the same chain. A reset of the chain
// state after this point would lose them.
void RunUnitStartups() {
  InitExperimentUnit();
  simulation::InitSimulation(simulation::chain);
  screen::Click();
  chain_view::InitDisplayProcs(simulation::chain, chain_view::view);
  formula::InitFormulaUnit();
  // The shell joins the formula rule to the simulation, so that neither
  // subsystem's start-up needs the other: the rule evaluates the program's
  // formula text, which the form edits, on the program's engine.
  simulation::chain.FormulaStepProc = simulation::FormulaStepRule;
  // Addresses are stored here, not copies, so the rule reaches the text as it stands at each step,
  // even after the user has edited it.
  simulation::chain.Formula = {.engine = &formula::engine, .text = &formula::texts.FormulaText};
  // The model makes no sound: a step that separated colliding elements
  // calls the hook, and the click here does not wait.
  simulation::chain.CollisionHook = screen::ClickWithoutWaiting;
  // The recording's diagram names the mode and the ends as the menus do.
  recording::Recording.CalcModeCaptionOf = [](simulation::CalculationMode mode) {
    using simulation::CalculationMode;
    // Any mode other than heat and formula takes the wave caption.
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
  // With no argument the && stops early: ProcessCommandLine is not called and the default formula
  // stays.
  const bool config_loaded = machine::ParamCount() >= 1 && ProcessCommandLine();
  StartScreen();
  // A file opened by double-click or named on the command line runs its own
  // formula, as one loaded from the menu does: the engine's start has just
  // put the default back. A refused file leaves the last loaded one's copy.
  if (config_loaded) formula::SetFormulaText(config::StoredFormulaText);
  // Both flags may be set; the nonstop run then begins once the experiment returns. StartScreen
  // has already put the clamp at its start position.
  if (screen::settings.StartInExperimentMode) {
    RunExperiment();
    screen::ShowStatusLine(screen::areas.MouseHelpText);
  }
  if (screen::settings.StartInNonstopMode) RunNonstop();
  screen::MouseShow();
}

}  // namespace

// The order matters: MouseInstalled is tested only after the pointer start-up, and the chain must
// be allocated before it is reset and displayed. The pointer hidden here is shown again at the end
// of StartUp.
void StartMachineAndChain() {
  RunUnitStartups();
  machine::ClrScr();
  screen::StartGraphicsAndPointer();
  if (!screen::mouse.MouseInstalled) StopWithoutMouse();
  screen::MouseHide();
  if (!simulation::AllocateChain(simulation::chain)) StopWithoutChainMemory();
  screen::colours.InvertColours = false;
  chain_view::ResetSimulation(simulation::chain);
  chain_view::SetupDisplay(simulation::chain, chain_view::view);
}

// The menu tree must be built before its bar is drawn, and the calculation mode selected before
// the first image. That mode may come from a configuration loaded just before.
void StartScreen() {
  menus::BuildMenuTree();
  screen::InitStatusTexts();
  screen::ClearArea(screen::PlotArea);
  chain_view::SelectCalcMode(simulation::chain, chain_view::view, simulation::chain.CalcMode);
  formula::InitFormulaEngine(formula::engine, simulation::FormulaSeedOfChain(simulation::chain));
  chain_view::DrawImage(simulation::chain, chain_view::view);
  toolkit::DrawMenuBar(menus::tree.MenuBar);
  chain_view::view.ClampX = kStartClampX;
  chain_view::view.ClampY = kStartClampY;
}

namespace {

// Keys are handled before the mouse is polled, so a pointer moved by a key counts in the same
// pass. For example, Esc moves the pointer to y = 10, and since 10 < 18 the menu bar is tracked at
// once.
void MainLoopPass() {
  if (machine::KeyPressed()) {
    HandleKey();
    screen::FlushTypeAhead();
  }
  screen::MousePoll();
  // Stays 0 while the pointer is below the bar, and dispatching 0 does nothing.
  std::int16_t title = 0;
  if (screen::mouse.MouseY < 18) {
    title = toolkit::TrackMenuBar(menus::tree.MenuBar);
    run.StatusLineStale = true;
  }
  // Set before the dispatch, so that a state dump taken while the menu runs shows the title.
  run.MenuChoice = title;
  DispatchMenuChoice(title);
  // The state shows the bar's choice only while its menu runs.
  run.MenuChoice = 0;
  screen::MousePoll();
  if (run.StatusLineStale) {
    run.StatusLineStale = false;
    screen::ShowStatusLine(screen::areas.ContinueText);
  }
}

// Writes the comma first, so the object must already hold a member. The name is not escaped and
// must be plain text: "StepsPerImage" with 10 adds ,"StepsPerImage":10.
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
  switch (machine::ReadKey()) {
    case machine::kEscapeKey:
      // Esc has two stages: the first press leaves the alternative image mode, and the next one
      // moves the pointer onto the menu bar.
      if (screen::settings.AltImageMode) {
        LeaveAltImageMode();
      } else {
        screen::MouseSetPos(10, 10);
        screen::WaitReleaseAndFlush();
      }
      break;
    case '+':
      chain_view::NextImage(simulation::chain, chain_view::view,
                            {.steps = screen::settings.StepsPerImage});
      screen::MouseShow();
      break;
    case '-': StepImageBack(); break;
    // An extended key arrives as two reads, the marker and then the scan code. The second read is
    // needed even for keys without a use here, or their scan code would be taken for an ordinary
    // key.
    case machine::kExtendedKey:
      switch (static_cast<unsigned char>(machine::ReadKey())) {
        case machine::kScanLeft: screen::MovePointerBy(-screen::PointerStepX, 0); break;
        case machine::kScanRight: screen::MovePointerBy(screen::PointerStepX, 0); break;
        case machine::kScanUp: screen::MovePointerBy(0, -screen::PointerStepY); break;
        case machine::kScanDown: screen::MovePointerBy(0, screen::PointerStepY); break;
        default: break;
      }
      break;
    default: break;
  }
}

// Switches the chain to the reverse mode, computes one image with the usual number of steps, then
// switches back. SelectCalcMode follows each change of CalcMode, so that the rule and the mode
// agree.
void StepImageBack() {
  simulation::chain.CalcMode = simulation::Backwards(simulation::chain.CalcMode);
  chain_view::SelectCalcMode(simulation::chain, chain_view::view, simulation::chain.CalcMode);
  chain_view::NextImage(simulation::chain, chain_view::view,
                        {.steps = screen::settings.StepsPerImage});
  // Without this the chain would stay in the reverse mode, and later images would run backwards
  // too.
  simulation::chain.CalcMode = simulation::Forwards(simulation::chain.CalcMode);
  chain_view::SelectCalcMode(simulation::chain, chain_view::view, simulation::chain.CalcMode);
  screen::MouseShow();
}

// Callers use this freely before their own work: outside the mode it returns before touching the
// pointer or the plot, so the hide and show calls stay paired.
void LeaveAltImageMode() {
  if (!screen::settings.AltImageMode) return;
  screen::settings.AltImageMode = false;
  screen::MouseHide();
  screen::ClearArea(screen::PlotArea);
  chain_view::DrawModeBox(chain_view::view);
  machine::SetColor(screen::AccentColor);
  chain_view::DrawImage(simulation::chain, chain_view::view);
  screen::MouseShow();
}

void CloseGraphics() {
  screen::MouseHide();
  machine::RestoreCrtMode();
  machine::CloseGraph();
}

void ClearTextScreen() {
  machine::RestoreCrtMode();
  machine::ClrScr();
}

// The menu's switch has no break after this call, so it must never return; Halt sees to that.
void EndProgram() {
  CloseGraphics();
  ClearTextScreen();
  machine::Halt(0);
}

config::ConfigSources ProgramConfigSources(const machine::String30& formula) {
  return {.chain = simulation::chain,
          .settings = screen::settings,
          .colours = screen::colours,
          .formula = formula};
}

// A load leaves the formula in use alone. The caller passes the stored copy to SetFormulaText once
// the load has succeeded, as StartUp does.
config::ConfigTargets ProgramConfigTargets() {
  return {.chain = simulation::chain,
          .settings = screen::settings,
          .colours = screen::colours,
          .formula = config::StoredFormulaText,
          .view = chain_view::view};
}

// The simulation's members come first and without a leading comma; each later member brings its
// own.
std::string ProgramStateJson() {
  std::string json = "{";
  json += simulation::SimulationStateJson(simulation::chain);
  // The cast picks the number overload: a 16-bit integer converts equally well to long long and
  // bool, so the call would be ambiguous without it.
  AppendMember(json, "StepsPerImage", static_cast<long long>(screen::settings.StepsPerImage));
  AppendMember(json, "InvertColours", screen::colours.InvertColours);
  AppendMember(json, "MonoDisplay", screen::colours.MonoDisplay);
  AppendMember(json, "AltImageMode", screen::settings.AltImageMode);
  AppendMember(json, "StartInExperimentMode", screen::settings.StartInExperimentMode);
  AppendMember(json, "StartInNonstopMode", screen::settings.StartInNonstopMode);
  AppendMember(json, "MenuChoice", static_cast<long long>(run.MenuChoice));
  AppendMember(json, "MenuLoopState", static_cast<long long>(toolkit::menu_loop.MenuLoopState));
  const machine::MousePointerState pointer = machine::CurrentMousePointer();
  AppendMember(json, "PointerX", static_cast<long long>(pointer.x));
  AppendMember(json, "PointerY", static_cast<long long>(pointer.y));
  AppendMember(json, "PointerVisible", pointer.visible);
  json += ",\"StatusText\":";
  // The status text is free text, so it is quoted by JsonQuoted, unlike the fixed member names.
  json += machine::JsonQuoted(screen::CurrentStatusText());
  for (const std::string& members : {formula::FormulaStateJson(), ExperimentStateJson()}) {
    json += ',';
    json += members;
  }
  json += '}';
  return json;
}

// Must run before the unit start-ups, whose hooks and settings it would otherwise wipe out. A
// module that gains global state needs its reset added here.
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
  chain_view::ResetDisplayState();
  recording::ResetRecordingState();
  formula::ResetFormulaState();
  toolkit::ResetMenuState();
  menus::ResetMenuTreeState();
  menus::ResetConfigState();
}

// The callbacks are installed before StartUp, since an experiment or nonstop run can already take
// place inside it. The loop has no exit of its own.
void ProgramMain() {
  ResetProgramState();
  machine::SetStateDumper([] { return ProgramStateJson(); });
  machine::SetQuitHandler([] { EndProgram(); });
  StartUp();
  for (;;) MainLoopPass();
}

}  // namespace shell
