// The worksheet plots of recordings too short for a span of time: one image,
// two, a few at one step each, a length change after the first, a chain at
// rest whose images fold into one. Each plot must come out whole, with a
// time axis that names only steps the images have.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "golden.h"
#include "machine/dos/text.h"
#include "program/plot_reader.h"
#include "program/program_fixture.h"
#include "recording/recording.h"
#include "scratch_dir.h"

namespace {

using program_test::Choose;
using program_test::kLeaveExperiment;
using program_test::Repeat;
using program_test::RunProgram;
using A = menus::MenuAction;

struct ShortCase {
  const char* name;
  int steps_per_image;
  int images;
  bool length_change_after_first;
  bool at_rest;  // no pulse, and the images given at one instant fold into one
};

const ShortCase kShortCases[] = {
    {"OneImageOneStep", 1, 1, false, false},     {"OneImageFiveSteps", 5, 1, false, false},
    {"TwoImagesFiveSteps", 5, 2, false, false},  {"SixImagesOneStep", 1, 6, false, false},
    {"LengthChangeAfterOne", 5, 3, true, false}, {"HeldStill", 1, 4, false, true},
};

std::string ScriptOf(const ShortCase& c, const std::string& dir) {
  std::string script = kLeaveExperiment;
  script += Choose(A::kChooseStepsPerImage) +
            Choose(A::kStepsPerImage, static_cast<std::int16_t>(c.steps_per_image)) +
            "move 300 300\nwait 50\n";
  if (!c.at_rest) script += Choose(A::kPulseFromLeft) + "move 300 300\nwait 50\n";
  script += "record start\n";
  if (c.at_rest) {
    script += "key" + Repeat(" +", c.images) + "\nwait 100\n";
  } else {
    script += "key +\nwait 60\n";
    if (c.length_change_after_first)
      script += Choose(A::kChainLength, 16) + "move 300 300\nwait 50\n";
    script += Repeat("key +\nwait 60\n", c.images - 1);
  }
  const std::string at = " " + dir + "/";
  script += "record csv" + at + "run.csv\nrecord xt" + at + "run-xt.png\nrecord probe" + at +
            "run-probe.png 1 3\nrecord energy" + at + "run-energy.png\nrecord gif" + at +
            "run.gif\nrecord profile" + at + "run-profile.png\nrecord xt" + at +
            "run-window.png 1 1\n";
  return script;
}

// The whole numbers in a strip of the plot, each read once.
std::set<long long> NumbersIn(const golden::Image& image, int x1, int y1, int x2, int y2) {
  std::set<long long> numbers;
  for (const plot_reader::Placed& w : plot_reader::Words(image, x1, y1, x2, y2, "0123456789")) {
    numbers.insert(std::stoll(w.text));
  }
  return numbers;
}

class ShortRecording : public scratch::DirTest, public testing::WithParamInterface<ShortCase> {};

TEST_P(ShortRecording, EveryPlotIsDrawnWithTheStepsItHas) {
  const ShortCase& c = GetParam();
  const auto result = RunProgram(ScriptOf(c, dir_.string()));
  ASSERT_TRUE(result.failures.empty()) << result.failures.front();
  ASSERT_GE(recording::RecordedImageCount(), 1u);
  if (c.at_rest) {
    ASSERT_EQ(recording::RecordedImageCount(), 1u) << "the resting images fold into one";
  }
  // The plots show the images up to the length change.
  const std::size_t shown = c.length_change_after_first ? 1 : recording::RecordedImageCount();
  const std::uint64_t first_step = recording::RecordedImageAt(0).step;
  const std::uint64_t last_step = recording::RecordedImageAt(shown - 1).last_step;
  const bool one_step = first_step == last_step;

  for (const char* name : {"run-xt.png", "run-probe.png", "run-energy.png"}) {
    SCOPED_TRACE(name);
    const auto image = golden::ReadPng(Path(name));
    ASSERT_TRUE(image.has_value());
    ASSERT_GT(image->width, 0);
    // The time axis: ticks at steps the recording has, and for one image
    // only its own.
    std::set<long long> ticks;
    if (std::string(name) == "run-xt.png") {
      const auto time = plot_reader::Find(*image, machine::Cp437FromUtf8("Zeit in Schritten ↓"));
      const auto place = plot_reader::Find(*image, machine::Cp437FromUtf8("Ort (Glied) →"));
      ASSERT_EQ(time.size(), 1u);
      ASSERT_EQ(place.size(), 1u);
      ticks = NumbersIn(*image, 0, time[0].y + 8, 66, place[0].y - 22);
    } else {
      const auto time = plot_reader::Find(*image, machine::Cp437FromUtf8("Zeit in Schritten →"));
      ASSERT_EQ(time.size(), 1u);
      ticks = NumbersIn(*image, 0, time[0].y - 17, image->width - 1, time[0].y - 1);
    }
    ASSERT_FALSE(ticks.empty());
    EXPECT_GE(*ticks.begin(), static_cast<long long>(first_step));
    EXPECT_LE(*ticks.rbegin(), static_cast<long long>(last_step));
    if (one_step) {
      EXPECT_EQ(ticks, (std::set<long long>{static_cast<long long>(first_step)}));
    }
  }
  // The profile (over the place) and the diagram of a window of one image.
  for (const char* name : {"run-profile.png", "run-window.png"}) {
    const auto image = golden::ReadPng(Path(name));
    ASSERT_TRUE(image.has_value()) << name;
    EXPECT_GT(image->width, 0) << name;
  }
  EXPECT_TRUE(std::filesystem::exists(Path("run.csv")));
  EXPECT_TRUE(std::filesystem::exists(Path("run.gif")));
}

INSTANTIATE_TEST_SUITE_P(Recording, ShortRecording, testing::ValuesIn(kShortCases),
                         [](const testing::TestParamInfo<ShortCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
