/*
 * Keeps a bounded history of chain images, each with its values, settings and time, and for some
 * of them a picture of the screen. RecordImage appends an image and, at most once per time slot,
 * has CapturePicture store the frame as a list of row numbers into a reference-counted row store.
 * When the image count or the picture bytes exceed their limits, the oldest images go first and
 * their rows are released. StartImageRecording must come first, because it fixes the picture size
 * and the clock origin that the rest relies on.
 */
#include "simulation/recording.h"

#include <algorithm>
#include <cstring>
#include <deque>

#include "platform/graphics.h"
#include "simulation/boundaries.h"
#include "simulation/chain_state.h"
#include "simulation/display.h"

namespace simulation {

namespace {

// Screen rows, each stored once and shared by every picture that shows it:
// an image changes only the bars, and the bars repeat down their rows, so a
// picture costs a few new rows, not a screen.
struct RowStore {
  // Set before the first Add and then left alone, since row offsets are computed from it.
  int width = 0;
  std::vector<std::uint8_t> bytes;  // row r at r * width
  // How many picture rows point at each stored row; at 0 the row's number waits in free_rows for
  // reuse.
  std::vector<std::uint32_t> refs;
  std::vector<std::uint32_t> free_rows;
  // Rows in use. The byte vector does not shrink on release, so its size would overstate this.
  std::size_t live = 0;

  // The pointer holds only until the next Add, which may move the bytes.
  const std::uint8_t* Row(std::uint32_t r) const {
    return bytes.data() + static_cast<std::size_t>(r) * static_cast<std::size_t>(width);
  }
  // The new row starts with one reference, which belongs to the caller and is given back through
  // Release.
  std::uint32_t Add(const std::uint8_t* pixels) {
    std::uint32_t r = 0;
    if (!free_rows.empty()) {
      r = free_rows.back();
      free_rows.pop_back();
    } else {
      r = static_cast<std::uint32_t>(refs.size());
      refs.push_back(0);
      bytes.resize(bytes.size() + static_cast<std::size_t>(width));
    }
    std::memcpy(bytes.data() + static_cast<std::size_t>(r) * static_cast<std::size_t>(width),
                pixels, static_cast<std::size_t>(width));
    refs[r] = 1;
    ++live;
    return r;
  }
  void Share(std::uint32_t r) { ++refs[r]; }
  void Release(std::uint32_t r) {
    if (--refs[r] == 0) {
      free_rows.push_back(r);
      --live;
    }
  }
};

struct Recording {
  std::deque<RecordedImage> images;
  std::uint32_t next_number = 1;
  std::uint32_t dropped = 0;
  std::uint64_t start_us = 0;
  // A length measured from start_us, not a clock reading.
  std::uint64_t stop_us = 0;
  bool stopped = false;
  RowStore rows;
  int picture_width = 0;
  int picture_height = 0;
  bool have_picture = false;
  std::uint64_t last_picture_slot = 0;
  std::vector<std::uint32_t> last_picture;  // rows of the newest picture
};

Recording recording;

std::uint64_t ClockUs() { return platform::CurrentBackend().clock_us(); }

// Must run before an image is removed, or its rows would stay counted as live.
void ReleasePicture(RecordedImage& image) {
  for (const std::uint32_t r : image.picture_rows) recording.rows.Release(r);
  image.picture_rows.clear();
}

void DropOldest() {
  ReleasePicture(recording.images.front());
  recording.images.pop_front();
  // Image numbers are not reassigned, so after 5 drops the oldest kept image has number 6.
  ++recording.dropped;
}

// Each row is the newest picture's row when unchanged, else the row above
// when the same, else a new row.
std::vector<std::uint32_t> CapturePicture() {
  const int width = recording.picture_width;
  const int height = recording.picture_height;
  const std::uint8_t* frame = platform::FramePixels();
  const auto row_bytes = static_cast<std::size_t>(width);
  std::vector<std::uint32_t> rows(static_cast<std::size_t>(height));
  // False for the first picture, when last_picture is still empty.
  const bool have_last = recording.last_picture.size() == rows.size();
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* line = frame + static_cast<std::size_t>(y) * row_bytes;
    const auto i = static_cast<std::size_t>(y);
    std::uint32_t r = 0;
    // Each entry of the result takes one reference, even when entries repeat. Example: a first
    // picture of three equal rows stores one row with a count of 3, and live grows by 1.
    if (have_last &&
        std::memcmp(line, recording.rows.Row(recording.last_picture[i]), row_bytes) == 0) {
      r = recording.last_picture[i];
      recording.rows.Share(r);
    } else if (y > 0 && std::memcmp(line, line - row_bytes, row_bytes) == 0) {
      r = rows[i - 1];
      recording.rows.Share(r);
    } else {
      r = recording.rows.Add(line);
    }
    rows[i] = r;
  }
  recording.last_picture = rows;
  return rows;
}

}  // namespace

