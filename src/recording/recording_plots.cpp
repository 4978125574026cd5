// The recording's plots for a worksheet: the space-time diagram, the probe of
// chosen elements, the energy over time and the profile of the chain at a
// few times. They are drawn by the graphics kernel into pictures of their
// own, in its 8 x 8 font, in the program's inverted colours for a hard copy:
// dark ink on white paper, which prints in black and white as well. Every
// title says what the sheet shows (mode, chain, ends and their drive,
// couplings, steps per image, the images and their time span), in German
// with decimal commas, and in the heat mode in its own words.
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
constexpr std::uint16_t kEndCellInk = 8;
constexpr std::uint16_t kGridInk = 7;
// The lines of a plot, one colour and one mark each, in this order; none
// in the zero line's grey.
constexpr std::uint16_t kSeriesInks[] = {4, 1, 2, 5, 6, 3, 9, 0};

constexpr int kGlyph = 8;
constexpr int kLineHeight = 12;
constexpr int kMarginLeft = 72;  // tick labels of up to eight characters
constexpr int kMarginRight = 16;
constexpr int kMarginBottom = 44;  // tick labels and the axis' name
constexpr int kMinPlotWidth = 640;
constexpr int kMinDiagramHeight = 200;
constexpr int kMaxDiagramHeight = 720;
constexpr int kMaxRowPitch = 6;
constexpr int kMinLabelSpacing = 24;
constexpr int kTimePlotHeight = 300;
// A displacement may reach this far beyond the screen's width on either
// side before the diagram clips it (and says so).
constexpr int kMaxOverhang = 320;
// With the diagram's chosen factor, neighbours come at most this share of
// their spacing closer (or further apart) than at rest.
constexpr double kWorldLineShare = 0.5;
// Marks along a line: one every kMarkSpacing pixels, each line's shifted by
// its share of it, so that lines on top of each other still show theirs.
constexpr int kMarkSpacing = 48;
// Where lines lie on top of each other, each shows in its own stretches of
// this many pixels, in turn.
constexpr int kStripe = 4;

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

std::string Cp437(std::string_view utf8) { return machine::Cp437FromUtf8(utf8); }

// What the chain's values are, in the words of its mode.
struct Words {
  const char* value;   // "Auslenkung", "Temperatur"
  const char* values;  // "Auslenkungen", "Temperaturen"
  const char* coupling;
};
Words WordsOf(const RecordedImage& image) {
  if (image.Heat()) return {"Temperatur", "Temperaturen", "D"};
  return {"Auslenkung", "Auslenkungen", "k"};
}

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
  machine::SetColor(colour);
  machine::OutTextXY(Coord(x), Coord(y), cp437);
}
void TextRight(int right, int y, std::string_view cp437, std::uint16_t colour) {
  Text(right - kGlyph * static_cast<int>(cp437.size()), y, cp437, colour);
}
void Fill(int x1, int y1, int x2, int y2, std::uint16_t colour) {
  machine::SetFillStyle(machine::kSolidFill, colour);
  machine::Bar(Coord(x1), Coord(y1), Coord(x2), Coord(y2));
}
void DrawLine(int x1, int y1, int x2, int y2, std::uint16_t colour) {
  machine::SetColor(colour);
  machine::Line(Coord(x1), Coord(y1), Coord(x2), Coord(y2));
}
// The drawing is clipped to the rectangle, coordinates still absolute.
void ClipTo(int x1, int y1, int x2, int y2) {
  machine::SetViewPort(Coord(x1), Coord(y1), Coord(x2), Coord(y2), true);
}
void Unclip(int width, int height) {
  machine::SetViewPort(0, 0, Coord(width - 1), Coord(height - 1), true);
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
  plot.rgb = machine::DrawPicture(width, height, [&] {
    Fill(0, 0, width - 1, height - 1, kPaper);
    draw();
  });
  return plot;
}

