/*
 * Brings up the graphics screen and arranges its teardown. StartGraphicsAndPointer runs the steps
 * in order: drivers and fonts are registered before InitGraphics opens a mode, and the pointer
 * comes last because its limits depend on the screen size stored in startup. A failed registration
 * or a failed opening prints a message and halts with code 1.
 */
#include "screen/graphics_startup.h"

#include <string>

#include "machine/dos/keyboard.h"
#include "machine/graphics/graphics.h"
#include "numbers/numbers.h"
#include "screen/pointer.h"

namespace screen {

void RegisterDrivers() {
  if (machine::RegisterBGIdriver(machine::kVgaDriver) < 0) RegistrationError("EGA/VGA");
  if (machine::RegisterBGIdriver(machine::kHercMonoDriver) < 0) RegistrationError("Herc");
}

void RegisterFonts() {
  if (machine::RegisterBGIfont(machine::kSansSerifFont) < 0) RegistrationError("SansSerif");
  if (machine::RegisterBGIfont(machine::kSmallFont) < 0) RegistrationError("Small");
  if (machine::RegisterBGIfont(machine::kTriplexFont) < 0) RegistrationError("Triplex");
}

// Call it straight after the failed registration, since GraphResult reports on the latest graphics
// operation.
void RegistrationError(std::string_view name) {
  std::string line(name);
  line += ": ";
  line += machine::GraphErrorMsg(machine::GraphResult());
  machine::WriteLine(line);
  machine::Halt(1);
}

void InitGraphics(std::int16_t driver, std::int16_t mode) {
  // Console text from now on is drawn into the graphics screen.
  machine::SetDirectVideo(false);
  // Hooked in before InitGraph, so the Halt below also passes through GraphicsExitProc. Run this
  // once per program: a second call would save GraphicsExitProc as its own predecessor.
  startup.SavedExitProc = machine::ExitProc;
  machine::ExitProc = GraphicsExitProc;

  startup.GraphDriver = driver;
  startup.GraphMode = mode;
  // Detection replaces the requested driver and mode in startup with those found; StartGraphics
  // then reads GraphMode from there.
  machine::InitGraph(startup.GraphDriver, startup.GraphMode, "");
  // Reading GraphResult clears the BGI error code, so it is kept for the tests and the message.
  const std::int16_t error = machine::GraphResult();
  if (error != machine::grOk) {
    std::string line = "Graphics error: ";
    line += machine::GraphErrorMsg(error);
    machine::WriteLine(line);
    if (error == machine::grFileNotFound) {
      machine::WriteLine("Falscher BGI-Pfad.");
      machine::WriteLine("BGI-Dateien ins aktuelle Verzeichnis legen!");
    }
    machine::Halt(1);
  }
  startup.DisplayMaxX = numbers::WrapU16(machine::GetMaxX());
  startup.DisplayMaxY = numbers::WrapU16(machine::GetMaxY());
}

void StartGraphics() {
  InitGraphics(machine::kDetect, 0);
  machine::SetGraphMode(startup.GraphMode);
  // The Hercules card needed its BIOS mode byte set to show a pointer; our
  // driver draws the pointer in every mode, so nothing is left to do here.
}

void StartGraphicsAndPointer() {
  RegisterDrivers();
  RegisterFonts();
  StartGraphics();
  MouseInit();
  SetPointerLimits();
}

void GraphicsExitProc() {
  // Puts the earlier handler back first, so the exit chain goes on with it instead of returning
  // here.
  machine::ExitProc = startup.SavedExitProc;
  machine::RestoreCrtMode();
  machine::CloseGraph();
}

void ResetGraphicsStartupState() { startup = GraphicsStartup{}; }

}  // namespace screen
