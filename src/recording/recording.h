// The recording of a run for worksheets: from its start on, every image that
// NextImage draws ("+", "-", the nonstop run, the experiment mode) is kept with
// its number, the program's clock and the displacement of every drawn
// element, and at most 25 times a second of the program's clock also the
// screen picture. Recording only reads: what the program computes and shows
// is the same with it on or off.
//
// Memory is bounded: the last kMaxRecordedImages images are kept, and the
// distinct screen rows of their pictures take at most kMaxPictureBytes;
// past either limit the oldest images are dropped (they are counted, and the
// image numbers of those kept go on counting).
//
// Three files come from it: a table of the elements (CSV), a space-time
// diagram (PNG) and an animation of the pictures (GIF); see docs/headless.md.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "machine/backend.h"
#include "simulation/chain_state.h"

namespace simulation {

inline constexpr std::size_t kMaxRecordedImages = 2000;
inline constexpr std::size_t kMaxPictureBytes = std::size_t{64} << 20;
// A picture is kept for the first image in each 40 ms of the program's
// clock: the animation shows 25 pictures a second at most.
inline constexpr std::uint64_t kPictureIntervalUs = 40000;

// Set while a recording runs; NextImage then calls RecordImage.
inline bool RecordingRunning = false;

// The menu's captions of a mode and of a kind of end (CP437, as the items
// show them), which the diagram's title line repeats; the shell installs the
// menu tree's at start-up. Without them the title shows "?".
inline std::string_view (*CalcModeCaptionOf)(CalculationMode) = nullptr;
inline std::string_view (*BoundaryKindCaptionOf)(BoundaryKind) = nullptr;

struct RecordedImage {
  std::uint32_t number = 0;   // 1 for the first image of the recording
  std::uint64_t time_us = 0;  // program clock since the recording started
  std::int16_t chain_length = 0;
  CalculationMode calc_mode = CalculationMode::kWave;
  std::int16_t material_boundary = 0;
  BoundaryKind left_kind = BoundaryKind::kAbsorbing;
  BoundaryKind right_kind = BoundaryKind::kAbsorbing;
  // Element i (1..chain_length) at [i - 1]: ChainNew, in value units, and
  // the screen column of its bar's left pixel (rest position + displacement
  // in whole pixels, as drawn).
  std::array<std::int32_t, 130> values{};
  std::array<std::int16_t, 130> columns{};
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
};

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
const std::uint8_t* PictureRow(std::uint32_t row);
int PictureWidth();
int PictureHeight();
// Bytes the distinct picture rows take now.
std::size_t RecordedPictureBytes();

// --- The files (recording_files.cpp) ----------------------------------------
// One row per image: image number, seconds, ChainNew of each element in value
// units, then the same in whole pixels of the bar display (value div
// DisplayScale). Dot decimals, comma separated.
std::string RecordingCsv();

// The space-time diagram: position along the chain across, time downwards,
// one row of bars per image (evenly thinned when there are many).
struct SpaceTimeDiagram {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> rgb;  // 0xRRGGBB
};
SpaceTimeDiagram DrawSpaceTimeDiagram();

// Each writer fails with the reason in error (nothing recorded, a file that
// cannot be written); the recording stays as it was.
bool WriteRecordingCsv(const std::string& path, std::string& error);
bool WriteSpaceTimeDiagram(const std::string& path, std::string& error);
bool WriteRecordingGif(const std::string& path, std::string& error);
bool WriteRecordingFile(platform::RecordingFile file, const std::string& path, std::string& error);

void ResetRecordingState();

}  // namespace simulation