// A mark of 7 x 7 pixels centred on (x, y), its shape by number, so that
// the lines are told apart in black and white too.
void Mark(const Clipped& at, int x, int y, int shape, std::uint16_t colour) {
  switch (shape % 8) {
    case 0:  // square
      at.Line(x - 3, y - 3, x + 3, y - 3, colour);
      at.Line(x + 3, y - 3, x + 3, y + 3, colour);
      at.Line(x + 3, y + 3, x - 3, y + 3, colour);
      at.Line(x - 3, y + 3, x - 3, y - 3, colour);
      break;
    case 1:  // diagonal cross
      at.Line(x - 3, y - 3, x + 3, y + 3, colour);
      at.Line(x - 3, y + 3, x + 3, y - 3, colour);
      break;
    case 2:  // triangle, point up
      at.Line(x, y - 3, x + 3, y + 3, colour);
      at.Line(x + 3, y + 3, x - 3, y + 3, colour);
      at.Line(x - 3, y + 3, x, y - 3, colour);
      break;
    case 3:  // diamond
      at.Line(x, y - 3, x + 3, y, colour);
      at.Line(x + 3, y, x, y + 3, colour);
      at.Line(x, y + 3, x - 3, y, colour);
      at.Line(x - 3, y, x, y - 3, colour);
      break;
    case 4:  // filled square
      at.Fill(x - 2, y - 2, x + 2, y + 2, colour);
      break;
    case 5:  // upright cross
      at.Line(x - 3, y, x + 3, y, colour);
      at.Line(x, y - 3, x, y + 3, colour);
      break;
    case 6:  // triangle, point down
      at.Line(x - 3, y - 3, x + 3, y - 3, colour);
      at.Line(x + 3, y - 3, x, y + 3, colour);
      at.Line(x, y + 3, x - 3, y - 3, colour);
      break;
    default:  // bar across with ends
      at.Line(x - 3, y, x + 3, y, colour);
      at.Line(x - 3, y - 2, x - 3, y + 2, colour);
      at.Line(x + 3, y - 2, x + 3, y + 2, colour);
      break;
  }
}

// --- What the titles say --------------------------------------------------------

// The images a plot shows, indices [begin, end) of the recording, all of
// one chain length.
struct Span {
  std::size_t begin = 0;
  std::size_t end = 0;
  bool length_changed = false;  // the image at end has another length
  std::size_t Count() const { return end - begin; }
};

// From begin on, up to the last image before the chain length changes or
// before `limit`.
Span ImagesOfOneLength(std::size_t begin = 0,
                       std::size_t limit = std::numeric_limits<std::size_t>::max()) {
  Span span;
  const std::size_t all = std::min(RecordedImageCount(), limit);
  span.begin = begin;
  span.end = std::max(begin, all);
  if (begin >= all) return span;
  const int n = RecordedImageAt(begin).chain_length;
  for (std::size_t k = begin + 1; k < all; ++k) {
    if (RecordedImageAt(k).chain_length != n) {
      span.end = k;
      span.length_changed = true;
      break;
    }
  }
  return span;
}

std::string EndName(const RecordedImage& image, bool left) {
  std::string name = KindName(left ? image.left_kind : image.right_kind);
  if (const int period = DrivePeriodSteps(image, left); period > 0) {
    name += ", Periode " + std::to_string(period) + " Schritte";
  }
  return name;
}

std::string HeadLine(const RecordedImage& first) {
  static constexpr auto kDot = machine::Cp437("  ·  ");
  std::string title = ModeName(first.calc_mode);
  title += kDot.view();
  title += std::to_string(first.chain_length) + " Kettenglieder";
  title += kDot.view();
  title += Cp437("links: " + EndName(first, true));
  title += kDot.view();
  title += Cp437("rechts: " + EndName(first, false));
  return title;
}

// The couplings, the steps per image, the images and their steps; then what
// the seconds are.
std::vector<std::string> SettingsLines(const Span& span) {
  const RecordedImage& first = RecordedImageAt(span.begin);
  const RecordedImage& last = RecordedImageAt(span.end - 1);
  float k_low = first.coupling1;
  float k_high = first.coupling1;
  bool two_materials = false;
  int steps_low = first.steps_per_image;
  int steps_high = first.steps_per_image;
  for (std::size_t i = span.begin; i < span.end; ++i) {
    const RecordedImage& image = RecordedImageAt(i);
    k_low = std::min(k_low, image.coupling1);
    k_high = std::max(k_high, image.coupling1);
    two_materials = two_materials || image.material_boundary < image.chain_length;
    steps_low = std::min<int>(steps_low, image.steps_per_image);
    steps_high = std::max<int>(steps_high, image.steps_per_image);
  }
  std::string line = std::string(WordsOf(first).coupling) + " = " + Factor(k_low);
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
          std::to_string(last.LastNumber()) + ", Schritt " + std::to_string(first.step) + " bis " +
          std::to_string(last.last_step);
  const std::string clock =
      "gezeigt in " + Decimal(static_cast<double>(last.last_time_us - first.time_us) / 1e6, 2) +
      " s der Uhr des Programms; die Zeit der Kette zählt in Schritten";
  return {Cp437(line), Cp437(clock)};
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
    notes.push_back(Cp437("Ab Bild " + std::to_string(RecordedImageAt(span.end).number) +
                          " hat die Kette " +
                          std::to_string(RecordedImageAt(span.end).chain_length) +
                          " Glieder: die Darstellung endet davor."));
  }
  return notes;
}

