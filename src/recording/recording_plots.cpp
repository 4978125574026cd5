// The recording's plots for a worksheet: the space-time diagram, the probe of
// chosen elements and the energy over time. They are drawn by the graphics
// kernel into pictures of their own, in its 8 x 8 font, in the program's
// inverted colours for a hard copy: dark ink on white paper, which prints in
// black and white as well. Every title says what the sheet shows (mode,
// chain, ends, couplings, steps per image, the images and the time span), in
// German with decimal commas.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "machine/dos/text.h"
#include "machine/graphics/graphics.h"
#include "recording/recording.h"
#include "simulation/chain_state.h"

namespace recording {

namespace {

using simulation::DisplayScale;

// Colour indices of the EGA/VGA palette.
constexpr std::uint16_t kPaper = 15;
constexpr std::uint16_t kInk = 0;  // text, axes, material 1
constexpr std::uint16_t kMaterial2Ink = 2;
constexpr std::uint16_t kTickInk = 8;
constexpr std::uint16_t kGridInk = 7;
// The probe's lines, one colour each, in this order.
constexpr std::uint16_t kSeriesInks[] = {4, 1, 2, 5, 6, 3, 8, 0};

constexpr int kGlyph = 8;
constexpr int kLineHeight = 12;
constexpr int kMarginLeft = 72;  // tick labels of up to eight characters
constexpr int kMarginRight = 16;
constexpr int kMarginBottom = 44;  // tick labels and the axis' name
constexpr int kMinPlotWidth = 640;
constexpr int kMinDiagramHeight = 200;
constexpr int kMaxDiagramHeight = 720;
constexpr int kMaxRowPitch = 6;
constexpr int kMinRowPitch = 2;
constexpr int kMinLabelSpacing = 24;
constexpr int kTimePlotHeight = 300;
// With the diagram's chosen factor, neighbours come at most this share of
// their spacing closer (or further apart) than at rest.
constexpr double kWorldLineShare = 0.5;

// --- Text -----------------------------------------------------------------

// A number with the given decimals and a decimal comma.
std::string Decimal(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  std::string out(text);
  std::replace(out.begin(), out.end(), '.', ',');
  if (out == "-0" || out.rfind("-0,", 0) == 0) {
    if (out.find_first_not_of("-0,") == std::string::npos) out.erase(0, 1);
  }
  return out;
}

// A small factor with as many decimals as it needs (up to five).
std::string Factor(double value) {
  std::string out = Decimal(value, 5);
  while (out.back() == '0') out.pop_back();
  if (out.back() == ',') out.pop_back();
  return out;
}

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
  if (simulation::RunsBackwards(mode)) mode = simulation::Forwards(mode);
  return Caption(Recording.CalcModeCaptionOf != nullptr ? Recording.CalcModeCaptionOf(mode)
                                                        : std::string_view());
}
std::string KindName(BoundaryKind kind) {
  return Caption(Recording.BoundaryKindCaptionOf != nullptr ? Recording.BoundaryKindCaptionOf(kind)
                                                            : std::string_view());
}

std::string Cp437(std::string_view utf8) { return platform::Cp437FromUtf8(utf8); }

// A step of 1, 2 or 5 times a power of ten, at least `least`.
double NiceStep(double least) {
  if (!(least > 0)) return 1;
  double power = std::pow(10.0, std::floor(std::log10(least)));
  for (;;) {
    for (const double factor : {1.0, 2.0, 5.0}) {
      if (power * factor >= least * (1 - 1e-9)) return power * factor;
    }
    power *= 10;
  }
}

// A tick step on an axis of time steps: whole steps, however few there are.
std::uint64_t StepTick(double least) {
  return static_cast<std::uint64_t>(NiceStep(std::max(least, 1.0)));
}

// Decimals a tick step needs.
int DecimalsOf(double step) {
  int decimals = 0;
  while (decimals < 6 && std::abs(step * std::pow(10.0, decimals) -
                                  std::round(step * std::pow(10.0, decimals))) > 1e-6) {
    ++decimals;
  }
  return decimals;
}

// --- Drawing through the kernel ---------------------------------------------

std::int16_t Coord(long long v) {
  return static_cast<std::int16_t>(std::clamp<long long>(v, -30000, 30000));
}

void Text(int x, int y, std::string_view cp437, std::uint16_t colour) {
  platform::SetColor(colour);
  platform::OutTextXY(Coord(x), Coord(y), cp437);
}
void TextRight(int right, int y, std::string_view cp437, std::uint16_t colour) {
  Text(right - kGlyph * static_cast<int>(cp437.size()), y, cp437, colour);
}
void Fill(int x1, int y1, int x2, int y2, std::uint16_t colour) {
  platform::SetFillStyle(platform::kSolidFill, colour);
  platform::Bar(Coord(x1), Coord(y1), Coord(x2), Coord(y2));
}
void DrawLine(int x1, int y1, int x2, int y2, std::uint16_t colour) {
  platform::SetColor(colour);
  platform::Line(Coord(x1), Coord(y1), Coord(x2), Coord(y2));
}
// The drawing is clipped to the rectangle, coordinates still absolute.
void ClipTo(int x1, int y1, int x2, int y2) {
  platform::SetViewPort(Coord(x1), Coord(y1), Coord(x2), Coord(y2), true);
}
void Unclip(int width, int height) {
  platform::SetViewPort(0, 0, Coord(width - 1), Coord(height - 1), true);
}
// Inside a clip, kernel coordinates are relative to it.
struct Clipped {
  int x0 = 0;
  int y0 = 0;
  void Line(int x1, int y1, int x2, int y2, std::uint16_t colour) const {
    DrawLine(x1 - x0, y1 - y0, x2 - x0, y2 - y0, colour);
  }
  void Fill(int x1, int y1, int x2, int y2, std::uint16_t colour) const {
    recording::Fill(x1 - x0, y1 - y0, x2 - x0, y2 - y0, colour);
  }
};

Plot Draw(int width, int height, const std::function<void()>& draw) {
  Plot plot;
  plot.width = width;
  plot.height = height;
  plot.rgb = platform::DrawPicture(width, height, [&] {
    Fill(0, 0, width - 1, height - 1, kPaper);
    draw();
  });
  return plot;
}

// --- What the titles say --------------------------------------------------------

// The images a plot shows: from the first kept one up to the last before the
// chain length changed.
struct Span {
  std::size_t count = 0;        // images shown, from index 0
  bool length_changed = false;  // the image at count has another length
};

Span ImagesOfOneLength() {
  Span span;
  const std::size_t all = RecordedImageCount();
  span.count = all;
  if (all == 0) return span;
  const int n = RecordedImageAt(0).chain_length;
  for (std::size_t k = 1; k < all; ++k) {
    if (RecordedImageAt(k).chain_length != n) {
      span.count = k;
      span.length_changed = true;
      break;
    }
  }
  return span;
}

std::string HeadLine(const RecordedImage& first) {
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

// The couplings, the steps per image, the images and their time.
std::string SettingsLine(std::size_t count) {
  const RecordedImage& first = RecordedImageAt(0);
  const RecordedImage& last = RecordedImageAt(count - 1);
  float k_low = first.coupling1;
  float k_high = first.coupling1;
  bool two_materials = false;
  int steps_low = first.steps_per_image;
  int steps_high = first.steps_per_image;
  for (std::size_t i = 0; i < count; ++i) {
    const RecordedImage& image = RecordedImageAt(i);
    k_low = std::min(k_low, image.coupling1);
    k_high = std::max(k_high, image.coupling1);
    two_materials = two_materials || image.material_boundary < image.chain_length;
    steps_low = std::min<int>(steps_low, image.steps_per_image);
    steps_high = std::max<int>(steps_high, image.steps_per_image);
  }
  std::string line = "k = " + Factor(k_low);
  if (k_high != k_low) line += " bis " + Factor(k_high);
  if (two_materials) {
    line +=
        ", ab Glied " + std::to_string(first.material_boundary + 1) + " " + Factor(first.coupling2);
  }
  line += "  ·  ";
  if (steps_low != steps_high) {
    line += std::to_string(steps_low) + " bis " + std::to_string(steps_high) + " Schritte je Bild";
  } else {
    line += std::to_string(steps_low) + (steps_low == 1 ? " Schritt je Bild" : " Schritte je Bild");
  }
  line += "  ·  Bild " + std::to_string(first.number) + " bis " +
          std::to_string(last.LastNumber()) + ", " +
          Decimal(static_cast<double>(last.last_time_us - first.time_us) / 1e6, 2) + " s";
  return Cp437(line);
}

// What a reader must know besides: older images dropped, the length changed.
std::vector<std::string> Notes(const Span& span) {
  std::vector<std::string> notes;
  if (DroppedImageCount() > 0) {
    notes.push_back(Cp437("Aufnahme ab Bild " + std::to_string(RecordedImageAt(0).number) +
                          "; die " + std::to_string(DroppedImageCount()) +
                          " Bilder davor sind verworfen (Speichergrenze)."));
  }
  if (span.length_changed) {
    notes.push_back(Cp437("Ab Bild " + std::to_string(RecordedImageAt(span.count).number) +
                          " hat die Kette " +
                          std::to_string(RecordedImageAt(span.count).chain_length) +
                          " Glieder: die Darstellung endet davor."));
  }
  return notes;
}

// Title lines from the top; gives the row below them.
int DrawTitle(const std::vector<std::string>& lines) {
  int y = 8;
  for (const std::string& line : lines) {
    Text(8, y, line, kInk);
    y += kLineHeight;
  }
  return y;
}

std::vector<std::string> TitleLines(const Span& span) {
  std::vector<std::string> lines = {HeadLine(RecordedImageAt(0)), SettingsLine(span.count)};
  for (std::string& note : Notes(span)) lines.push_back(std::move(note));
  return lines;
}

int PlotWidth() { return std::max(PictureWidth(), kMinPlotWidth); }

// --- The space-time diagram ---------------------------------------------------

// The rows the diagram shows: every image, or evenly chosen ones.
std::vector<std::size_t> ShownImages(std::size_t count) {
  const std::size_t most = static_cast<std::size_t>(kMaxDiagramHeight / kMinRowPitch);
  std::vector<std::size_t> shown;
  if (count <= most) {
    for (std::size_t k = 0; k < count; ++k) shown.push_back(k);
    return shown;
  }
  for (std::size_t j = 0; j < most; ++j) shown.push_back(j * (count - 1) / (most - 1));
  return shown;
}

// The rest column of element i (from 1) of an image: its bar's column less
// the displacement in whole pixels, as drawn.
int RestColumn(const RecordedImage& image, int i) {
  const auto k = static_cast<std::size_t>(i - 1);
  return image.columns[k] - image.values[k] / DisplayScale;
}

int ScaledColumn(const RecordedImage& image, int i, double scale) {
  const auto k = static_cast<std::size_t>(i - 1);
  if (scale == 1) return image.columns[k];
  const double shift = std::trunc(static_cast<double>(image.values[k]) * scale / DisplayScale);
  return RestColumn(image, i) + static_cast<int>(std::clamp(shift, -30000.0, 30000.0));
}

// The text that names a factor: "1:5" for 0.2, "2:1" for 2.
std::string ScaleText(double scale) {
  if (scale == 1) return "in wahrer Größe (wie auf dem Bildschirm)";
  if (scale < 1 && std::abs(1 / scale - std::round(1 / scale)) < 1e-9) {
    return "im Maßstab 1:" + std::to_string(static_cast<long long>(std::round(1 / scale)));
  }
  return Factor(scale) + "-fach";
}

}  // namespace

// World lines cross where neighbours come closer than nothing: the factor
// keeps the largest squeeze or stretch between neighbours within a share of
// their spacing, so a pulse keeps its shape and its lines stay apart.
double DefaultDiagramScale() {
  const Span span = ImagesOfOneLength();
  if (span.count == 0) return 1;
  const RecordedImage& first = RecordedImageAt(0);
  if (first.chain_length < 2) return 1;
  const int spacing = RestColumn(first, 2) - RestColumn(first, 1);
  double largest = 0;  // pixels
  for (std::size_t k = 0; k < span.count; ++k) {
    const std::vector<std::int32_t>& v = RecordedImageAt(k).values;
    for (std::size_t i = 1; i < v.size(); ++i) {
      largest = std::max(largest, std::abs(static_cast<double>(v[i]) - v[i - 1]) / DisplayScale);
    }
  }
  const double room = kWorldLineShare * spacing;
  if (largest <= room || room <= 0) return 1;
  // The largest of 1, 1/2, 1/5, 1/10, 1/20 … that fits.
  double scale = 1;
  for (int j = 0; largest * scale > room && j < 30; ++j) scale *= j % 3 == 1 ? 0.4 : 0.5;
  return scale;
}

Plot DrawSpaceTimeDiagram(double scale) {
  const Span span = ImagesOfOneLength();
  if (span.count == 0) return {};
  if (!(scale > 0)) scale = DefaultDiagramScale();
  const std::vector<std::size_t> shown = ShownImages(span.count);
  const int rows = static_cast<int>(shown.size());
  const int pitch = std::clamp(kMaxDiagramHeight / rows, kMinRowPitch, kMaxRowPitch);
  const int plot_height = std::max(rows * pitch, kMinDiagramHeight);
  const int plot_width = PlotWidth();

  std::vector<std::string> title = TitleLines(span);
  std::string third = "Auslenkungen " + ScaleText(scale);
  if (rows < static_cast<int>(span.count)) {
    third +=
        "  ·  " + std::to_string(rows) + " der " + std::to_string(span.count) + " Bilder gezeigt";
  }
  title.insert(title.begin() + 2, Cp437(third));
  const int plot_top = 8 + kLineHeight * static_cast<int>(title.size()) + 20;
  const int width = kMarginLeft + plot_width + kMarginRight;
  const int height = plot_top + plot_height + kMarginBottom;

  const RecordedImage& first = RecordedImageAt(0);
  const RecordedImage& last = RecordedImageAt(span.count - 1);
  // Time runs downwards in steps from the first image's; one image (or
  // images folded into one at a single step) is a row at the top.
  const std::uint64_t s0 = first.step;
  const std::uint64_t s_end = last.last_step;
  const std::uint64_t s1 = std::max(s_end, s0 + 1);
  const double per_step = static_cast<double>(plot_height - pitch) / static_cast<double>(s1 - s0);
  const auto row_of = [&](std::uint64_t step) {
    return plot_top + static_cast<int>(std::lround(static_cast<double>(step - s0) * per_step));
  };
  const int bar = std::min(pitch, kMaxRowPitch);

  return Draw(width, height, [&] {
    DrawTitle(title);
    static constexpr auto kTime = platform::Cp437("Zeit in Schritten ↓");
    Text(8, plot_top - 14, kTime.view(), kInk);

    // Each element's world line through its bar in every row, two pixels
    // wide as on the screen: a travelling pulse is a slanted band, its slope
    // the speed of the wave.
    ClipTo(kMarginLeft, plot_top, kMarginLeft + plot_width - 1, plot_top + plot_height - 1);
    const Clipped plot{kMarginLeft, plot_top};
    for (int i = 1; i <= first.chain_length; ++i) {
      int last_x = 0;
      int last_y = 0;
      bool have_last = false;
      for (const std::size_t k : shown) {
        const RecordedImage& image = RecordedImageAt(k);
        const int x = kMarginLeft + ScaledColumn(image, i, scale);
        const int y = row_of(image.step);
        const int y_end = std::max(row_of(image.last_step), y) + bar - 1;
        const std::uint16_t colour =
            i <= std::min<int>(image.material_boundary, image.chain_length) ? kInk : kMaterial2Ink;
        if (have_last) {
          plot.Line(last_x, last_y, x, y, colour);
          plot.Line(last_x + 1, last_y, x + 1, y, colour);
        }
        plot.Fill(x, y, x + 1, y_end, colour);
        last_x = x;
        last_y = y_end;
        have_last = true;
      }
    }
    Unclip(width, height);

    // Time axis: a line left of the plot, round step numbers.
    const int axis_x = kMarginLeft - 4;
    Fill(axis_x, plot_top, axis_x, plot_top + plot_height - 1, kInk);
    const std::uint64_t tick_step =
        StepTick(static_cast<double>(s1 - s0) * kMinLabelSpacing / plot_height);
    for (std::uint64_t t = (s0 + tick_step - 1) / tick_step * tick_step; t <= s_end;
         t += tick_step) {
      const int y = row_of(t);
      Fill(axis_x - 3, y, axis_x - 1, y, kInk);
      TextRight(axis_x - 5, y - kGlyph / 2, std::to_string(t), kInk);
    }

    // Place axis: a line under the plot, element numbers at their rest
    // positions.
    const int axis_y = plot_top + plot_height + 2;
    Fill(kMarginLeft, axis_y, kMarginLeft + plot_width - 1, axis_y, kInk);
    const int n = first.chain_length;
    const int element_step = n >= 32 ? 8 : 4;
    for (int i = 1; i <= n; ++i) {
      if (i != 1 && i % element_step != 0) continue;
      const int x = kMarginLeft + RestColumn(first, i);
      Fill(x, axis_y + 1, x + 1, axis_y + 3, kTickInk);
      const std::string number = std::to_string(i);
      Text(x + 1 - kGlyph * static_cast<int>(number.size()) / 2, axis_y + 6, number, kInk);
    }
    static constexpr auto kPlace = platform::Cp437("Ort (Glied) →");
    Text(kMarginLeft + plot_width / 2 - kGlyph * 13 / 2, axis_y + 22, kPlace.view(), kInk);
  });
}

namespace {

// --- Plots over time ------------------------------------------------------------

struct Series {
  std::string label;  // CP437
  std::uint16_t colour = kInk;
  // (step, value) in time order.
  std::vector<std::pair<std::uint64_t, double>> points;
};

struct TimePlot {
  std::vector<std::string> title;
  std::string value_axis;  // CP437, above the value axis
  double low = 0;
  double high = 1;
  std::vector<Series> series;
  // The steps of the first image and of the last (the same for one image).
  std::uint64_t s0 = 0;
  std::uint64_t s1 = 0;
};

Plot DrawTimePlot(const TimePlot& p) {
  const int plot_width = PlotWidth();
  const int plot_height = kTimePlotHeight;
  const int legend_top = 8 + kLineHeight * static_cast<int>(p.title.size()) + 4;
  const int plot_top = legend_top + kLineHeight + 20;
  const int width = kMarginLeft + plot_width + kMarginRight;
  const int height = plot_top + plot_height + kMarginBottom;
  const double steps = static_cast<double>(std::max<std::uint64_t>(p.s1 - p.s0, 1));
  // A single step stands in the middle of its axis.
  const auto x_of = [&](std::uint64_t step) {
    if (p.s1 == p.s0) return kMarginLeft + (plot_width - 1) / 2;
    return kMarginLeft + static_cast<int>(std::lround(static_cast<double>(step - p.s0) *
                                                      (plot_width - 1) / steps));
  };
  const auto y_of = [&](double value) {
    const double share = (p.high - value) / (p.high - p.low);
    return plot_top + static_cast<int>(std::lround(std::clamp(share, -10.0, 10.0) *
                                                   static_cast<double>(plot_height - 1)));
  };
  return Draw(width, height, [&] {
    DrawTitle(p.title);
    int x = 8;
    for (const Series& s : p.series) {
      Fill(x, legend_top + 3, x + 15, legend_top + 4, s.colour);
      Text(x + 20, legend_top, s.label, s.colour);
      x += 20 + kGlyph * static_cast<int>(s.label.size()) + 24;
    }
    Text(8, plot_top - 14, p.value_axis, kInk);

    // Value ticks with a faint line across, and the zero line stronger.
    const double tick = NiceStep((p.high - p.low) * kMinLabelSpacing / plot_height);
    const int decimals = DecimalsOf(tick);
    const int axis_x = kMarginLeft - 4;
    for (double v = std::ceil(p.low / tick - 1e-9) * tick; v <= p.high + tick * 1e-9; v += tick) {
      const int y = y_of(v);
      Fill(kMarginLeft, y, kMarginLeft + plot_width - 1, y,
           std::abs(v) < tick / 2 ? kTickInk : kGridInk);
      Fill(axis_x - 3, y, axis_x - 1, y, kInk);
      TextRight(axis_x - 5, y - kGlyph / 2, Decimal(v, decimals), kInk);
    }
    Fill(axis_x, plot_top, axis_x, plot_top + plot_height - 1, kInk);

    // Time ticks in steps.
    const int axis_y = plot_top + plot_height + 2;
    Fill(kMarginLeft, axis_y, kMarginLeft + plot_width - 1, axis_y, kInk);
    const std::uint64_t step_tick = StepTick(steps * 64 / plot_width);
    for (std::uint64_t t = (p.s0 + step_tick - 1) / step_tick * step_tick; t <= p.s1;
         t += step_tick) {
      const int tx = x_of(t);
      Fill(tx, axis_y + 1, tx, axis_y + 3, kInk);
      const std::string number = std::to_string(t);
      Text(tx + 1 - kGlyph * static_cast<int>(number.size()) / 2, axis_y + 6, number, kInk);
    }
    static constexpr auto kTime = platform::Cp437("Zeit in Schritten →");
    Text(kMarginLeft + plot_width / 2 - kGlyph * 19 / 2, axis_y + 22, kTime.view(), kInk);

    ClipTo(kMarginLeft, plot_top, kMarginLeft + plot_width - 1, plot_top + plot_height - 1);
    const Clipped plot{kMarginLeft, plot_top};
    for (const Series& s : p.series) {
      for (std::size_t j = 0; j < s.points.size(); ++j) {
        const int px = x_of(s.points[j].first);
        const int py = y_of(s.points[j].second);
        if (s.points.size() == 1) {
          plot.Fill(px - 1, py - 1, px + 1, py + 1, s.colour);  // a dot, not a lone pixel
        } else if (j == 0) {
          plot.Line(px, py, px, py, s.colour);
        } else {
          plot.Line(x_of(s.points[j - 1].first), y_of(s.points[j - 1].second), px, py, s.colour);
        }
      }
    }
    Unclip(width, height);
  });
}

// Each image's value at its step, and again at the last image folded into it.
template <typename Value>
std::vector<std::pair<std::uint64_t, double>> PointsOf(std::size_t count, Value value) {
  std::vector<std::pair<std::uint64_t, double>> points;
  for (std::size_t k = 0; k < count; ++k) {
    const RecordedImage& image = RecordedImageAt(k);
    const std::optional<double> v = value(image);
    if (!v) continue;
    points.emplace_back(image.step, *v);
    if (image.repeats > 0) points.emplace_back(image.last_step, *v);
  }
  return points;
}

}  // namespace

Plot DrawProbePlot(const std::vector<int>& elements) {
  const Span span = ImagesOfOneLength();
  if (span.count == 0 || elements.empty()) return {};
  TimePlot p;
  p.title = TitleLines(span);
  p.title.push_back(Cp437("Auslenkung einzelner Glieder über der Zeit (Sonde)"));
  p.value_axis = Cp437("Auslenkung in Pixeln (1 Pixel = 100000 Einheiten) ↑");
  double largest = 0;
  for (std::size_t e = 0; e < elements.size(); ++e) {
    const int element = elements[e];
    Series s;
    s.label = "Glied " + std::to_string(element);
    s.colour = kSeriesInks[e % std::size(kSeriesInks)];
    s.points = PointsOf(span.count, [&](const RecordedImage& image) -> std::optional<double> {
      if (element < 1 || element > image.chain_length) return std::nullopt;
      return static_cast<double>(image.values[static_cast<std::size_t>(element - 1)]) /
             DisplayScale;
    });
    for (const auto& point : s.points) largest = std::max(largest, std::abs(point.second));
    p.series.push_back(std::move(s));
  }
  const double tick = NiceStep(std::max(largest, 1.0) / 4);
  p.high = std::ceil(std::max(largest, 1.0) / tick) * tick;
  p.low = -p.high;
  p.s0 = RecordedImageAt(0).step;
  p.s1 = RecordedImageAt(span.count - 1).last_step;
  return DrawTimePlot(p);
}

std::string ProbeElementsProblem(const std::vector<int>& elements) {
  const Span span = ImagesOfOneLength();
  if (span.count == 0) return {};
  const int n = RecordedImageAt(0).chain_length;
  for (const int element : elements) {
    if (element < 1 || element > n) {
      std::string problem = "element " + std::to_string(element) + ": the recorded chain has " +
                            std::to_string(n) + " elements";
      if (span.length_changed)
        problem += " up to image " + std::to_string(RecordedImageAt(span.count - 1).LastNumber());
      return problem;
    }
  }
  return {};
}

Plot DrawEnergyPlot() {
  const Span span = ImagesOfOneLength();
  if (span.count == 0) return {};
  const auto wave = [](const RecordedImage& image) {
    return image.calc_mode == CalculationMode::kWave ||
           image.calc_mode == CalculationMode::kWaveBackwards;
  };
  double reference = 0;
  double largest = 0;
  bool have_first = false;
  for (std::size_t k = 0; k < span.count; ++k) {
    const RecordedImage& image = RecordedImageAt(k);
    if (!wave(image)) continue;
    if (!have_first) reference = image.Energy();
    have_first = true;
    largest = std::max(largest, image.Energy());
  }
  if (!have_first) return {};
  const bool of_first = reference > 0;
  if (!of_first) reference = largest > 0 ? largest : 1;
  Series s;
  s.label = "Energie";
  s.colour = kSeriesInks[0];
  s.points = PointsOf(span.count, [&](const RecordedImage& image) -> std::optional<double> {
    if (!wave(image)) return std::nullopt;
    return image.Energy() / reference;
  });
  double low = s.points.front().second;
  double high = low;
  for (const auto& point : s.points) {
    low = std::min(low, point.second);
    high = std::max(high, point.second);
  }
  TimePlot p;
  p.title = TitleLines(span);
  const double end = s.points.back().second;
  p.title.push_back(Cp437(std::string("Energie (Bewegung + Federn) relativ zum ") +
                          (of_first ? "ersten Bild" : "größten Wert")));
  p.title.push_back(Cp437("am Ende " + Decimal(end * 100, 1) + " %  ·  kleinster Wert " +
                          Decimal(low * 100, 1) + " %  ·  größter Wert " + Decimal(high * 100, 1) +
                          " %"));
  p.value_axis =
      Cp437(of_first ? "Energie / Energie des ersten Bildes ↑" : "Energie / größte Energie ↑");
  p.low = 0;
  p.high = std::max(1.2, std::ceil(high * 1.1 / 0.2) * 0.2);
  p.s0 = RecordedImageAt(0).step;
  p.s1 = RecordedImageAt(span.count - 1).last_step;
  p.series.push_back(std::move(s));
  return DrawTimePlot(p);
}

}  // namespace recording
