// Arbitrary bytes as the user's formula: up to 255 of them go to
// formula::Evaluate. Nothing may crash, hang or overflow, the status is one of
// 0, 1, 2, 5, 6, the value is 0 unless the status is 1 or 2, and it is
// always finite. A parse-stack overflow waits for a key: the machine below
// always has one.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "formula/engine.h"
#include "formula/entry_screen.h"
#include "machine/backend.h"
#include "machine/dos/keyboard.h"
#include "machine/graphics/graphics.h"

namespace {

// A machine without time or screen whose keyboard is never empty.
std::uint64_t clock_us = 0;
void Present(const machine::Frame&) {}
void Pump(int) { machine::PushKey(' '); }
void DelayMs(std::uint32_t ms) { clock_us += static_cast<std::uint64_t>(ms) * 1000; }
std::uint64_t ClockUs() { return clock_us; }
void Sound(std::uint16_t) {}
void WarpPointer(int, int) {}

void Start() {
  machine::Backend backend;
  backend.present = Present;
  backend.pump = Pump;
  backend.delay = DelayMs;
  backend.clock_us = ClockUs;
  backend.sound = Sound;
  backend.warp_pointer = WarpPointer;
  machine::InstallBackend(backend);
  // In graphics mode with direct video the overflow message goes to the
  // hidden text page instead of the terminal.
  machine::RegisterBGIdriver(machine::kVgaDriver);
  std::int16_t driver = machine::kDetect;
  std::int16_t mode = 0;
  machine::InitGraph(driver, mode, "");
  machine::SetDirectVideo(true);
  // The seven variables with values of a chain in motion.
  formula::CreateVariable(formula::engine, formula::kCellY, 1234567);
  formula::CreateVariable(formula::engine, formula::kCellYn, -7654321);
  formula::CreateVariable(formula::engine, formula::kCellYa, 1200000);
  formula::CreateVariable(formula::engine, formula::kCellK, 0.01f);
  formula::CreateVariable(formula::engine, formula::kCellDl, -34567);
  formula::CreateVariable(formula::engine, formula::kCellDr, 2147483647);
  formula::CreateVariable(formula::engine, formula::kCellA, numbers::Extended(100000000000));
}

void Fail(const char* what, std::string_view text, std::int16_t status, numbers::Extended value) {
  std::fprintf(stderr, "fuzz_formula: %s: status %d, value %g, text \"%.*s\"\n", what, status,
               static_cast<double>(value), static_cast<int>(text.size()), text.data());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool started = (Start(), true);
  (void)started;
  const std::string_view text(reinterpret_cast<const char*>(data), size < 255 ? size : 255);
  const formula::Evaluation e = formula::Evaluate(formula::engine, text);
  const std::int16_t status = e.status;
  const numbers::Extended value = e.value;
  switch (status) {
    case formula::kStatusValue:
    case formula::kStatusValueWithVariables:
      if (!numbers::IsFinite(value))
        Fail("a computed value that is not finite", text, status, value);
      break;
    case formula::kStatusSyntaxError:
    case formula::kStatusEvalError:
    case formula::kStatusEvalErrorWithVariables:
      if (value != 0) Fail("an unusable formula whose value is not 0", text, status, value);
      break;
    default: Fail("a status outside 0, 1, 2, 5, 6", text, status, value);
  }
  return 0;
}
