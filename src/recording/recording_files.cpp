// The three files of a recording: the element table, the space-time diagram
// and the animation.
#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string_view>

#include "machine/dos/dos.h"
#include "machine/dos/text.h"
#include "machine/encode/gif.h"
#include "machine/encode/png.h"
#include "machine/graphics/font_tables.h"
#include "machine/graphics/graphics.h"
#include "recording/recording.h"
#include "simulation/chain_state.h"

namespace simulation {

namespace {

constexpr const char* kNothingRecorded = "nothing recorded";

void AppendNumber(std::string& out, long long value) {
  char text[24];
  const auto result = std::to_chars(text, text + sizeof text, value);
  out.append(text, result.ptr);
}

// Seconds with six decimals, from microseconds: exact, and a dot whatever the
// locale.
void AppendSeconds(std::string& out, std::uint64_t us) {
  AppendNumber(out, static_cast<long long>(us / 1000000));
  out += '.';
  char digits[7];
  std::uint64_t fraction = us % 1000000;
  for (int i = 5; i >= 0; --i) {
    digits[i] = static_cast<char>('0' + fraction % 10);
    fraction /= 10;
  }
  out.append(digits, 6);
}

// --- The space-time diagram ---------------------------------------------------

// The colours of the program's inverted scheme, its set for a hard copy:
// dark bars on white paper, which print in black and white as well.
constexpr std::uint32_t kPaper = 0xFFFFFF;         // colour 15
constexpr std::uint32_t kInk = 0x000000;           // colour 0: text, axes, material 1
constexpr std::uint32_t kMaterial2Ink = 0x00AA00;  // colour 2
constexpr std::uint32_t kTickInk = 0x555555;       // colour 8

constexpr int kGlyph = 8;
constexpr int kMarginLeft = 72;  // time labels of up to seven digits
constexpr int kMarginRight = 16;
constexpr int kPlotTop = 56;
constexpr int kMarginBottom = 44;  // element numbers and "Ort"
constexpr int kMaxPlotHeight = 720;
constexpr int kMaxRowPitch = 6;
constexpr int kMinRowPitch = 2;
constexpr int kMinLabelSpacing = 24;
constexpr int kMaxElements = 130;

struct Canvas {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> rgb;
  int clip_x1 = 0;  // columns drawn into
  int clip_x2 = 0;

