// The recording of a run for worksheets: from its start on, every image that
// NextImage draws ("+", "-", the nonstop run, the experiment mode) is kept with
// its number, the program's clock, the time steps computed so far, the
// settings the files name and the displacement of every drawn element, and
// at most 25 times a second of the program's clock also the screen picture.
// Recording only reads: what the program computes and shows is the same with
// it on or off.
//
// An image that changed nothing (the same chain as the image before, a chain
// at rest) and came less than kFoldWithinUs after it is folded into the one
// before: it counts, but takes no room, so that a loop drawing a resting
// chain faster than a display shows it cannot push the start out. Images at
// 60 a second are never folded.
//
// Memory is bounded: the last kMaxRecordedImages images are kept (ten
// minutes at 60 images a second), and the distinct screen rows of their
// pictures take at most kMaxPictureBytes; past either limit the oldest images
// are dropped (they are counted, and the image numbers of those kept go on
// counting).
//
// The files made from it are in recording_files.cpp (table, animation) and
// recording_plots.cpp (space-time diagram, probe, energy); see
// docs/headless.md. The backends drive it through recorder.h.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "recording/recorder.h"
#include "simulation/chain_state.h"

namespace recording {

using simulation::BoundaryKind;
using simulation::CalculationMode;

inline constexpr std::size_t kMaxRecordedImages = 36000;
inline constexpr std::size_t kMaxPictureBytes = std::size_t{64} << 20;
// A picture is kept for the first image in each 40 ms of the program's
// clock: the animation shows 25 pictures a second at most.
inline constexpr std::uint64_t kPictureIntervalUs = 40000;
inline constexpr std::uint64_t kFoldWithinUs = 10000;
// The animation of a longer recording shows its last minute: 1500 frames at
// most, some 6 MB, where ten minutes took 65 MB and most of the writing.
inline constexpr std::uint64_t kMaxAnimationSeconds = 60;

struct RecordedImage {
  std::uint32_t number = 0;        // 1 for the first image of the recording
  std::uint32_t repeats = 0;       // later images that changed nothing, folded in
  std::uint64_t time_us = 0;       // program clock since the recording started
  std::uint64_t last_time_us = 0;  // of the last image folded in (else time_us)
  std::uint64_t step = 0;          // time steps computed since the start, this image's included
  std::uint64_t last_step = 0;     // of the last image folded in (else step)
  std::int16_t steps_per_image = 0;
  std::int16_t chain_length = 0;
  CalculationMode calc_mode = CalculationMode::kWave;
  std::int16_t material_boundary = 0;
  BoundaryKind left_kind = BoundaryKind::kAbsorbing;
  BoundaryKind right_kind = BoundaryKind::kAbsorbing;
  float coupling1 = 0;  // the mode's couplings of material 1 and 2
  float coupling2 = 0;
  std::int16_t boundary_period = 0;  // BoundaryPeriod: applications of an end's drive
  // The wave energy of this image, in value units squared (see
  // docs/headless.md): kinetic from the change over the last step,
  // potential from the neighbour differences. The formula mode has it by
  // the same definition; the heat mode has none (both 0).
  double kinetic = 0;
  double potential = 0;
  // The end cells outside the drawn elements, ChainNew[0] and
  // ChainNew[n + 1], and whether they take part in the chain's motion (the
  // energy counts them): cell 0 but at a fixed left end, cell n + 1 at an
  // absorbing right end.
  std::int32_t left_cell = 0;
  std::int32_t right_cell = 0;
  bool left_cell_moves = false;
  bool right_cell_moves = false;
  // Element i (1..chain_length) at [i - 1]: ChainNew, in value units, and
  // the screen column of its bar's left pixel (rest position + displacement
  // in whole pixels, as drawn).
  std::vector<std::int32_t> values;
  std::vector<std::int16_t> columns;
  // The screen picture, when this image has one, in the recording's row
  // store: the oldest picture names the store row of every screen row, each
  // later one only the rows in which it differs from the picture before.
  bool has_picture = false;
  std::uint64_t picture_slot = 0;  // time_us / kPictureIntervalUs
  std::vector<std::uint32_t> picture_key;
  struct RowChange {
    std::uint32_t y;
    std::uint32_t row;
  };
  std::vector<RowChange> picture_changes;

  std::uint32_t LastNumber() const { return number + repeats; }
  double Energy() const { return kinetic + potential; }
  bool Heat() const {
    return calc_mode == CalculationMode::kHeat ||
           calc_mode == simulation::Backwards(CalculationMode::kHeat);
  }
  bool HasEnergy() const { return !Heat(); }
};

// The period of an end's drive in time steps, 0 when that end is not
// driven: the wave rule applies the left end twice a step, so its drive
// runs at half the period; every other rule applies each end once.
int DrivePeriodSteps(const RecordedImage& image, bool left);

// Screen rows, each stored once and shared by every picture that shows it:
// an image changes only the bars, and the bars repeat down their rows, so a
// picture costs a few new rows, not a screen.
struct RowStore {
  int width = 0;
  std::vector<std::uint8_t> bytes;  // row r at r * width
  std::vector<std::uint32_t> refs;
  std::vector<std::uint32_t> free_rows;
  std::size_t live = 0;

