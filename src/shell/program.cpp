#include "shell/program.h"

#include <string>

#include "formula/entry_screen.h"
#include "menus/config_files.h"
#include "menus/menu_tree.h"
#include "platform/backend.h"
#include "platform/dos.h"
#include "platform/graphics.h"
#include "platform/keyboard.h"
#include "shell/colours.h"
#include "shell/command_line.h"
#include "shell/experiment.h"
#include "shell/graphics_startup.h"
#include "shell/menu_dispatch.h"
#include "shell/pointer.h"
#include "shell/run_settings.h"
#include "shell/screen_areas.h"
#include "shell/title_screen.h"
#include "simulation/boundaries.h"
#include "simulation/chain_state.h"
#include "simulation/display.h"
#include "simulation/start_values.h"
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
  simulation::InitSimulation();
  simulation::InitDisplayProcs();
  formula::InitFormulaUnit();
}

void StartUp() {
  StartMachineAndChain();
  if (platform::ParamCount() >= 1) ProcessCommandLine();
  StartScreen();
  if (StartInExperimentMode) {
    RunExperiment();
    ShowStatusLine(MouseHelpText);
  }
  if (StartInNonstopMode) RunNonstop();
  MouseShow();
}

}  // namespace

void StartMachineAndChain() {
  RunUnitStartups();
  platform::ClrScr();
  RegisterDrivers();
  RegisterFonts();
  StartGraphics();
  MouseInit();
  SetPointerLimits();
  if (!MouseInstalled) StopWithoutMouse();
  MouseHide();
  if (!simulation::AllocateChain()) StopWithoutChainMemory();
  InvertColours = false;
  simulation::ResetSimulation();
  simulation::SetupDisplay();
}

void StartScreen() {
  menus::BuildMenuTree();
  InitStatusTexts();
  ClearArea(PlotArea);
  simulation::SelectStepRule(simulation::CalcMode);
  formula::InitFormulaEngine();
  simulation::DrawImage();
  toolkit::DrawMenuBar(menus::MenuBar);
  simulation::ClampX = 10;
  simulation::ClampY = 280;
}

namespace {

void MainLoopPass() {
  if (platform::KeyPressed()) {
    HandleKey();
    FlushTypeAhead();
  }
  MousePoll();
  if (MouseY < 18) {
    toolkit::TrackMenuBar(menus::MenuBar);
    toolkit::MenuLoopState = 0;
  }
  DispatchMenuChoice();
  menus::MenuBar.Choice = 0;
  MousePoll();
  if (toolkit::MenuLoopState == 0) {
    toolkit::MenuLoopState = 1;
    ShowStatusLine(ContinueText);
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
  LastKey = platform::ReadKey();
  switch (LastKey) {
    case 27:
      if (AltImageMode) {
        LeaveAltImageMode();
      } else {
        MouseSetPos(10, 10);
        WaitReleaseAndFlush();
      }
      break;
    case '+':
      simulation::ImageProc(StepsPerImage, 0);
      MouseShow();
      break;
    case '-':
      StepImageBack();
      break;
    case 0:
      LastKey = platform::ReadKey();
      switch (static_cast<unsigned char>(LastKey)) {
        case platform::kScanLeft: MovePointerBy(-PointerStepX, 0); break;
        case platform::kScanRight: MovePointerBy(PointerStepX, 0); break;
        case platform::kScanUp: MovePointerBy(0, -PointerStepY); break;
        case platform::kScanDown: MovePointerBy(0, PointerStepY); break;
        default: break;
      }
      break;
    default:
      break;
  }
}

void StepImageBack() {
  simulation::CalcMode = static_cast<std::int16_t>(simulation::CalcMode + 10);
  simulation::SelectStepRule(simulation::CalcMode);
  simulation::ImageProc(StepsPerImage, 0);
  simulation::CalcMode = static_cast<std::int16_t>(simulation::CalcMode - 10);
  simulation::SelectStepRule(simulation::CalcMode);
  MouseShow();
}

void LeaveAltImageMode() {
  if (!AltImageMode) return;
  AltImageMode = false;
  simulation::ImageProc = simulation::NextImage;
  MouseHide();
  ClearArea(PlotArea);
  simulation::DrawModeBox();
  platform::SetColor(AccentColor);
  simulation::DrawImage();
  MouseShow();
}

void CloseGraphics() {
  MouseHide();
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
  json += simulation::SimulationStateJson();
  AppendMember(json, "StepsPerImage", static_cast<long long>(StepsPerImage));
  AppendMember(json, "InvertColours", InvertColours);
  AppendMember(json, "MonoDisplay", MonoDisplay);
  AppendMember(json, "AltImageMode", AltImageMode);
  AppendMember(json, "StartInExperimentMode", StartInExperimentMode);
  AppendMember(json, "StartInNonstopMode", StartInNonstopMode);
  AppendMember(json, "MenuChoice", static_cast<long long>(menus::MenuBar.Choice));
  AppendMember(json, "MenuLoopState", static_cast<long long>(toolkit::MenuLoopState));
  const platform::MousePointerState pointer = platform::CurrentMousePointer();
  AppendMember(json, "PointerX", static_cast<long long>(pointer.x));
  AppendMember(json, "PointerY", static_cast<long long>(pointer.y));
  AppendMember(json, "PointerVisible", pointer.visible);
  json += ",\"StatusText\":";
  json += platform::JsonQuoted(CurrentStatusText());
  for (const std::string& members : {formula::FormulaStateJson(), ExperimentStateJson()}) {
    json += ',';
    json += members;
  }
  json += '}';
  return json;
}

void ResetProgramState() {
  ResetPointerState();
  ResetGraphicsStartupState();
  ResetColourState();
  ResetScreenAreaState();
  ResetRunSettings();
  ResetMenuDispatchState();
  ResetExperimentState();
  ResetCommandLineState();
  ResetTitleScreenState();
  simulation::ResetChainState();
  simulation::ResetStepRuleState();
  simulation::ResetBoundaryState();
  simulation::ResetDisplayState();
  simulation::ResetStartValueState();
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