  void Fill(int x1, int y1, int x2, int y2, std::uint32_t colour) {
    x1 = std::max(x1, clip_x1);
    y1 = std::max(y1, 0);
    x2 = std::min(x2, clip_x2);
    y2 = std::min(y2, height - 1);
    if (x1 > x2 || y1 > y2) return;
    for (int y = y1; y <= y2; ++y) {
      std::uint32_t* row =
          rgb.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
      std::fill(row + x1, row + x2 + 1, colour);
    }
  }
  // Bresenham, both ends included.
  void Line(int x1, int y1, int x2, int y2, std::uint32_t colour) {
    const int dx = std::abs(x2 - x1);
    const int dy = -std::abs(y2 - y1);
    const int sx = x1 < x2 ? 1 : -1;
    const int sy = y1 < y2 ? 1 : -1;
    int err = dx + dy;
    for (;;) {
      Fill(x1, y1, x1, y1, colour);
      if (x1 == x2 && y1 == y2) return;
      const int e2 = 2 * err;
      if (e2 >= dy) {
        err += dy;
        x1 += sx;
      }
      if (e2 <= dx) {
        err += dx;
        y1 += sy;
      }
    }
  }
  // CP437 text in the platform's 8 x 8 font, top left at (x, y).
  void Text(int x, int y, std::string_view cp437, std::uint32_t colour) {
    for (const char c : cp437) {
      const auto& glyph = platform::font_tables::kDefaultGlyphs[static_cast<unsigned char>(c)];
      for (int row = 0; row < kGlyph; ++row) {
        for (int col = 0; col < kGlyph; ++col) {
          if ((glyph[row] & (0x80 >> col)) != 0) Fill(x + col, y + row, x + col, y + row, colour);
        }
      }
      x += kGlyph;
    }
  }
};

std::string_view Trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The menu's own names for the mode and the ends, without their blanks.
std::string Caption(std::string_view caption) {
  const std::string_view trimmed = Trimmed(caption);
  return trimmed.empty() ? std::string("?") : std::string(trimmed);
}
std::string ModeName(CalculationMode mode) {
  return Caption(CalcModeCaptionOf != nullptr ? CalcModeCaptionOf(mode) : std::string_view());
}
std::string KindName(BoundaryKind kind) {
  return Caption(BoundaryKindCaptionOf != nullptr ? BoundaryKindCaptionOf(kind)
                                                  : std::string_view());
}

std::string TitleLine(const RecordedImage& first) {
  static constexpr auto kDot = platform::Cp437("  ·  ");
  std::string title = ModeName(first.calc_mode);
  title += kDot.view();
  title += std::to_string(first.chain_length) + " Kettenglieder";
  title += kDot.view();
  title += "links: " + KindName(first.left_kind);
  title += kDot.view();
  title += "rechts: " + KindName(first.right_kind);
  return title;
}

// A step of 1, 2 or 5 times a power of ten, at least `least`.
int NiceStep(double least) {
  int step = 1;
  for (;;) {
    for (const int factor : {1, 2, 5}) {
      if (step * factor >= least) return step * factor;
    }
    step *= 10;
  }
}

// The rows the diagram shows: every image, or evenly chosen ones.
std::vector<std::size_t> ShownImages(std::size_t count) {
  const std::size_t most = static_cast<std::size_t>(kMaxPlotHeight / kMinRowPitch);
  std::vector<std::size_t> shown;
  if (count <= most) {
    for (std::size_t k = 0; k < count; ++k) shown.push_back(k);
    return shown;
  }
  for (std::size_t j = 0; j < most; ++j) shown.push_back(j * (count - 1) / (most - 1));
  return shown;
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

std::string RecordingCsv() {
  const std::size_t count = RecordedImageCount();
  int columns = 0;
  for (std::size_t k = 0; k < count; ++k) {
    columns = std::max<int>(columns, RecordedImageAt(k).chain_length);
  }
  std::string out = "Bild,Zeit_s";
  for (int i = 1; i <= columns; ++i) {
    out += ',';
    AppendNumber(out, i);
  }
  for (int i = 1; i <= columns; ++i) {
    out += ",px";
    AppendNumber(out, i);
  }
  out += '\n';
  for (std::size_t k = 0; k < count; ++k) {
    const RecordedImage& image = RecordedImageAt(k);
    AppendNumber(out, image.number);
    out += ',';
    AppendSeconds(out, image.time_us);
    const auto n = static_cast<std::size_t>(image.chain_length);
    // A shorter chain (the length was changed during the recording) leaves
    // its last cells empty.
    for (std::size_t i = 0; i < static_cast<std::size_t>(columns); ++i) {
      out += ',';
      if (i < n) AppendNumber(out, image.values[i]);
    }
    for (std::size_t i = 0; i < static_cast<std::size_t>(columns); ++i) {
      out += ',';
      if (i < n) AppendNumber(out, image.values[i] / DisplayScale);
    }
    out += '\n';
  }
  return out;
}

SpaceTimeDiagram DrawSpaceTimeDiagram() {
  SpaceTimeDiagram result;
  const std::size_t count = RecordedImageCount();
  if (count == 0) return result;
  const std::vector<std::size_t> shown = ShownImages(count);
  const int rows = static_cast<int>(shown.size());
  const int pitch = std::clamp(kMaxPlotHeight / rows, kMinRowPitch, kMaxRowPitch);
  const int plot_width = std::max(platform::FrameWidth(), 640);
  const int plot_height = rows * pitch;

  Canvas canvas;
  canvas.width = kMarginLeft + plot_width + kMarginRight;
  canvas.height = kPlotTop + plot_height + kMarginBottom;
  canvas.rgb.assign(
      static_cast<std::size_t>(canvas.width) * static_cast<std::size_t>(canvas.height), kPaper);
  canvas.clip_x2 = canvas.width - 1;

  const RecordedImage& first = RecordedImageAt(0);
  const RecordedImage& last = RecordedImageAt(count - 1);
  canvas.Text(8, 8, TitleLine(first), kInk);
  std::string span = "Bild " + std::to_string(first.number) + " bis " + std::to_string(last.number);
  std::string seconds;
  AppendSeconds(seconds, last.time_us - first.time_us);
  span += ", " + seconds.substr(0, seconds.size() - 4) + " s";
  if (rows < static_cast<int>(count)) span += ", " + std::to_string(rows) + " davon gezeigt";
  canvas.Text(8, 20, platform::Cp437FromUtf8(span), kInk);
  static constexpr auto kTime = platform::Cp437("Zeit ↓");
  canvas.Text(8, kPlotTop - 14, kTime.view(), kInk);

  // Each element's world line through its bar in every row, two pixels wide
  // as on the screen: a travelling pulse is a slanted band, its slope the
  // speed of the wave.
  canvas.clip_x1 = kMarginLeft;
  canvas.clip_x2 = kMarginLeft + plot_width - 1;
  for (int i = 1; i <= kMaxElements; ++i) {
    int last_x = 0;
    int last_y = 0;
    bool have_last = false;
    for (int j = 0; j < rows; ++j) {
      const RecordedImage& image = RecordedImageAt(shown[static_cast<std::size_t>(j)]);
      if (i > image.chain_length) {
        have_last = false;
        continue;
      }
      const int x = kMarginLeft + image.columns[static_cast<std::size_t>(i - 1)];
      const int y = kPlotTop + j * pitch;
      const std::uint32_t colour =
          i <= std::min<int>(image.material_boundary, image.chain_length) ? kInk : kMaterial2Ink;
      if (have_last) {
        canvas.Line(last_x, last_y, x, y, colour);
        canvas.Line(last_x + 1, last_y, x + 1, y, colour);
      }
      canvas.Fill(x, y, x + 1, y + pitch - 1, colour);
      last_x = x;
      last_y = y + pitch - 1;
      have_last = true;
    }
  }
  canvas.clip_x1 = 0;
  canvas.clip_x2 = canvas.width - 1;

  // Time axis: a line left of the plot, image numbers at even steps.
  const int axis_x = kMarginLeft - 4;
  canvas.Fill(axis_x, kPlotTop, axis_x, kPlotTop + plot_height - 1, kInk);
  const int label_every = NiceStep(static_cast<double>(kMinLabelSpacing) / pitch);
  for (int j = 0; j < rows; ++j) {
    const RecordedImage& image = RecordedImageAt(shown[static_cast<std::size_t>(j)]);
    const bool labelled = rows < static_cast<int>(count)
                              ? j % label_every == 0
                              : j == 0 || image.number % label_every == 0;
    if (!labelled) continue;
    const int centre = kPlotTop + j * pitch + pitch / 2;
    canvas.Fill(axis_x - 3, centre, axis_x - 1, centre, kInk);
    const std::string number = std::to_string(image.number);
    canvas.Text(axis_x - 5 - kGlyph * static_cast<int>(number.size()), centre - kGlyph / 2, number,
                kInk);
  }

  // Place axis: a line under the plot, element numbers at their rest
  // positions (the bar's column less its displacement in pixels).
  const int axis_y = kPlotTop + plot_height + 2;
  canvas.Fill(kMarginLeft, axis_y, kMarginLeft + plot_width - 1, axis_y, kInk);
  const int n = first.chain_length;
  const int element_step = n >= 64 ? 8 : n >= 32 ? 8 : 4;
  for (int i = 1; i <= n; ++i) {
    if (i != 1 && i % element_step != 0) continue;
    const auto k = static_cast<std::size_t>(i - 1);
    const int rest = first.columns[k] - first.values[k] / DisplayScale;
    const int x = kMarginLeft + rest;
    canvas.Fill(x, axis_y + 1, x + 1, axis_y + 3, kTickInk);
    const std::string number = std::to_string(i);
    canvas.Text(x + 1 - kGlyph * static_cast<int>(number.size()) / 2, axis_y + 6, number, kInk);
  }
  static constexpr auto kPlace = platform::Cp437("Ort →");
  canvas.Text(kMarginLeft + plot_width / 2 - kGlyph * 5 / 2, axis_y + 22, kPlace.view(), kInk);

  result.width = canvas.width;
  result.height = canvas.height;
  result.rgb = std::move(canvas.rgb);
  return result;
}

bool WriteRecordingCsv(const std::string& path, std::string& error) {
  if (RecordedImageCount() == 0) {
    error = kNothingRecorded;
    return false;
  }
  const std::string text = RecordingCsv();
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  if (!platform::WriteFileReplacing(path, std::span<const std::uint8_t>(bytes, text.size()))) {
    error = "cannot write " + path;
    return false;
  }
  return true;
}

bool WriteSpaceTimeDiagram(const std::string& path, std::string& error) {
  if (RecordedImageCount() == 0) {
    error = kNothingRecorded;
    return false;
  }
  const SpaceTimeDiagram diagram = DrawSpaceTimeDiagram();
  if (!platform::WritePng(path, diagram.rgb, diagram.width, diagram.height)) {
    error = "cannot write " + path;
    return false;
  }
  return true;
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
  if (!gif.Open(path, width, height, palette)) {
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
  return true;
}

bool WriteRecordingFile(platform::RecordingFile file, const std::string& path, std::string& error) {
  switch (file) {
    case platform::RecordingFile::kCsv: return WriteRecordingCsv(path, error);
    case platform::RecordingFile::kSpaceTime: return WriteSpaceTimeDiagram(path, error);
    case platform::RecordingFile::kGif: return WriteRecordingGif(path, error);
  }
  return false;
}

}  // namespace simulation