// Lines longer than the picture is wide are broken where their parts meet
// ("  ·  "), or else at a blank.
std::vector<std::string> Wrapped(const std::vector<std::string>& lines, int width) {
  static constexpr auto kDot = machine::Cp437("  ·  ");
  const auto most = static_cast<std::size_t>(std::max((width - 16) / kGlyph, 8));
  std::vector<std::string> out;
  for (const std::string& line : lines) {
    std::string rest = line;
    while (rest.size() > most) {
      std::size_t cut = rest.rfind(kDot.view(), most);
      std::size_t skip = kDot.view().size();
      if (cut == std::string::npos || cut == 0) {
        cut = rest.rfind(' ', most);
        skip = 1;
      }
      if (cut == std::string::npos || cut == 0) {
        cut = most;
        skip = 0;
      }
      out.push_back(rest.substr(0, cut));
      rest.erase(0, cut + skip);
    }
    out.push_back(rest);
  }
  return out;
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
  std::vector<std::string> lines = {HeadLine(RecordedImageAt(span.begin))};
  for (std::string& line : SettingsLines(span)) lines.push_back(std::move(line));
  for (std::string& note : Notes(span)) lines.push_back(std::move(note));
  return lines;
}

int PlotWidth() { return std::max(PictureWidth(), kMinPlotWidth); }

// --- The space-time diagram ---------------------------------------------------

// The rest column of element i (from 1) of an image: its bar's column less
// the displacement in whole pixels, as drawn. The end cells 0 and n + 1 lie
// one spacing beyond the first and the last element.
int RestColumn(const RecordedImage& image, int i) {
  const int n = image.chain_length;
  if (i < 1 || i > n) {
    const int spacing = n >= 2 ? RestColumn(image, 2) - RestColumn(image, 1) : 0;
    return i < 1 ? RestColumn(image, 1) - spacing : RestColumn(image, n) + spacing;
  }
  const auto k = static_cast<std::size_t>(i - 1);
  return image.columns[k] - image.values[k] / DisplayScale;
}

// The value of cell i (0 … n + 1); nothing for an end cell that does not
// take part.
std::optional<std::int32_t> CellValue(const RecordedImage& image, int i) {
  if (i == 0) return image.left_cell_moves ? std::optional(image.left_cell) : std::nullopt;
  if (i == image.chain_length + 1) {
    return image.right_cell_moves ? std::optional(image.right_cell) : std::nullopt;
  }
  return image.values[static_cast<std::size_t>(i - 1)];
}

int ScaledColumn(const RecordedImage& image, int i, std::int32_t value, double scale) {
  if (scale == 1 && i >= 1 && i <= image.chain_length) {
    return image.columns[static_cast<std::size_t>(i - 1)];
  }
  const double shift = std::trunc(static_cast<double>(value) * scale / DisplayScale);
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

static_assert(kDiagramImages * 2 == kMaxDiagramHeight && kMaxWindowImages == kMaxDiagramHeight,
              "two pixels a row without a window, at least one with");

// The images of the diagram: those of the window, or else the last stretch
// of the first chain length that fits at two pixels a row. Every image in
// it has its row: thinning out would sample a periodic drive at a beat.
Span DiagramSpan(const ImageWindow& window) {
  if (window.from == 0) {
    Span span = ImagesOfOneLength();
    if (span.Count() > kDiagramImages) span.begin = span.end - kDiagramImages;
    return span;
  }
  std::size_t begin = RecordedImageCount();
  std::size_t limit = 0;
  for (std::size_t k = 0; k < RecordedImageCount(); ++k) {
    const RecordedImage& image = RecordedImageAt(k);
    if (image.LastNumber() >= window.from && image.number <= window.to) {
      begin = std::min(begin, k);
      limit = k + 1;
    }
  }
  if (begin >= limit) return {};
  Span span = ImagesOfOneLength(begin, limit);
  span.end = std::min(span.end, span.begin + kMaxWindowImages);
  return span;
}

// The cells whose world lines the diagram draws: the elements, and the end
// cells while they take part.
struct Cells {
  int first = 1;
  int last = 1;
};
Cells CellsOf(const Span& span) {
  Cells cells{1, RecordedImageAt(span.begin).chain_length};
  for (std::size_t k = span.begin; k < span.end; ++k) {
    const RecordedImage& image = RecordedImageAt(k);
    if (image.left_cell_moves) cells.first = 0;
    if (image.right_cell_moves) cells.last = image.chain_length + 1;
  }
  return cells;
}

double ScaleFor(const Span& span) {
  if (span.Count() == 0) return 1;
  const RecordedImage& first = RecordedImageAt(span.begin);
  if (first.chain_length < 2) return 1;
  const int spacing = RestColumn(first, 2) - RestColumn(first, 1);
  double largest = 0;  // pixels
  for (std::size_t k = span.begin; k < span.end; ++k) {
    const RecordedImage& image = RecordedImageAt(k);
    for (int i = 0; i <= image.chain_length; ++i) {
      const auto a = CellValue(image, i);
      const auto b = CellValue(image, i + 1);
      if (!a || !b) continue;
      largest = std::max(largest, std::abs(static_cast<double>(*b) - *a) / DisplayScale);
    }
  }
  const double room = kWorldLineShare * spacing;
  if (largest <= room || room <= 0) return 1;
  // The largest of 1, 1/2, 1/5, 1/10, 1/20 … that fits.
  double scale = 1;
  for (int j = 0; largest * scale > room && j < 30; ++j) scale *= j % 3 == 1 ? 0.4 : 0.5;
  return scale;
}

}  // namespace