void StartImageRecording() {
  // Discards any earlier recording, so the fields below are set on a fresh one.
  ResetRecordingState();
  recording.start_us = ClockUs();
  recording.picture_width = platform::FrameWidth();
  recording.picture_height = platform::FrameHeight();
  recording.rows.width = recording.picture_width;
  RecordingRunning = true;
}

void StopImageRecording() {
  // A second stop must not overwrite the length taken by the first.
  if (!RecordingRunning) return;
  RecordingRunning = false;
  recording.stopped = true;
  recording.stop_us = ClockUs() - recording.start_us;
}

void RecordImage() {
  if (!RecordingRunning || !ChainAllocated()) return;
  // Makes room before appending, so the count stays within the limit.
  if (recording.images.size() >= kMaxRecordedImages) DropOldest();
  RecordedImage& image = recording.images.emplace_back();
  image.number = recording.next_number++;
  image.time_us = ClockUs() - recording.start_us;
  const int n = BoundedChainLength();
  image.chain_length = static_cast<std::int16_t>(n);
  image.calc_mode = CalcMode;
  image.material_boundary = MaterialBoundary;
  image.left_kind = LeftBoundaryKind;
  image.right_kind = RightBoundaryKind;
  // Elements count from 1, the stored arrays from 0: element 1 goes to index 0.
  for (int i = 1; i <= n; ++i) {
    const auto k = static_cast<std::size_t>(i - 1);
    image.values[k] = (*ChainNew)[i];
    image.columns[k] = static_cast<std::int16_t>(ChainPoints[k].x + ChainPoints[k].y);
  }

  // Integer division numbers the intervals. With an interval of 100, times 210 and 290 both fall
  // in slot 2, and only the first gets a picture.
  const std::uint64_t slot = image.time_us / kPictureIntervalUs;
  // Stored rows all have the width taken at the start, so a frame of another size gets no picture;
  // the chain values are still recorded.
  const bool same_screen = platform::FramePixels() != nullptr &&
                           platform::FrameWidth() == recording.picture_width &&
                           platform::FrameHeight() == recording.picture_height;
  if (same_screen && (!recording.have_picture || slot > recording.last_picture_slot)) {
    image.picture_rows = CapturePicture();
    image.picture_slot = slot;
    recording.have_picture = true;
    recording.last_picture_slot = slot;
    // Dropping one image may free nothing, as its rows can be shared with later pictures, so this
    // repeats until enough is released. The image just added is kept, and removing from the front
    // of a deque leaves the reference to it valid.
    while (RecordedPictureBytes() > kMaxPictureBytes && recording.images.size() > 1) {
      DropOldest();
    }
  }
}

std::size_t RecordedImageCount() { return recording.images.size(); }

const RecordedImage& RecordedImageAt(std::size_t index) { return recording.images.at(index); }

std::uint32_t DroppedImageCount() { return recording.dropped; }

// Grows while recording runs, stays fixed after a stop and is 0 before any start.
std::uint64_t RecordingLengthUs() {
  if (recording.stopped) return recording.stop_us;
  if (!RecordingRunning) return 0;
  return ClockUs() - recording.start_us;
}

// Rebuilds the full frame from its shared rows. Returns false, with the outputs untouched, for an
// image without a picture; an index out of range throws.
bool RecordedPicture(std::size_t index, std::vector<std::uint8_t>& pixels, int& width,
                     int& height) {
  const RecordedImage& image = recording.images.at(index);
  if (image.picture_rows.empty()) return false;
  width = recording.picture_width;
  height = recording.picture_height;
  const auto row_bytes = static_cast<std::size_t>(width);
  pixels.resize(row_bytes * static_cast<std::size_t>(height));
  for (std::size_t y = 0; y < image.picture_rows.size(); ++y) {
    std::memcpy(pixels.data() + y * row_bytes, recording.rows.Row(image.picture_rows[y]),
                row_bytes);
  }
  return true;
}

// A row shared by many pictures counts once: 300 live rows of 640 bytes make 192000.
std::size_t RecordedPictureBytes() {
  return recording.rows.live * static_cast<std::size_t>(recording.rows.width);
}

void ResetRecordingState() {
  recording = Recording{};
  RecordingRunning = false;
}

}  // namespace simulation
