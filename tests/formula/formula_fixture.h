// A scripted machine in graphics mode with the formula engine started the
// way the program's start-up leaves it, for the formula engine's tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "backends/scripted/scripted.h"
#include "formula/entry_screen.h"
#include "formula/evaluator.h"
#include "formula/message_line.h"
#include "machine/dos/dos.h"
#include "machine/dos/keyboard.h"
#include "machine/graphics/graphics.h"
#include "screen/colours.h"
#include "screen/graphics_startup.h"
#include "screen/screen_areas.h"
#include "screen_fixture.h"

namespace formula_test {

// Graphics as the shell's start-up leaves it, the colour slots filled, the
// screen areas laid out, and the formula unit and engine started (the
// variables from an all-zero seed, as from a chain not yet allocated).
inline void StartFormulaMachine(const scripted::Options& options = {}) {
  formula::ResetFormulaState();
  formula::InitFormulaUnit();
  screen_test::StartScreenMachine(options);
  screen::MouseHide();  // as the start-up leaves it
  screen::SetupColours();
  screen::InitScreenAreas();
  formula::InitFormulaEngine(formula::engine, {});
}

// Runs fn on the machine with the script's keys; fails the test when fn did
// not come back by itself (it waited for a key the script never gave).
inline void RunWithKeys(const std::string& script, const std::function<void()>& fn) {
  if (!script.empty()) scripted::QueueScript(script);
  const scripted::RunResult result = scripted::Run(fn);
  EXPECT_TRUE(result.returned) << "the code under test waited for more keys than the script gave";
  for (const std::string& failure : result.failures) ADD_FAILURE() << failure;
}

class FormulaMachineTest : public ::testing::Test {
 protected:
  void SetUp() override { StartFormulaMachine(); }
  void TearDown() override { formula::ResetFormulaState(); }

  static std::uint8_t PixelAt(int x, int y) {
    return machine::FramePixels()[y * machine::FrameWidth() + x];
  }
};

}  // namespace formula_test