// World lines cross where neighbours come closer than nothing: the factor
// keeps the largest squeeze or stretch between neighbours (the end cells
// that take part included) within a share of their spacing, so a pulse
// keeps its shape and its lines stay apart.
double DefaultDiagramScale(const ImageWindow& window) { return ScaleFor(DiagramSpan(window)); }

Plot DrawSpaceTimeDiagram(double scale, const ImageWindow& window) {
  const Span span = DiagramSpan(window);
  if (span.Count() == 0) return {};
  if (!(scale > 0)) scale = ScaleFor(span);
  const int rows = static_cast<int>(span.Count());
  const int pitch = std::clamp(kMaxDiagramHeight / rows, 1, kMaxRowPitch);
  const int plot_height = std::max(rows * pitch, kMinDiagramHeight);
  const RecordedImage& first = RecordedImageAt(span.begin);
  const RecordedImage& last = RecordedImageAt(span.end - 1);
  const Cells cells = CellsOf(span);

  // The plot spans the screen's width and every column a bar reaches.
  int low = 0;
  int high = PlotWidth() - 1;
  for (std::size_t k = span.begin; k < span.end; ++k) {
    const RecordedImage& image = RecordedImageAt(k);
    for (int i = cells.first; i <= cells.last; ++i) {
      const auto v = CellValue(image, i);
      if (!v) continue;
      const int x = ScaledColumn(image, i, *v, scale);
      low = std::min(low, x);
      high = std::max(high, x + 1);
    }
  }
  const bool clipped = low < -kMaxOverhang || high > PlotWidth() - 1 + kMaxOverhang;
  low = std::max(low, -kMaxOverhang);
  high = std::min(high, PlotWidth() - 1 + kMaxOverhang);
  const int plot_width = high - low + 1;
  const int width = kMarginLeft + plot_width + kMarginRight;
  const int origin = kMarginLeft - low;  // where column 0 lies

  const Words words = WordsOf(first);
  std::vector<std::string> title = TitleLines(span);
  std::string third = std::string(words.values) + " " + ScaleText(scale);
  if (first.Heat()) third += " (als Verschiebung der Striche gezeichnet)";
  const Span whole = ImagesOfOneLength();
  if (window.from == 0 && span.begin > whole.begin) {
    third += "  ·  die letzten " + std::to_string(span.Count()) + " der " +
             std::to_string(whole.Count()) + " Bilder, jedes in seiner Zeile";
  }
  title.insert(title.begin() + 3, Cp437(third));
  if (cells.first == 0 || cells.last > first.chain_length) {
    std::string ends = "grau: die Randzelle";
    if (cells.first == 0 && cells.last > first.chain_length) {
      ends += "n 0 und " + std::to_string(first.chain_length + 1);
    } else {
      ends += " " + std::to_string(cells.first == 0 ? 0 : first.chain_length + 1);
    }
    ends += ", die mitschwingt, aber am Bildschirm nicht gezeichnet wird";
    if (cells.first == 0 && cells.last > first.chain_length) {
      ends.replace(ends.find("die mitschwingt"), 15, "die mitschwingen");
      ends.replace(ends.find("gezeichnet wird"), 15, "gezeichnet werden");
    }
    title.push_back(Cp437(ends));
  }
  if (clipped) {
    title.push_back(Cp437("Bei diesem Maßstab reichen Auslenkungen über den Rand des Bildes."));
  }
  title = Wrapped(title, width);
  const int plot_top = 8 + kLineHeight * static_cast<int>(title.size()) + 20;
  const int height = plot_top + plot_height + kMarginBottom;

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
    static constexpr auto kTime = machine::Cp437("Zeit in Schritten ↓");
    Text(8, plot_top - 14, kTime.view(), kInk);

    // Each cell's world line through its bar in every row, two pixels wide
    // as on the screen: a travelling pulse is a slanted band, its slope the
    // speed of the wave.
    ClipTo(kMarginLeft, plot_top, kMarginLeft + plot_width - 1, plot_top + plot_height - 1);
    const Clipped plot{kMarginLeft, plot_top};
    for (int i = cells.first; i <= cells.last; ++i) {
      int last_x = 0;
      int last_y = 0;
      bool have_last = false;
      for (std::size_t k = span.begin; k < span.end; ++k) {
        const RecordedImage& image = RecordedImageAt(k);
        const auto v = CellValue(image, i);
        if (!v) {
          have_last = false;
          continue;
        }
        const int x = origin + ScaledColumn(image, i, *v, scale);
        const int y = row_of(image.step);
        const int y_end = std::max(row_of(image.last_step), y) + bar - 1;
        const std::uint16_t colour =
            i < 1 || i > image.chain_length                                   ? kEndCellInk
            : i <= std::min<int>(image.material_boundary, image.chain_length) ? kInk
                                                                              : kMaterial2Ink;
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
    for (int i = cells.first; i <= cells.last; ++i) {
      const int x = origin + RestColumn(first, i);
      if (i < 1 || i > n) {
        Fill(x, axis_y + 1, x + 1, axis_y + 3, kEndCellInk);
        continue;
      }
      if (i != 1 && i % element_step != 0) continue;
      Fill(x, axis_y + 1, x + 1, axis_y + 3, kTickInk);
      const std::string number = std::to_string(i);
      Text(x + 1 - kGlyph * static_cast<int>(number.size()) / 2, axis_y + 6, number, kInk);
    }
    static constexpr auto kPlace = machine::Cp437("Ort (Glied) →");
    Text(kMarginLeft + plot_width / 2 - kGlyph * 13 / 2, axis_y + 22, kPlace.view(), kInk);
  });
}

