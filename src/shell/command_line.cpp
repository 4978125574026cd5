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

constexpr auto kStartText = platform::Cp437("Start mit beliebiger Taste!");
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
  return platform::Wrap16((kLineScreenWidth - width) / 2);
}

}  // namespace

bool ProcessCommandLine() {
  CommandLineWords words{};
  std::size_t taken = 0;
  bool loaded = false;
  for (int i = 1; i <= platform::ParamCount(); ++i) {
    const std::string a = platform::ParamStr(i);
    const bool config = a.find(".cfg") != std::string::npos;
    if (config) {
      run.TitleScreenEnabled = false;
      if (menus::LoadConfig(a)) {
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

  simulation::SetupDisplay();
  simulation::ApplyBoundaryKinds();
  screen::WaitReleaseAndFlush();
  screen::MouseSetPos(500, 100);
  return loaded;
}

void ShowCommandLineText(const CommandLineWords& words) {
  platform::SetViewPort(0, 0, platform::GetMaxX(), platform::GetMaxY(), false);
  screen::MouseHide();

  std::array<platform::String255, 4> lines;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    std::string line(words[2 * k].view());
    line += ' ';
    line += words[2 * k + 1].view();
    lines[k] = line;
  }

  platform::ClearViewPort();
  platform::SetColor(screen::BrightColor);
  // The fill settings in force (normally the graphics defaults) paint the page.
  platform::Bar(5, 5, platform::Wrap16(platform::GetMaxX() - 5),
                platform::Wrap16(platform::GetMaxY() - 5));
  platform::SetColor(screen::colours.MenuItemColor);
  platform::SetTextStyle(platform::kSansSerifFont, platform::kHorizDir, 4);
  for (std::size_t k = 0; k < lines.size(); ++k) {
    platform::OutTextXY(LineColumn(lines[k].size()), kLineRows[k], lines[k]);
  }

  // Gothic is not linked: the kernel falls back to the default font at size 1.
  platform::SetTextStyle(platform::kGothicFont, platform::kHorizDir, 1);
  platform::GraphResult();  // the expected "font not found" is not an error here
  platform::OutTextXY(400, platform::Wrap16(platform::GetMaxY() - 30), kStartText);

  platform::SetColor(screen::BrightColor);
  while (!platform::KeyPressed() && !screen::MouseButtonDown()) {
  }
  platform::ClearViewPort();
}

}  // namespace shell
