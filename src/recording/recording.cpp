#include "recording/recording.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "chain_view/display.h"
#include "machine/backend.h"
#include "machine/graphics/graphics.h"
#include "screen/run_settings.h"
#include "simulation/boundaries.h"
#include "simulation/chain_state.h"

namespace recording {

using namespace simulation;
using namespace chain_view;

const std::uint8_t* RowStore::Row(std::uint32_t r) const {
  return bytes.data() + static_cast<std::size_t>(r) * static_cast<std::size_t>(width);
}

std::uint32_t RowStore::Add(const std::uint8_t* pixels) {
  std::uint32_t r = 0;
  if (!free_rows.empty()) {
    r = free_rows.back();
    free_rows.pop_back();
  } else {
    r = static_cast<std::uint32_t>(refs.size());
    refs.push_back(0);
    bytes.resize(bytes.size() + static_cast<std::size_t>(width));
  }
  std::memcpy(bytes.data() + static_cast<std::size_t>(r) * static_cast<std::size_t>(width), pixels,
              static_cast<std::size_t>(width));
  refs[r] = 1;
  ++live;
  return r;
}

void RowStore::Release(std::uint32_t r) {
  if (--refs[r] == 0) {
    free_rows.push_back(r);
    --live;
  }
}

namespace {

// The images of the recording that runs or ran last.
RecordedImages& kept = Recording.images;

std::uint64_t ClockUs() { return machine::CurrentBackend().clock_us(); }

RecordedImage& Image(std::size_t index) {
  return kept.ring[(kept.head + index) % kept.ring.size()];
}

void ReleasePicture(RecordedImage& image) {
  for (const std::uint32_t r : image.picture_key) kept.rows.Release(r);
  for (const RecordedImage::RowChange& c : image.picture_changes) kept.rows.Release(c.row);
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
    for (std::size_t k = 1; k < kept.count; ++k) {
      RecordedImage& next = Image(k);
      if (!next.has_picture) continue;
      next.picture_key.swap(oldest.picture_key);
      for (const RecordedImage::RowChange& c : next.picture_changes) {
        kept.rows.Release(next.picture_key[c.y]);
        next.picture_key[c.y] = c.row;
      }
      next.picture_changes.clear();
      handed_over = true;
      break;
    }
  }
  ReleasePicture(oldest);
  kept.head = (kept.head + 1) % kept.ring.size();
  --kept.count;
  kept.dropped += 1 + oldest.repeats;
  // With the last picture gone, the next one starts afresh.
  if (!handed_over) kept.last_picture.clear();
}

// Only the rows drawn into since the last picture are looked at. Each is
// the row above when the same, else the last picture's row when drawn back
// as it was, else a new row.
void CapturePicture(RecordedImage& image) {
  const int width = kept.picture_width;
  const int height = kept.picture_height;
  const std::uint8_t* frame = machine::FramePixels();
  const auto row_bytes = static_cast<std::size_t>(width);
  std::vector<std::uint32_t>& current = kept.last_picture;
  const bool first = current.size() != static_cast<std::size_t>(height);
  int from = 0;
  int to = height - 1;
  if (!first && !machine::RowsWrittenSince(kept.picture_mark, from, to)) from = height;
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
      kept.rows.Share(r);
    } else if (!first && std::memcmp(line, kept.rows.Row(current[i]), row_bytes) == 0) {
      continue;
    } else {
      r = kept.rows.Add(line);
    }
    current[i] = r;
    if (!first) image.picture_changes.push_back({static_cast<std::uint32_t>(y), r});
  }
  if (first) image.picture_key = current;
  image.has_picture = true;
  kept.picture_mark = machine::RowWriteMark();
}

// The discrete energy that the wave rule's leapfrog keeps (without damping,
// collisions and ends that drive or absorb):
//   kinetic   = 1/2 sum over the moving cells i of (N[i] - P[i])^2
//   potential = 1/2 sum over the springs (i, i + 1) between them of
//               k (N[i+1] - N[i]) (P[i+1] - P[i])
// with N the image's values, P those one step earlier, and k the spring's
// material (material 2 from the spring right of MaterialBoundary on). The
// rule moves the cells 0..n; a fixed left end holds element 1 and leaves
// cell 0 outside the chain (but while a pulse drives it, which the formula
// rule never runs);
// an absorbing right end moves cell n + 1 too. The formula mode gets the
// same sum, whatever its formula keeps.
bool FixedKind(BoundaryKind kind) {
  return kind == BoundaryKind::kFixedZero || kind == BoundaryKind::kFixedW1 ||
         kind == BoundaryKind::kFixedTwoW1;
}