namespace {

// --- Line plots: over time, and over the place ------------------------------------

struct Series {
  std::string label;  // CP437
  std::uint16_t colour = kInk;
  int mark = 0;
  // (x, value) in the order of x.
  std::vector<std::pair<double, double>> points;
};

struct LinePlot {
  std::vector<std::string> title;
  std::string value_axis;  // CP437, above the value axis
  std::string x_axis;      // CP437, under the x axis
  double low = 0;
  double high = 1;
  double x0 = 0;
  double x1 = 1;
  std::vector<Series> series;
};

struct LegendEntry {
  int x = 0;
  int y = 0;
};

// The legend's entries in rows that fit the picture: mark, a piece of line,
// the label.
std::vector<LegendEntry> LayOutLegend(const std::vector<Series>& series, int top, int width,
                                      int& rows) {
  std::vector<LegendEntry> entries;
  int x = 8;
  int y = top;
  rows = series.empty() ? 0 : 1;
  for (const Series& s : series) {
    const int entry = 24 + kGlyph * static_cast<int>(s.label.size());
    if (x > 8 && x + entry > width - 8) {
      x = 8;
      y += kLineHeight + 2;
      ++rows;
    }
    entries.push_back({x, y});
    x += entry + 24;
  }
  return entries;
}

// Each value range has round ticks; the values of a line that lie outside
// it never reach the frame.
void ValueRange(double low, double high, bool symmetric, double& out_low, double& out_high) {
  if (symmetric) {
    const double largest = std::max({std::abs(low), std::abs(high), 1.0});
    const double tick = NiceStep(largest / 4);
    out_high = std::ceil(largest / tick - 1e-9) * tick;
    out_low = -out_high;
    return;
  }
  if (high - low < 1) {
    const double middle = (high + low) / 2;
    low = middle - 0.5;
    high = middle + 0.5;
  }
  const double tick = NiceStep((high - low) / 4);
  out_low = std::floor(low / tick + 1e-9) * tick;
  out_high = std::ceil(high / tick - 1e-9) * tick;
  if (out_high <= out_low) out_high = out_low + tick;
}

Plot DrawLinePlot(const LinePlot& p) {
  const int plot_width = PlotWidth();
  const int plot_height = kTimePlotHeight;
  const int width = kMarginLeft + plot_width + kMarginRight;
  const std::vector<std::string> title = Wrapped(p.title, width);
  const int legend_top = 8 + kLineHeight * static_cast<int>(title.size()) + 4;
  int legend_rows = 0;
  const std::vector<LegendEntry> legend = LayOutLegend(p.series, legend_top, width, legend_rows);
  const int plot_top = legend_top + (kLineHeight + 2) * legend_rows + 20;
  const int height = plot_top + plot_height + kMarginBottom;
  const double span_x = p.x1 > p.x0 ? p.x1 - p.x0 : 1;
  // A single x (one image, or a chain of one cell) stands in the middle of
  // its axis.
  const auto x_of = [&](double x) {
    if (!(p.x1 > p.x0)) return kMarginLeft + (plot_width - 1) / 2;
    return kMarginLeft + static_cast<int>(std::lround((x - p.x0) * (plot_width - 1) / span_x));
  };
  const auto y_of = [&](double value) {
    const double share = (p.high - value) / (p.high - p.low);
    return plot_top + static_cast<int>(std::lround(std::clamp(share, -10.0, 10.0) *
                                                   static_cast<double>(plot_height - 1)));
  };
  const int count = static_cast<int>(p.series.size());
  return Draw(width, height, [&] {
    DrawTitle(title);
    const Clipped whole{0, 0};
    for (std::size_t j = 0; j < p.series.size(); ++j) {
      const Series& s = p.series[j];
      const LegendEntry& e = legend[j];
      Fill(e.x, e.y + 3, e.x + 15, e.y + 4, s.colour);
      if (count > 1) Mark(whole, e.x + 8, e.y + 3, s.mark, s.colour);
      Text(e.x + 24, e.y, s.label, s.colour);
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

    // Ticks along x at whole numbers.
    const int axis_y = plot_top + plot_height + 2;
    Fill(kMarginLeft, axis_y, kMarginLeft + plot_width - 1, axis_y, kInk);
    const double x_tick = std::max(1.0, NiceStep(span_x * 64 / plot_width));
    for (double t = std::ceil(p.x0 / x_tick - 1e-9) * x_tick; t <= p.x1 + 1e-9; t += x_tick) {
      const int tx = x_of(t);
      Fill(tx, axis_y + 1, tx, axis_y + 3, kInk);
      const std::string number = std::to_string(std::llround(t));
      Text(tx + 1 - kGlyph * static_cast<int>(number.size()) / 2, axis_y + 6, number, kInk);
    }
    const int name_width = kGlyph * static_cast<int>(p.x_axis.size());
    Text(kMarginLeft + plot_width / 2 - name_width / 2, axis_y + 22, p.x_axis, kInk);

    // The lines, one after the other; then where a later one covered an
    // earlier, each takes its own stretches back, so that lines on top of
    // each other show in turns. The marks come last.
    const int top = plot_top;
    const int bottom = plot_top + plot_height - 1;
    ClipTo(kMarginLeft, top, kMarginLeft + plot_width - 1, bottom);
    const Clipped plot{kMarginLeft, top};
    const auto pixels = [&](const Series& s) {
      std::vector<std::pair<int, int>> at;
      at.reserve(s.points.size());
      for (const auto& point : s.points) at.emplace_back(x_of(point.first), y_of(point.second));
      return at;
    };
    const auto draw = [&](const std::vector<std::pair<int, int>>& at, std::uint16_t colour,
                          const Clipped& in) {
      for (std::size_t j = 0; j < at.size(); ++j) {
        const auto [x, y] = at[j];
        const auto [px, py] = j == 0 ? at[j] : at[j - 1];
        in.Line(px, py, x, y, colour);
      }
    };
    std::vector<std::vector<std::pair<int, int>>> lines;
    for (const Series& s : p.series) {
      lines.push_back(pixels(s));
      draw(lines.back(), s.colour, plot);
      if (lines.back().size() == 1) {  // one image: a dot, not a lone pixel
        const auto [x, y] = lines.back()[0];
        plot.Fill(x - 1, y - 1, x + 1, y + 1, s.colour);
      }
    }
    if (count > 1) {
      for (int j = 0; j < count; ++j) {
        const auto& at = lines[static_cast<std::size_t>(j)];
        for (int stripe = j; stripe * kStripe < plot_width; stripe += count) {
          const int x1 = kMarginLeft + stripe * kStripe;
          const int x2 = std::min(x1 + kStripe - 1, kMarginLeft + plot_width - 1);
          // Only the segments that reach into the stripe.
          std::vector<std::pair<int, int>> piece;
          for (std::size_t i = 0; i < at.size(); ++i) {
            const int from = i == 0 ? at[i].first : at[i - 1].first;
            const int to = at[i].first;
            if (std::max(from, to) < x1 || std::min(from, to) > x2) continue;
            if (i > 0) piece.push_back(at[i - 1]);
            piece.push_back(at[i]);
            piece.emplace_back(std::numeric_limits<int>::min(), 0);
          }
          if (piece.empty()) continue;
          ClipTo(x1, top, x2, bottom);
          const Clipped in{x1, top};
          std::vector<std::pair<int, int>> run;
          for (const auto& point : piece) {
            if (point.first == std::numeric_limits<int>::min()) {
              draw(run, p.series[static_cast<std::size_t>(j)].colour, in);
              run.clear();
            } else {
              run.push_back(point);
            }
          }
        }
      }
      ClipTo(kMarginLeft, top, kMarginLeft + plot_width - 1, bottom);
    }
    // A single line needs no marks to be told apart.
    for (int j = 0; j < count && count > 1; ++j) {
      const Series& s = p.series[static_cast<std::size_t>(j)];
      const auto& at = lines[static_cast<std::size_t>(j)];
      if (at.empty()) continue;
      // Along the line, at its height there.
      std::size_t i = 0;
      for (int x = kMarginLeft + j * kMarkSpacing / std::max(count, 1) + kMarkSpacing / 2;
           x < kMarginLeft + plot_width; x += kMarkSpacing) {
        while (i + 1 < at.size() && at[i + 1].first < x) ++i;
        if (at[i].first > x || (i + 1 == at.size() && at[i].first < x)) continue;
        int y = at[i].second;
        if (i + 1 < at.size() && at[i + 1].first != at[i].first) {
          const double share =
              static_cast<double>(x - at[i].first) / (at[i + 1].first - at[i].first);
          y = static_cast<int>(
              std::lround(at[i].second + share * (at[i + 1].second - at[i].second)));
        }
        Mark(plot, x, y, s.mark, s.colour);
      }
    }
    Unclip(width, height);
  });
}

// Each image's value at its step, and again at the last image folded into it.
template <typename Value>
std::vector<std::pair<double, double>> PointsOf(const Span& span, Value value) {
  std::vector<std::pair<double, double>> points;
  for (std::size_t k = span.begin; k < span.end; ++k) {
    const RecordedImage& image = RecordedImageAt(k);
    const std::optional<double> v = value(image);
    if (!v) continue;
    points.emplace_back(static_cast<double>(image.step), *v);
    if (image.repeats > 0) points.emplace_back(static_cast<double>(image.last_step), *v);
  }
  return points;
}

void TimeAxis(LinePlot& p, const Span& span) {
  p.x_axis = Cp437("Zeit in Schritten →");
  p.x0 = static_cast<double>(RecordedImageAt(span.begin).step);
  // The same as x0 for one image: the axis has its one step in the middle.
  p.x1 = static_cast<double>(RecordedImageAt(span.end - 1).last_step);
}

std::string ValueAxis(const Words& words) {
  return Cp437(std::string(words.value) + " in Pixeln (1 Pixel = 100000 Einheiten) ↑");
}

// The values of the lines: in the heat mode the range that occurs (a
// temperature is never below its lowest start), else symmetric about 0.
void FitValues(LinePlot& p, bool heat) {
  double low = std::numeric_limits<double>::max();
  double high = std::numeric_limits<double>::lowest();
  for (const Series& s : p.series) {
    for (const auto& point : s.points) {
      low = std::min(low, point.second);
      high = std::max(high, point.second);
    }
  }
  if (low > high) low = high = 0;
  ValueRange(low, high, !heat, p.low, p.high);
}

}  // namespace

Plot DrawProbePlot(const std::vector<int>& elements) {
  const Span span = ImagesOfOneLength();
  if (span.Count() == 0 || elements.empty()) return {};
  const RecordedImage& first = RecordedImageAt(span.begin);
  const Words words = WordsOf(first);
  LinePlot p;
  p.title = TitleLines(span);
  p.title.push_back(Cp437(std::string(words.value) + " einzelner Glieder über der Zeit (Sonde)"));
  p.value_axis = ValueAxis(words);
  for (std::size_t e = 0; e < elements.size(); ++e) {
    const int element = elements[e];
    Series s;
    s.label = "Glied " + std::to_string(element);
    s.colour = kSeriesInks[e % std::size(kSeriesInks)];
    s.mark = static_cast<int>(e);
    s.points = PointsOf(span, [&](const RecordedImage& image) -> std::optional<double> {
      if (element < 1 || element > image.chain_length) return std::nullopt;
      return static_cast<double>(image.values[static_cast<std::size_t>(element - 1)]) /
             DisplayScale;
    });
    p.series.push_back(std::move(s));
  }
  FitValues(p, first.Heat());
  TimeAxis(p, span);
  return DrawLinePlot(p);
}

std::string ProbeElementsProblem(const std::vector<int>& elements) {
  const Span span = ImagesOfOneLength();
  if (span.Count() == 0) return {};
  const int n = RecordedImageAt(span.begin).chain_length;
  for (const int element : elements) {
    if (element < 1 || element > n) {
      std::string problem = "element " + std::to_string(element) + ": the recorded chain has " +
                            std::to_string(n) + " elements";
      if (span.length_changed)
        problem += " up to image " + std::to_string(RecordedImageAt(span.end - 1).LastNumber());
      return problem;
    }
  }
  return {};
}

Plot DrawEnergyPlot() {
  const Span span = ImagesOfOneLength();
  if (span.Count() == 0) return {};
  double reference = 0;
  double largest = 0;
  bool have_first = false;
  bool formula = false;
  for (std::size_t k = span.begin; k < span.end; ++k) {
    const RecordedImage& image = RecordedImageAt(k);
    if (!image.HasEnergy()) continue;
    if (!have_first) reference = image.Energy();
    have_first = true;
    formula = formula || image.calc_mode == CalculationMode::kFormula;
    largest = std::max(largest, image.Energy());
  }
  if (!have_first) return {};
  const bool of_first = reference > 0;
  if (!of_first) reference = largest > 0 ? largest : 1;
  Series s;
  s.label = "Energie";
  s.colour = kSeriesInks[0];
  s.points = PointsOf(span, [&](const RecordedImage& image) -> std::optional<double> {
    if (!image.HasEnergy()) return std::nullopt;
    return image.Energy() / reference;
  });
  double low = s.points.front().second;
  double high = low;
  for (const auto& point : s.points) {
    low = std::min(low, point.second);
    high = std::max(high, point.second);
  }
  LinePlot p;
  p.title = TitleLines(span);
  const double end = s.points.back().second;
  std::string what = "Energie (Bewegung + Federn) relativ zum ";
  what += of_first ? "ersten Bild" : "größten Wert";
  if (formula)
    what += "  ·  berechnet wie in der Wellengleichung, die Formel erhält sie nicht unbedingt";
  p.title.push_back(Cp437(what));
  p.title.push_back(Cp437("am Ende " + Decimal(end * 100, 1) + " %  ·  kleinster Wert " +
                          Decimal(low * 100, 1) + " %  ·  größter Wert " + Decimal(high * 100, 1) +
                          " %"));
  p.value_axis =
      Cp437(of_first ? "Energie / Energie des ersten Bildes ↑" : "Energie / größte Energie ↑");
  p.low = std::min(0.0, std::floor(low / 0.2) * 0.2);
  p.high = std::max(1.2, std::ceil(high * 1.1 / 0.2) * 0.2);
  TimeAxis(p, span);
  p.series.push_back(std::move(s));
  return DrawLinePlot(p);
}

// The chain at a few times: the values over the place, one line per image.
Plot DrawProfilePlot(const std::vector<std::uint32_t>& numbers) {
  const Span whole = ImagesOfOneLength();
  if (whole.Count() == 0) return {};
  std::vector<std::size_t> shown;
  if (numbers.empty()) {
    // The first and the last image, and three between, evenly in steps.
    const std::size_t count = std::min<std::size_t>(whole.Count(), 5);
    const double s0 = static_cast<double>(RecordedImageAt(whole.begin).step);
    const double s1 = static_cast<double>(RecordedImageAt(whole.end - 1).step);
    std::size_t k = whole.begin;
    for (std::size_t j = 0; j < count; ++j) {
      const double target =
          count == 1 ? s0
                     : s0 + (s1 - s0) * static_cast<double>(j) / static_cast<double>(count - 1);
      while (k + 1 < whole.end && static_cast<double>(RecordedImageAt(k).step) < target) ++k;
      if (shown.empty() || shown.back() != k) shown.push_back(k);
    }
  } else {
    for (const std::uint32_t number : numbers) {
      for (std::size_t k = 0; k < RecordedImageCount(); ++k) {
        const RecordedImage& image = RecordedImageAt(k);
        if (number >= image.number && number <= image.LastNumber()) {
          shown.push_back(k);
          break;
        }
      }
    }
    if (shown.size() != numbers.size()) return {};
  }
  const RecordedImage& first = RecordedImageAt(shown.front());
  const Words words = WordsOf(first);
  LinePlot p;
  Span titled{shown.front(), shown.front() + 1, false};
  for (const std::size_t k : shown) {
    titled.begin = std::min(titled.begin, k);
    titled.end = std::max(titled.end, k + 1);
  }
  p.title = TitleLines(titled);
  // The title's settings are the first image's: the others may differ.
  p.title.push_back(Cp437(std::string(words.value) + " über dem Ort zu einzelnen Zeiten (Profil)"));
  p.value_axis = ValueAxis(words);
  p.x_axis = Cp437("Ort (Glied) →");
  int n_high = 1;
  bool any_left = false;
  for (std::size_t j = 0; j < shown.size(); ++j) {
    const RecordedImage& image = RecordedImageAt(shown[j]);
    Series s;
    s.label =
        "Schritt " + std::to_string(image.step) + " (Bild " + std::to_string(image.number) + ")";
    s.colour = kSeriesInks[j % std::size(kSeriesInks)];
    s.mark = static_cast<int>(j);
    for (int i = 0; i <= image.chain_length + 1; ++i) {
      if (const auto v = CellValue(image, i)) {
        s.points.emplace_back(i, static_cast<double>(*v) / DisplayScale);
      }
    }
    any_left = any_left || image.left_cell_moves;
    n_high = std::max(n_high, image.chain_length + (image.right_cell_moves ? 1 : 0));
    p.series.push_back(std::move(s));
  }
  p.x0 = any_left ? 0 : 1;
  p.x1 = n_high;
  FitValues(p, first.Heat());
  return DrawLinePlot(p);
}

}  // namespace recording
