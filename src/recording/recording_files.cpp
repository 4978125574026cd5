// The recording's files: the element table, the animation, and the one way
// every file of it reaches the disk.
#include <algorithm>
#include <charconv>
#include <cstring>
#include <string_view>

#include "machine/dos/dos.h"
#include "machine/encode/gif.h"
#include "machine/encode/png.h"
#include "machine/graphics/graphics.h"
#include "recording/recording.h"
#include "simulation/chain_state.h"

namespace recording {

using simulation::DisplayScale;

namespace {

constexpr const char* kNothingRecorded = "nothing recorded";

void AppendNumber(std::string& out, long long value) {
  char text[24];
  const auto result = std::to_chars(text, text + sizeof text, value);
  out.append(text, result.ptr);
}

// Seconds with six decimals, from microseconds: exact, and the given decimal
// sign whatever the locale.
void AppendSeconds(std::string& out, std::uint64_t us, char decimal_sign = '.') {
  AppendNumber(out, static_cast<long long>(us / 1000000));
  out += decimal_sign;
  char digits[7];
  std::uint64_t fraction = us % 1000000;
  for (int i = 5; i >= 0; --i) {
    digits[i] = static_cast<char>('0' + fraction % 10);
    fraction /= 10;
  }
  out.append(digits, 6);
}

// --- The animation ----------------------------------------------------------

struct Rect {
  int x1 = 0, y1 = 0, x2 = -1, y2 = -1;
  bool Empty() const { return x1 > x2 || y1 > y2; }
};

// Where the picture of rows b differs from that of rows a (a shared store
// row is the same row).
Rect Difference(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b,
                int width) {
  Rect r{width, static_cast<int>(b.size()), -1, -1};
  const auto row_bytes = static_cast<std::size_t>(width);
  for (std::size_t y = 0; y < b.size(); ++y) {
    if (a[y] == b[y]) continue;
    const std::uint8_t* pa = PictureRow(a[y]);
    const std::uint8_t* pb = PictureRow(b[y]);
    if (std::memcmp(pa, pb, row_bytes) == 0) continue;
    int left = 0;
    while (pa[left] == pb[left]) ++left;
    int right = width - 1;
    while (pa[right] == pb[right]) --right;
    r.x1 = std::min(r.x1, left);
    r.x2 = std::max(r.x2, right);
    r.y1 = std::min(r.y1, static_cast<int>(y));
    r.y2 = static_cast<int>(y);
  }
  return r;
}

// The rectangle r of the picture of rows, row by row.
void CopyRect(const std::vector<std::uint32_t>& rows, const Rect& r,
              std::vector<std::uint8_t>& out) {
  const auto w = static_cast<std::size_t>(r.x2 - r.x1 + 1);
  out.resize(w * static_cast<std::size_t>(r.y2 - r.y1 + 1));
  for (int y = r.y1; y <= r.y2; ++y) {
    std::memcpy(out.data() + static_cast<std::size_t>(y - r.y1) * w,
                PictureRow(rows[static_cast<std::size_t>(y)]) + r.x1, w);
  }
}

constexpr int kCsPerSlot = static_cast<int>(kPictureIntervalUs / 10000);
constexpr int kLastFrameCs = 100;  // before the animation starts again
constexpr int kMaxDelayCs = 65535;

}  // namespace

std::string RecordingCsv(bool german) {
  const char cell = german ? ';' : ',';
  const char decimal_sign = german ? ',' : '.';
  const std::size_t count = RecordedImageCount();
  int columns = 0;
  for (std::size_t k = 0; k < count; ++k) {
    columns = std::max<int>(columns, RecordedImageAt(k).chain_length);
  }
  std::string out = "Bild";
  out += cell;
  out += "Zeit_s";
  for (int i = 1; i <= columns; ++i) {
    out += cell;
    AppendNumber(out, i);
  }
  for (int i = 1; i <= columns; ++i) {
    out += cell;
    out += "px";
    AppendNumber(out, i);
  }
  out += '\n';
  const auto row = [&](const RecordedImage& image, std::uint32_t number, std::uint64_t time_us) {
    AppendNumber(out, number);
    out += cell;
    // In quotes: a spreadsheet that also splits at commas (LibreOffice's
    // import does by default) keeps the number whole.
    if (german) out += '"';
    AppendSeconds(out, time_us, decimal_sign);
    if (german) out += '"';
    const auto n = static_cast<std::size_t>(image.chain_length);
    // A shorter chain (the length was changed during the recording) leaves
    // its last cells empty.
    for (std::size_t i = 0; i < static_cast<std::size_t>(columns); ++i) {
      out += cell;
      if (i < n) AppendNumber(out, image.values[i]);
    }
    for (std::size_t i = 0; i < static_cast<std::size_t>(columns); ++i) {
      out += cell;
      if (i < n) AppendNumber(out, image.values[i] / DisplayScale);
    }
    out += '\n';
  };
  for (std::size_t k = 0; k < count; ++k) {
    const RecordedImage& image = RecordedImageAt(k);
    row(image, image.number, image.time_us);
    if (image.repeats > 0) row(image, image.LastNumber(), image.last_time_us);
  }
  return out;
}

bool WriteHostFile(const std::string& path, const std::vector<std::uint8_t>& bytes,
                   std::string& error) {
  return platform::WriteHostFileReplacing(path, bytes, error);
}

bool WriteRecordingCsv(const std::string& path, bool german, std::string& error) {
  if (RecordedImageCount() == 0) {
    error = kNothingRecorded;
    return false;
  }
  const std::string text = RecordingCsv(german);
  return WriteHostFile(path, std::vector<std::uint8_t>(text.begin(), text.end()), error);
}

bool WritePlot(const Plot& plot, const std::string& path, std::string& error) {
  if (plot.width == 0) {
    error = kNothingRecorded;
    return false;
  }
  return WriteHostFile(path, platform::EncodePng(plot.rgb, plot.width, plot.height), error);
}

// Each picture is the first of its 40 ms; it stays until the next one, so
// its delay is the time between their slots. A picture the same as the one
// before only lengthens that one; the others are written as the rectangle
// in which they differ from it.
bool WriteRecordingGif(const std::string& path, std::string& error) {
  bool any = false;
  for (std::size_t k = 0; k < RecordedImageCount() && !any; ++k) {
    any = RecordedImageAt(k).has_picture;
  }
  if (!any) {
    error = kNothingRecorded;
    return false;
  }
  std::array<std::uint32_t, 16> palette{};
  for (std::size_t i = 0; i < palette.size(); ++i) {
    palette[i] = platform::PaletteRgb(static_cast<std::uint8_t>(i));
  }
  const int width = PictureWidth();
  const int height = PictureHeight();
  platform::GifWriter gif;
  if (!gif.Open(width, height, palette)) {
    error = gif.Error();
    return false;
  }
  std::vector<std::uint32_t> shown;  // the rows the animation shows so far
  Rect pending;
  std::vector<std::uint8_t> pending_pixels;
  std::uint64_t pending_slot = 0;
  bool ok = true;
  const auto emit = [&](int delay_cs) {
    const platform::GifFrame frame{pending.x1,
                                   pending.y1,
                                   pending.x2 - pending.x1 + 1,
                                   pending.y2 - pending.y1 + 1,
                                   pending_pixels.data(),
                                   std::clamp(delay_cs, 1, kMaxDelayCs)};
    return gif.Add(frame);
  };
  VisitPictures([&](std::size_t k, const std::vector<std::uint32_t>& rows) {
    const std::uint64_t slot = RecordedImageAt(k).picture_slot;
    Rect r{0, 0, width - 1, height - 1};
    if (!shown.empty()) {
      r = Difference(shown, rows, width);
      if (r.Empty()) return true;
      const auto cs = std::min<std::uint64_t>((slot - pending_slot) * kCsPerSlot, kMaxDelayCs);
      ok = emit(static_cast<int>(cs));
    }
    pending = r;
    CopyRect(rows, r, pending_pixels);
    pending_slot = slot;
    shown = rows;
    return ok;
  });
  if (!ok || !emit(kLastFrameCs) || !gif.Finish()) {
    error = gif.Error();
    return false;
  }
  return WriteHostFile(path, gif.Bytes(), error);
}

bool WriteRecording(RecordingFile file, const std::string& path, const FileOptions& options,
                    std::string& error) {
  if (RecordedImageCount() == 0) {
    error = kNothingRecorded;
    return false;
  }
  switch (file) {
    case RecordingFile::kCsv: return WriteRecordingCsv(path, options.german, error);
    case RecordingFile::kSpaceTime:
      return WritePlot(DrawSpaceTimeDiagram(options.scale), path, error);
    case RecordingFile::kGif: return WriteRecordingGif(path, error);
    case RecordingFile::kProbe: {
      const std::string problem = ProbeElementsProblem(options.elements);
      if (!problem.empty()) {
        error = problem;
        return false;
      }
      return WritePlot(DrawProbePlot(options.elements), path, error);
    }
    case RecordingFile::kEnergy: {
      bool wave = false;
      for (std::size_t k = 0; k < RecordedImageCount() && !wave; ++k) {
        const CalculationMode mode = RecordedImageAt(k).calc_mode;
        wave = mode == CalculationMode::kWave || mode == CalculationMode::kWaveBackwards;
      }
      if (!wave) {
        error = "the energy is shown for the wave mode only";
        return false;
      }
      return WritePlot(DrawEnergyPlot(), path, error);
    }
  }
  return false;
}

}  // namespace recording