  const std::uint8_t* Row(std::uint32_t r) const;
  std::uint32_t Add(const std::uint8_t* pixels);
  void Share(std::uint32_t r) { ++refs[r]; }
  void Release(std::uint32_t r);
};

// The images of one recording, oldest first from head, wrapping round; the
// ring grows up to max_images and is then reused in place.
struct RecordedImages {
  std::vector<RecordedImage> ring;
  std::size_t head = 0;
  std::size_t count = 0;
  std::uint32_t next_number = 1;
  std::uint32_t dropped = 0;  // images dropped, folded ones included
  std::uint64_t start_us = 0;
  std::uint64_t steps = 0;  // time steps computed since the start
  RowStore rows;
  int picture_width = 0;
  int picture_height = 0;
  bool have_picture = false;
  std::uint64_t last_picture_slot = 0;
  std::vector<std::uint32_t> last_picture;  // rows of the newest picture
  std::uint32_t picture_mark = 0;           // taken when it was captured
};

// The recording's state, one instance; ResetRecordingState assigns a fresh
// one.
struct RecordingState {
  // Set while a recording runs; NextImage then calls RecordImage.
  bool RecordingRunning = false;
  // The menu's captions of a mode and of a kind of end (CP437, as the items
  // show them), which the plots' titles repeat; the shell installs the menu
  // tree's at start-up. Without them the titles show "?".
  std::string_view (*CalcModeCaptionOf)(CalculationMode) = nullptr;
  std::string_view (*BoundaryKindCaptionOf)(BoundaryKind) = nullptr;
  // The bounds, lowered only by tests.
  std::size_t max_images = kMaxRecordedImages;
  std::size_t max_picture_bytes = kMaxPictureBytes;
  RecordedImages images;
};
// One program, one recording: the backends' controls and NextImage's hook
// reach it without a handle.
inline RecordingState Recording;

void StartImageRecording();
void StopImageRecording();
// Called by NextImage after the image is drawn.
void RecordImage();

std::size_t RecordedImageCount();
// Oldest first.
const RecordedImage& RecordedImageAt(std::size_t index);
std::uint32_t DroppedImageCount();
// The picture of the image at index as colour indices, width * height; false
// when that image has none.
bool RecordedPicture(std::size_t index, std::vector<std::uint8_t>& pixels, int& width, int& height);
// Every picture, oldest first: visit gets the image's index and the store row
// of each screen row (equal numbers: equal rows); false from visit stops.
void VisitPictures(
    const std::function<bool(std::size_t index, const std::vector<std::uint32_t>& rows)>& visit);
// The same a picture at a time: Next moves to the next image that has one
// (false after the last), Rows gives the store row of each screen row.
class PictureCursor {
 public:
  bool Next(std::size_t& index);
  const std::vector<std::uint32_t>& Rows() const { return rows_; }

 private:
  std::size_t next_ = 0;
  std::vector<std::uint32_t> rows_;
};
const std::uint8_t* PictureRow(std::uint32_t row);
int PictureWidth();
int PictureHeight();
// Bytes the distinct picture rows take now.
std::size_t RecordedPictureBytes();
// Bytes the recording holds in all: the images, their elements and pictures.
std::size_t RecordedBytes();

// --- The files (recording_files.cpp, recording_plots.cpp) ---------------------
// One row per image: image number, seconds, ChainNew of each element in value
// units, then the same in whole pixels of the bar display (value div
// DisplayScale); then the step, the end cells 0 and n + 1 where they take
// part, the energy in pixels squared, and the settings (docs/headless.md).
// Dot decimals, comma separated; german: semicolon separated, decimal
// commas in quotes. Images folded into one give its row and one for the
// last of them.
std::string RecordingCsv(bool german = false);

// A picture of the worksheet plots, 0xRRGGBB.
struct Plot {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> rgb;
};
// The space-time diagram: position along the chain across, time in steps
// downwards, one row of bars per image: the images of the window (at most
// kMaxWindowImages), or without one the last kDiagramImages. scale
// multiplies the displacements; 0 chooses a factor that keeps neighbouring
// world lines apart.
inline constexpr std::size_t kDiagramImages = 360;
inline constexpr std::size_t kMaxWindowImages = 720;
Plot DrawSpaceTimeDiagram(double scale = 0, const ImageWindow& window = {});
// The displacement (temperature) of the elements over time, one line each.
Plot DrawProbePlot(const std::vector<int>& elements);
// The wave energy over time, relative to the first image's.
Plot DrawEnergyPlot();
// The chain's values over the place, one line for each of the images (by
// number; none: five from the first to the last).
Plot DrawProfilePlot(const std::vector<std::uint32_t>& images = {});
// The factor DrawSpaceTimeDiagram(0, window) uses.
double DefaultDiagramScale(const ImageWindow& window = {});

// Each writer fails with the reason in error (nothing recorded, a file that
// cannot be written), which names no path: the caller names it once. The
// files are written as the configurations are: a temporary file renamed
// over the target, links followed, a write-protected file left alone. The
// recording stays as it was.
bool WriteRecordingCsv(const std::string& path, bool german, std::string& error);
bool WriteRecordingGif(const std::string& path, std::string& error);
// The same with the screen's 16 colours given (0xRRGGBB), for a thread that
// must not read the screen's state.
bool WriteRecordingGif(const std::array<std::uint32_t, 16>& palette, const std::string& path,
                       std::string& error);
std::array<std::uint32_t, 16> ScreenPalette();
bool WritePlot(const Plot& plot, const std::string& path, std::string& error);
// The host file path (UTF-8) replaced by bytes, or not touched at all.
bool WriteHostFile(const std::string& path, const std::vector<std::uint8_t>& bytes,
                   std::string& error);

void ResetRecordingState();

}  // namespace recording