void MeasureEnergy(RecordedImage& image) {
  image.kinetic = 0;
  image.potential = 0;
  if (!image.HasEnergy()) return;
  const ChainArray& now = *chain.ChainNew;
  const ChainArray& before = *chain.ChainPrev;
  const int first = image.left_cell_moves ? 0 : 1;
  const int last = image.chain_length + (image.right_cell_moves ? 1 : 0);
  double kinetic = 0;
  for (int i = first; i <= last; ++i) {
    const double v = static_cast<double>(now[i]) - static_cast<double>(before[i]);
    kinetic += v * v;
  }
  double potential = 0;
  for (int i = first; i < last; ++i) {
    const double k = i < image.material_boundary ? image.coupling1 : image.coupling2;
    potential += k * (static_cast<double>(now[i + 1]) - now[i]) *
                 (static_cast<double>(before[i + 1]) - before[i]);
  }
  image.kinetic = kinetic / 2;
  image.potential = potential / 2;
}

void KeepEndCells(RecordedImage& image) {
  const ChainArray& drawn = *chain.ChainNew;
  const bool pulses = chain.CalcMode != CalculationMode::kFormula;
  image.left_cell_moves = !FixedKind(image.left_kind) || (pulses && chain.LeftPulseCounter > 0);
  image.right_cell_moves = image.right_kind == BoundaryKind::kAbsorbing;
  image.left_cell = drawn[0];
  image.right_cell = drawn[image.chain_length + 1];
}

}  // namespace

void StartImageRecording() {
  kept = RecordedImages{};  // the captions the shell installed stay
  kept.start_us = ClockUs();
  kept.picture_width = machine::FrameWidth();
  kept.picture_height = machine::FrameHeight();
  kept.rows.width = kept.picture_width;
  Recording.RecordingRunning = true;
  chain_view::view.ImageDrawnProc = [](const ImageRequest&) { RecordImage(); };
}

void StopImageRecording() { Recording.RecordingRunning = false; }

void RecordImage() {
  if (!Recording.RecordingRunning) return;
  AssertChainAllocated(chain);
  const int n = BoundedChainLength(chain);
  const std::int16_t steps = screen::settings.StepsPerImage;
  kept.steps += static_cast<std::uint64_t>(std::max<std::int16_t>(steps, 0));
  const std::uint64_t now_us = ClockUs() - kept.start_us;
  const ChainArray& drawn = *chain.ChainNew;
  const bool heat = chain.CalcMode == CalculationMode::kHeat;

  // The same chain as the image before, and sooner than a display shows
  // images: the image counts, but is folded into that one. (Its picture
  // would be the same too.)
  if (kept.count > 0) {
    RecordedImage& last = Image(kept.count - 1);
    const bool same =
        now_us - last.last_time_us < kFoldWithinUs && last.chain_length == n &&
        last.calc_mode == chain.CalcMode && last.material_boundary == chain.MaterialBoundary &&
        last.left_kind == chain.LeftBoundaryKind && last.right_kind == chain.RightBoundaryKind &&
        last.steps_per_image == steps &&
        std::equal(last.values.begin(), last.values.end(), drawn.values.begin() + 2) &&
        std::equal(last.columns.begin(), last.columns.end(), chain_view::view.ChainPoints.begin(),
                   [](std::int16_t column, const machine::PointType& p) {
                     return column == static_cast<std::int16_t>(p.x + p.y);
                   });
    if (same) {
      ++last.repeats;
      ++kept.next_number;
      last.last_time_us = now_us;
      last.last_step = kept.steps;
      return;
    }
  }

  if (kept.count == kept.ring.size()) {
    if (kept.ring.size() < Recording.max_images) {
      std::rotate(kept.ring.begin(), kept.ring.begin() + static_cast<std::ptrdiff_t>(kept.head),
                  kept.ring.end());
      kept.head = 0;
      kept.ring.emplace_back();
    } else {
      DropOldest();
    }
  }
  RecordedImage& image = Image(kept.count++);
  image.number = kept.next_number++;
  image.repeats = 0;
  image.time_us = now_us;
  image.last_time_us = now_us;
  image.step = kept.steps;
  image.last_step = kept.steps;
  image.steps_per_image = steps;
  image.chain_length = static_cast<std::int16_t>(n);
  image.calc_mode = chain.CalcMode;
  image.material_boundary = chain.MaterialBoundary;
  image.left_kind = chain.LeftBoundaryKind;
  image.right_kind = chain.RightBoundaryKind;
  image.coupling1 = heat ? chain.DiffusionCoupling1 : chain.WaveCoupling1;
  image.coupling2 = heat ? chain.DiffusionCoupling2 : chain.WaveCoupling2;
  image.boundary_period = chain.BoundaryPeriod;
  image.values.resize(static_cast<std::size_t>(n));
  image.columns.resize(static_cast<std::size_t>(n));
  for (int i = 1; i <= n; ++i) {
    const auto k = static_cast<std::size_t>(i - 1);
    image.values[k] = drawn[i];
    image.columns[k] = static_cast<std::int16_t>(chain_view::view.ChainPoints[k].x +
                                                 chain_view::view.ChainPoints[k].y);
  }
  KeepEndCells(image);
  MeasureEnergy(image);

  const std::uint64_t slot = image.time_us / kPictureIntervalUs;
  const bool same_screen = machine::FramePixels() != nullptr &&
                           machine::FrameWidth() == kept.picture_width &&
                           machine::FrameHeight() == kept.picture_height;
  if (same_screen && (!kept.have_picture || slot > kept.last_picture_slot)) {
    CapturePicture(image);
    image.picture_slot = slot;
    kept.have_picture = true;
    kept.last_picture_slot = slot;
    while (RecordedPictureBytes() > Recording.max_picture_bytes && kept.count > 1) {
      DropOldest();
    }
  }
}

