/*
 * Brings the display from text into graphics mode and arranges the way back.
 * StartGraphicsAndPointer runs the steps in their required order: drivers and fonts are
 * registered, the mode is opened, and the mouse follows once the screen size is known. The startup
 * record carries the chosen mode, the screen size and the earlier exit procedure between the
 * steps. A failed registration or a failed opening ends the program.
 */
#include "screen/graphics_startup.h"

#include <string>

#include "machine/dos/keyboard.h"
#include "machine/graphics/graphics.h"
#include "numbers/numbers.h"
#include "screen/pointer.h"

namespace screen {

void RegisterDrivers() {
  if (platform::RegisterBGIdriver(platform::kVgaDriver) < 0) RegistrationError("EGA/VGA");
  if (platform::RegisterBGIdriver(platform::kHercMonoDriver) < 0) RegistrationError("Herc");
}

void RegisterFonts() {
  if (platform::RegisterBGIfont(platform::kSansSerifFont) < 0) RegistrationError("SansSerif");
  if (platform::RegisterBGIfont(platform::kSmallFont) < 0) RegistrationError("Small");
  if (platform::RegisterBGIfont(platform::kTriplexFont) < 0) RegistrationError("Triplex");
}

void RegistrationError(std::string_view name) {
  std::string line(name);
  line += ": ";
  line += platform::GraphErrorMsg(platform::GraphResult());
  platform::WriteLine(line);
  platform::Halt(1);
}

// Call this once per run: a second call would save GraphicsExitProc as its own predecessor.
void InitGraphics(std::int16_t driver, std::int16_t mode) {
  // Console text from now on is drawn into the graphics screen.
  platform::SetDirectVideo(false);
  // Hooked in before the mode is opened, so the Halt below also passes through GraphicsExitProc.
  startup.SavedExitProc = platform::ExitProc;
  platform::ExitProc = GraphicsExitProc;

  startup.GraphDriver = driver;
  startup.GraphMode = mode;
  platform::InitGraph(startup.GraphDriver, startup.GraphMode, "");
  // Read once and kept, because BGI clears the code on reading and it is needed for both the
  // message and the comparison.
  const std::int16_t error = platform::GraphResult();
  if (error != platform::grOk) {
    std::string line = "Graphics error: ";
    line += platform::GraphErrorMsg(error);
    platform::WriteLine(line);
    if (error == platform::grFileNotFound) {
      platform::WriteLine("Falscher BGI-Pfad.");
      platform::WriteLine("BGI-Dateien ins aktuelle Verzeichnis legen!");
    }
    platform::Halt(1);
  }
  startup.DisplayMaxX = platform::WrapU16(platform::GetMaxX());
  startup.DisplayMaxY = platform::WrapU16(platform::GetMaxY());
}

void StartGraphics() {
  InitGraphics(platform::kDetect, 0);
  // InitGraph has replaced the 0 passed with kDetect by the mode it selected, so this sets the
  // detected mode.
  platform::SetGraphMode(startup.GraphMode);
  // The Hercules card needed its BIOS mode byte set to show a pointer; our
  // driver draws the pointer in every mode, so nothing is left to do here.
}

void StartGraphicsAndPointer() {
  RegisterDrivers();
  RegisterFonts();
  StartGraphics();
  MouseInit();
  // Needs DisplayMaxX and DisplayMaxY, which InitGraphics fills.
  SetPointerLimits();
}

void GraphicsExitProc() {
  // Putting the saved procedure back first keeps the exit chain intact and stops this one from
  // running again.
  platform::ExitProc = startup.SavedExitProc;
  platform::RestoreCrtMode();
  platform::CloseGraph();
}

void ResetGraphicsStartupState() { startup = GraphicsStartup{}; }

}  // namespace screen
