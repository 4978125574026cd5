#include "shell/command_line.h"

#include <string>

#include "chain_view/display.h"
#include "machine/dos/dos.h"
#include "machine/dos/keyboard.h"
#include "machine/dos/text.h"
#include "machine/graphics/graphics.h"
#include "menus/config_files.h"
#include "numbers/numbers.h"
#include "screen/colours.h"
#include "screen/pointer.h"
#include "shell/experiment.h"
#include "shell/program.h"
#include "shell/title_screen.h"
#include "simulation/boundaries.h"

namespace shell {

namespace {

constexpr auto kStartText = machine::Cp437("Start mit beliebiger Taste!");
constexpr std::array<std::int16_t, 4> kLineRows = {100, 180, 260, 320};
// The lines are centred on a 640-pixel screen at 12 pixels per character,
// whatever the screen's width.
constexpr int kLineScreenWidth = 640;
constexpr int kLinePixelsPerChar = 12;

bool IsSwitch(const std::string& a) { return a == "/0" || a == "/i" || a == "/I"; }

// A line wider than the screen starts at the left edge, so that its
// beginning is seen.
std::int16_t LineColumn(std::size_t length) {
  const int width = kLinePixelsPerChar * static_cast<int>(length);
  if (width > kLineScreenWidth) return 0;
  return numbers::Wrap16((kLineScreenWidth - width) / 2);
}

}  // namespace

bool ProcessCommandLine() {
  CommandLineWords words{};
  std::size_t taken = 0;
  bool loaded = false;
  for (int i = 1; i <= machine::ParamCount(); ++i) {
    const std::string a = machine::ParamStr(i);
    const bool config = a.find(".cfg") != std::string::npos;
    if (config) {
      run.TitleScreenEnabled = false;
      if (menus::LoadConfig(a, ProgramConfigTargets())) {
        experiment.GrabPending = true;
        loaded = true;
      }
    }
    if (a == "/i" || a == "/I") screen::colours.InvertColours = true;
    if (a == "/0") run.TitleScreenEnabled = false;
    if (!config && !IsSwitch(a) && taken < words.size()) {
      words[taken++] = a;
      run.TitleScreenEnabled = false;
    }
  }

  if (run.TitleScreenEnabled) {
    // The title is always shown in the normal colours.
    if (screen::colours.InvertColours) {
      screen::colours.InvertColours = false;
      ShowTitleScreen();
      screen::colours.InvertColours = true;
    } else {
      ShowTitleScreen();
    }
  }
  if (taken > 0) ShowCommandLineText(words);

  chain_view::SetupDisplay(simulation::chain, chain_view::view);
  simulation::ApplyBoundaryKinds(simulation::chain);
  screen::WaitReleaseAndFlush();
  screen::MouseSetPos(500, 100);
  return loaded;
}

void ShowCommandLineText(const CommandLineWords& words) {
  machine::SetViewPort(0, 0, machine::GetMaxX(), machine::GetMaxY(), false);
  screen::MouseHide();

  std::array<machine::String255, 4> lines;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    std::string line(words[2 * k].view());
    line += ' ';
    line += words[2 * k + 1].view();
    lines[k] = line;
  }

  machine::ClearViewPort();
  machine::SetColor(screen::BrightColor);
  // The fill settings in force (normally the graphics defaults) paint the page.
  machine::Bar(5, 5, numbers::Wrap16(machine::GetMaxX() - 5),
               numbers::Wrap16(machine::GetMaxY() - 5));
  machine::SetColor(screen::colours.MenuItemColor);
  machine::SetTextStyle(machine::kSansSerifFont, machine::kHorizDir, 4);
  for (std::size_t k = 0; k < lines.size(); ++k) {
    machine::OutTextXY(LineColumn(lines[k].size()), kLineRows[k], lines[k]);
  }

  // Gothic is not linked: the kernel falls back to the default font at size 1.
  machine::SetTextStyle(machine::kGothicFont, machine::kHorizDir, 1);
  machine::GraphResult();  // the expected "font not found" is not an error here
  machine::OutTextXY(400, numbers::Wrap16(machine::GetMaxY() - 30), kStartText);

  machine::SetColor(screen::BrightColor);
  while (!machine::KeyPressed() && !screen::MouseButtonDown()) {
  }
  machine::ClearViewPort();
}

}  // namespace shell
