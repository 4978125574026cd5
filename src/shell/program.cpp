#include "shell/program.h"

#include "platform/graphics.h"
#include "platform/keyboard.h"
#include "shell/colours.h"
#include "shell/graphics_startup.h"
#include "shell/pointer.h"
#include "shell/screen_areas.h"

namespace shell {

namespace {

constexpr auto kNoMouseText = platform::Cp437("Maus nicht (richtig) installiert !  -  Muß abbrechen !");

void HandleKey() {
  LastKey = platform::ReadKey();
  if (LastKey == 27) {
    MouseSetPos(10, 10);
    WaitReleaseAndFlush();
  } else if (LastKey == 0) {
    LastKey = platform::ReadKey();
    switch (static_cast<unsigned char>(LastKey)) {
      case 75: MovePointerBy(-PointerStepX, 0); break;
      case 77: MovePointerBy(PointerStepX, 0); break;
      case 72: MovePointerBy(0, -PointerStepY); break;
      case 80: MovePointerBy(0, PointerStepY); break;
      default: break;
    }
  }
}

}  // namespace

void ResetProgramState() {
  ResetPointerState();
  ResetGraphicsStartupState();
  ResetColourState();
  ResetScreenAreaState();
}

void ProgramMain() {
  ResetProgramState();
  platform::ClrScr();
  RegisterDrivers();
  RegisterFonts();
  StartGraphics();
  MouseInit();
  SetPointerLimits();
  if (!MouseInstalled) {
    platform::RestoreCrtMode();
    platform::GotoXY(12, 5);
    platform::WriteLine(kNoMouseText);
    while (!platform::KeyPressed()) {
    }
    platform::Halt(0);
  }
  MouseHide();
  SetupColours();
  MouseShow();
  for (;;) {
    if (platform::KeyPressed()) {
      HandleKey();
      FlushTypeAhead();
    }
    MousePoll();
  }
}

}  // namespace shell