namespace {
bool Driven(BoundaryKind kind) {
  return kind == BoundaryKind::kPeriodicSlow || kind == BoundaryKind::kPeriodic ||
         kind == BoundaryKind::kPeriodicFast;
}
}  // namespace

int DrivePeriodSteps(const RecordedImage& image, bool left) {
  if (!Driven(left ? image.left_kind : image.right_kind)) return 0;
  const bool twice = left && (image.calc_mode == CalculationMode::kWave);
  return twice ? image.boundary_period / 2 : image.boundary_period;
}

std::size_t RecordedImageCount() { return kept.count; }

const RecordedImage& RecordedImageAt(std::size_t index) {
  assert(index < kept.count);
  return Image(index);
}

std::uint32_t DroppedImageCount() { return kept.dropped; }

bool PictureCursor::Next(std::size_t& index) {
  while (next_ < kept.count) {
    const RecordedImage& image = Image(next_++);
    if (!image.has_picture) continue;
    if (!image.picture_key.empty()) rows_ = image.picture_key;
    for (const RecordedImage::RowChange& c : image.picture_changes) rows_[c.y] = c.row;
    index = next_ - 1;
    return true;
  }
  return false;
}

void VisitPictures(
    const std::function<bool(std::size_t index, const std::vector<std::uint32_t>& rows)>& visit) {
  PictureCursor cursor;
  std::size_t k = 0;
  while (cursor.Next(k)) {
    if (!visit(k, cursor.Rows())) return;
  }
}

const std::uint8_t* PictureRow(std::uint32_t row) { return kept.rows.Row(row); }
int PictureWidth() { return kept.picture_width; }
int PictureHeight() { return kept.picture_height; }

bool RecordedPicture(std::size_t index, std::vector<std::uint8_t>& pixels, int& width,
                     int& height) {
  bool found = false;
  width = kept.picture_width;
  height = kept.picture_height;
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
  return kept.rows.live * static_cast<std::size_t>(kept.rows.width);
}

std::size_t RecordedBytes() {
  std::size_t bytes = kept.ring.capacity() * sizeof(RecordedImage) + kept.rows.bytes.capacity() +
                      kept.rows.refs.capacity() * sizeof(std::uint32_t) +
                      kept.rows.free_rows.capacity() * sizeof(std::uint32_t) +
                      kept.last_picture.capacity() * sizeof(std::uint32_t);
  for (const RecordedImage& image : kept.ring) {
    bytes += image.values.capacity() * sizeof(std::int32_t) +
             image.columns.capacity() * sizeof(std::int16_t) +
             image.picture_key.capacity() * sizeof(std::uint32_t) +
             image.picture_changes.capacity() * sizeof(RecordedImage::RowChange);
  }
  return bytes;
}

void ResetRecordingState() { Recording = RecordingState{}; }

// --- The backends' controls -----------------------------------------------------

void StartRecording() { StartImageRecording(); }
void StopRecording() { StopImageRecording(); }
bool RecordingActive() { return Recording.RecordingRunning; }

std::string DroppedImagesNote() {
  if (kept.dropped == 0 || kept.count == 0) return {};
  return "the recording's files start at image " + std::to_string(Image(0).number) + ": the " +
         std::to_string(kept.dropped) + " images before it were dropped to bound its memory";
}

}  // namespace recording
