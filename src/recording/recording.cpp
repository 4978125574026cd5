#include "recording/recording.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "chain_view/display.h"
#include "machine/graphics/graphics.h"
#include "simulation/boundaries.h"
#include "simulation/chain_state.h"

namespace simulation {

namespace {

// Screen rows, each stored once and shared by every picture that shows it:
// an image changes only the bars, and the bars repeat down their rows, so a
// picture costs a few new rows, not a screen.
struct RowStore {
  int width = 0;
  std::vector<std::uint8_t> bytes;  // row r at r * width
  std::vector<std::uint32_t> refs;
  std::vector<std::uint32_t> free_rows;
  std::size_t live = 0;

  const std::uint8_t* Row(std::uint32_t r) const {
    return bytes.data() + static_cast<std::size_t>(r) * static_cast<std::size_t>(width);
  }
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
  // The images oldest first from head, wrapping round; it grows up to
  // kMaxRecordedImages and is then reused in place.
  std::vector<RecordedImage> ring;
  std::size_t head = 0;
  std::size_t count = 0;
  std::uint32_t next_number = 1;
  std::uint32_t dropped = 0;
  std::uint64_t start_us = 0;
  RowStore rows;
  int picture_width = 0;
  int picture_height = 0;
  bool have_picture = false;
  std::uint64_t last_picture_slot = 0;
  std::vector<std::uint32_t> last_picture;  // rows of the newest picture
  std::uint32_t picture_mark = 0;           // taken when it was captured
};

Recording recording;

std::uint64_t ClockUs() { return platform::CurrentBackend().clock_us(); }

RecordedImage& Image(std::size_t index) {
  return recording.ring[(recording.head + index) % recording.ring.size()];
}

void ReleasePicture(RecordedImage& image) {
  for (const std::uint32_t r : image.picture_key) recording.rows.Release(r);
  for (const RecordedImage::RowChange& c : image.picture_changes) recording.rows.Release(c.row);
  image.picture_key.clear();
  image.picture_changes.clear();
  image.has_picture = false;
}

// The oldest picture holds every row: when it goes, the next picture takes
// its rows with its own changes laid over them.
void DropOldest() {
  RecordedImage& oldest = Image(0);
  bool handed_over = !oldest.has_picture;
  if (oldest.has_picture) {
    for (std::size_t k = 1; k < recording.count; ++k) {
      RecordedImage& next = Image(k);
      if (!next.has_picture) continue;
      next.picture_key.swap(oldest.picture_key);
      for (const RecordedImage::RowChange& c : next.picture_changes) {
        recording.rows.Release(next.picture_key[c.y]);
        next.picture_key[c.y] = c.row;
      }
      next.picture_changes.clear();
      handed_over = true;
      break;
    }
  }
  ReleasePicture(oldest);
  recording.head = (recording.head + 1) % recording.ring.size();
  --recording.count;
  ++recording.dropped;
  // With the last picture gone, the next one starts afresh.
  if (!handed_over) recording.last_picture.clear();
}

// Only the rows drawn into since the last picture are looked at. Each is
// the row above when the same, else the last picture's row when drawn back
// as it was, else a new row.
void CapturePicture(RecordedImage& image) {
  const int width = recording.picture_width;
  const int height = recording.picture_height;
  const std::uint8_t* frame = platform::FramePixels();
  const auto row_bytes = static_cast<std::size_t>(width);
  std::vector<std::uint32_t>& current = recording.last_picture;
  const bool first = current.size() != static_cast<std::size_t>(height);
  int from = 0;
  int to = height - 1;
  if (!first && !platform::RowsWrittenSince(recording.picture_mark, from, to)) from = height;
  if (first) current.assign(static_cast<std::size_t>(height), 0);
  for (int y = from; y <= to; ++y) {
    const std::uint8_t* line = frame + static_cast<std::size_t>(y) * row_bytes;
    const auto i = static_cast<std::size_t>(y);
    // The row above first: down the bars it is the same, and then the
    // row is known without a second look.
    std::uint32_t r = 0;
    if (y > 0 && std::memcmp(line, line - row_bytes, row_bytes) == 0) {
      r = current[i - 1];
      if (!first && r == current[i]) continue;
      recording.rows.Share(r);
    } else if (!first && std::memcmp(line, recording.rows.Row(current[i]), row_bytes) == 0) {
      continue;
    } else {
      r = recording.rows.Add(line);
    }
    current[i] = r;
    if (!first) image.picture_changes.push_back({static_cast<std::uint32_t>(y), r});
  }
  if (first) image.picture_key = current;
  image.has_picture = true;
  recording.picture_mark = platform::RowWriteMark();
}

}  // namespace

void StartImageRecording() {
  recording = Recording{};  // the captions the shell installed stay
  recording.start_us = ClockUs();
  recording.picture_width = platform::FrameWidth();
  recording.picture_height = platform::FrameHeight();
  recording.rows.width = recording.picture_width;
  RecordingRunning = true;
  ImageDrawnProc = RecordImage;
}

void StopImageRecording() { RecordingRunning = false; }

void RecordImage() {
  if (!RecordingRunning) return;
  AssertChainAllocated();
  if (recording.count == recording.ring.size()) {
    if (recording.ring.size() < kMaxRecordedImages) {
      std::rotate(recording.ring.begin(),
                  recording.ring.begin() + static_cast<std::ptrdiff_t>(recording.head),
                  recording.ring.end());
      recording.head = 0;
      recording.ring.emplace_back();
    } else {
      DropOldest();
    }
  }
  RecordedImage& image = Image(recording.count++);
  image.number = recording.next_number++;
  image.time_us = ClockUs() - recording.start_us;
  const int n = BoundedChainLength();
  image.chain_length = static_cast<std::int16_t>(n);
  image.calc_mode = CalcMode;
  image.material_boundary = MaterialBoundary;
  image.left_kind = LeftBoundaryKind;
  image.right_kind = RightBoundaryKind;
  for (int i = 1; i <= n; ++i) {
    const auto k = static_cast<std::size_t>(i - 1);
    image.values[k] = (*ChainNew)[i];
    image.columns[k] = static_cast<std::int16_t>(ChainPoints[k].x + ChainPoints[k].y);
  }

  const std::uint64_t slot = image.time_us / kPictureIntervalUs;
  const bool same_screen = platform::FramePixels() != nullptr &&
                           platform::FrameWidth() == recording.picture_width &&
                           platform::FrameHeight() == recording.picture_height;
  if (same_screen && (!recording.have_picture || slot > recording.last_picture_slot)) {
    CapturePicture(image);
    image.picture_slot = slot;
    recording.have_picture = true;
    recording.last_picture_slot = slot;
    while (RecordedPictureBytes() > kMaxPictureBytes && recording.count > 1) {
      DropOldest();
    }
  }
}

std::size_t RecordedImageCount() { return recording.count; }

const RecordedImage& RecordedImageAt(std::size_t index) {
  assert(index < recording.count);
  return Image(index);
}

std::uint32_t DroppedImageCount() { return recording.dropped; }

void VisitPictures(
    const std::function<bool(std::size_t index, const std::vector<std::uint32_t>& rows)>& visit) {
  std::vector<std::uint32_t> rows;
  for (std::size_t k = 0; k < recording.count; ++k) {
    const RecordedImage& image = Image(k);
    if (!image.has_picture) continue;
    if (!image.picture_key.empty()) rows = image.picture_key;
    for (const RecordedImage::RowChange& c : image.picture_changes) rows[c.y] = c.row;
    if (!visit(k, rows)) return;
  }
}

const std::uint8_t* PictureRow(std::uint32_t row) { return recording.rows.Row(row); }
int PictureWidth() { return recording.picture_width; }
int PictureHeight() { return recording.picture_height; }

bool RecordedPicture(std::size_t index, std::vector<std::uint8_t>& pixels, int& width,
                     int& height) {
  bool found = false;
  width = recording.picture_width;
  height = recording.picture_height;
  VisitPictures([&](std::size_t k, const std::vector<std::uint32_t>& rows) {
    if (k < index) return true;
    found = k == index;
    if (!found) return false;
    const auto row_bytes = static_cast<std::size_t>(width);
    pixels.resize(row_bytes * rows.size());
    for (std::size_t y = 0; y < rows.size(); ++y) {
      std::memcpy(pixels.data() + y * row_bytes, PictureRow(rows[y]), row_bytes);
    }
    return false;
  });
  return found;
}

std::size_t RecordedPictureBytes() {
  return recording.rows.live * static_cast<std::size_t>(recording.rows.width);
}

void ResetRecordingState() {
  recording = Recording{};
  RecordingRunning = false;
  CalcModeCaptionOf = nullptr;
  BoundaryKindCaptionOf = nullptr;
}

}  // namespace simulation
