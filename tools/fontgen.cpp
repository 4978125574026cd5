// Build-time generator of the font tables (src/machine/graphics/font_tables.h).
//
//   fontgen <console font .psf.gz> <hershey font dir> <output .cpp>
//
// The 8 x 8 font is a PSF1 or PSF2 console font with a Unicode table; each
// CP437 byte is looked up through its code point. The stroked fonts are
// Hershey .jhf files holding ASCII 32..126 in order; the CP437 letters with
// accents are put together from the base letter and a mark drawn with strokes.
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "machine/dos/text.h"

namespace {

[[noreturn]] void Fail(const std::string& message) {
  std::fprintf(stderr, "fontgen: %s\n", message.c_str());
  std::exit(1);
}

std::vector<std::uint8_t> ReadGzip(const std::string& path) {
  gzFile file = gzopen(path.c_str(), "rb");
  if (file == nullptr) Fail("cannot open " + path);
  std::vector<std::uint8_t> data;
  std::array<std::uint8_t, 65536> chunk{};
  for (;;) {
    const int got = gzread(file, chunk.data(), static_cast<unsigned>(chunk.size()));
    if (got < 0) Fail("cannot read " + path);
    if (got == 0) break;
    data.insert(data.end(), chunk.begin(), chunk.begin() + got);
  }
  gzclose(file);
  return data;
}

// --- The console font -------------------------------------------------------

struct ConsoleFont {
  std::vector<std::array<std::uint8_t, 8>> glyphs;
  std::map<char32_t, std::size_t> glyph_of;  // code point -> glyph
};

std::uint32_t Le32(const std::vector<std::uint8_t>& d, std::size_t at) {
  return d[at] | (d[at + 1] << 8) | (d[at + 2] << 16) |
         (static_cast<std::uint32_t>(d[at + 3]) << 24);
}

ConsoleFont ParsePsf(const std::vector<std::uint8_t>& d) {
  ConsoleFont font;
  std::size_t count = 0;
  std::size_t glyph_bytes = 0;
  std::size_t offset = 0;
  std::size_t rows = 0;
  bool has_table = false;
  bool psf2 = false;
  if (d.size() >= 4 && d[0] == 0x36 && d[1] == 0x04) {
    count = (d[2] & 0x01) ? 512 : 256;
    has_table = (d[2] & 0x02) != 0;
    glyph_bytes = d[3];
    rows = glyph_bytes;
    offset = 4;
  } else if (d.size() >= 32 && Le32(d, 0) == 0x864AB572u) {
    psf2 = true;
    offset = Le32(d, 8);
    has_table = (Le32(d, 12) & 1) != 0;
    count = Le32(d, 16);
    glyph_bytes = Le32(d, 20);
    rows = Le32(d, 24);
    if (Le32(d, 28) != 8) Fail("the console font is not 8 pixels wide");
  } else {
    Fail("not a PSF font");
  }
  if (rows != 8 || glyph_bytes != 8) Fail("the console font is not 8 x 8");
  if (offset + count * glyph_bytes > d.size()) Fail("PSF font truncated");
  for (std::size_t g = 0; g < count; ++g) {
    std::array<std::uint8_t, 8> rows_of{};
    std::copy_n(d.begin() + static_cast<std::ptrdiff_t>(offset + g * glyph_bytes), 8,
                rows_of.begin());
    font.glyphs.push_back(rows_of);
  }
  if (!has_table) {
    // Without a table the glyph index is the code point of the first 256.
    for (std::size_t g = 0; g < count && g < 256; ++g) font.glyph_of.emplace(g, g);
    return font;
  }
  std::size_t at = offset + count * glyph_bytes;
  for (std::size_t g = 0; g < count && at < d.size(); ++g) {
    bool in_sequence = false;  // combining sequences are not single characters
    if (!psf2) {
      while (at + 1 < d.size()) {
        const char32_t unit = d[at] | (d[at + 1] << 8);
        at += 2;
        if (unit == 0xFFFF) break;
        if (unit == 0xFFFE) {
          in_sequence = true;
          continue;
        }
        if (!in_sequence) font.glyph_of.emplace(unit, g);
      }
    } else {
      while (at < d.size()) {
        const std::uint8_t lead = d[at];
        if (lead == 0xFF) {
          ++at;
          break;
        }
        if (lead == 0xFE) {
          ++at;
          in_sequence = true;
          continue;
        }
        std::size_t pos = at;
        const std::string_view rest(reinterpret_cast<const char*>(d.data()) + at, d.size() - at);
        std::size_t used = 0;
        const char32_t cp = machine::DecodeUtf8(rest, used);
        pos += used;
        at = pos;
        if (!in_sequence) font.glyph_of.emplace(cp, g);
      }
    }
  }
  return font;
}

// The bitmap of a CP437 byte. Code points the console font lacks take a
// close relative, a few are drawn here, the rest show the font's
// replacement character (or nothing).
std::array<std::uint8_t, 8> BitmapOf(const ConsoleFont& font, int byte) {
  const char32_t cp = machine::kCp437ToUnicode[byte];
  auto glyph = [&](char32_t code) -> const std::array<std::uint8_t, 8>* {
    const auto it = font.glyph_of.find(code);
    return it == font.glyph_of.end() ? nullptr : &font.glyphs[it->second];
  };
  if (const auto* g = glyph(cp)) return *g;
  if (cp == 0x25BA) {  // black right-pointing pointer
    if (const auto* g = glyph(0x25B6)) return *g;
  }
  if (cp == 0x25C4) {  // black left-pointing pointer
    if (const auto* g = glyph(0x25C0)) return *g;
  }
  if (cp == 0x2310) {  // reversed not sign: the not sign mirrored
    if (const auto* g = glyph(0x00AC)) {
      std::array<std::uint8_t, 8> rows{};
      for (int r = 0; r < 8; ++r) {
        for (int b = 0; b < 8; ++b) {
          if ((*g)[r] & (1 << b)) rows[r] |= static_cast<std::uint8_t>(0x80 >> b);
        }
      }
      return rows;
    }
  }
  if (cp == 0x2261) return {0x00, 0x7E, 0x00, 0x7E, 0x00, 0x7E, 0x00, 0x00};  // identical to
  if (cp == 0x2229) return {0x00, 0x3C, 0x66, 0x66, 0x66, 0x66, 0x66, 0x00};  // intersection
  if (cp == 0x221E) return {0x00, 0x00, 0x6C, 0x92, 0x92, 0x6C, 0x00, 0x00};  // infinity
  if (const auto* g = glyph(0xFFFD)) return *g;
  return {};
}

// --- Hershey fonts ------------------------------------------------------------

struct Point {
  int x;
  int y;
};
using Stroke = std::vector<Point>;

struct Glyph {
  int left = 0;
  int right = 0;
  std::vector<Stroke> strokes;
};

struct Ink {
  int min_x = 0, max_x = 0, min_y = 0, max_y = 0;
  bool empty = true;
};

Ink InkOf(const std::vector<Stroke>& strokes) {
  Ink ink;
  for (const Stroke& s : strokes) {
    for (const Point& p : s) {
      if (ink.empty) {
        ink = {p.x, p.x, p.y, p.y, false};
      } else {
        ink.min_x = std::min(ink.min_x, p.x);
        ink.max_x = std::max(ink.max_x, p.x);
        ink.min_y = std::min(ink.min_y, p.y);
        ink.max_y = std::max(ink.max_y, p.y);
      }
    }
  }
  return ink;
}

// A .jhf record: columns 0-4 a number, 5-7 the count of coordinate pairs
// (the left/right pair included), then the pairs as characters offset by
// 'R'; the pair " R" lifts the pen. Long records may go on over more lines.
std::vector<Glyph> ReadJhf(const std::string& path) {
  std::ifstream in(path);
  if (!in) Fail("cannot open " + path);
  std::vector<Glyph> glyphs;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() < 10) {
      if (line.find_first_not_of(' ') == std::string::npos) continue;
      Fail("short record in " + path);
    }
    const int pairs = std::stoi(line.substr(5, 3));
    std::string record = line.substr(8);
    while (static_cast<int>(record.size()) < 2 * pairs) {
      std::string more;
      if (!std::getline(in, more)) Fail("record cut short in " + path);
      if (!more.empty() && more.back() == '\r') more.pop_back();
      record += more;
    }
    Glyph g;
    g.left = record[0] - 'R';
    g.right = record[1] - 'R';
    Stroke current;
    for (int i = 1; i < pairs; ++i) {
      const char cx = record[2 * i];
      const char cy = record[2 * i + 1];
      if (cx == ' ' && cy == 'R') {
        if (!current.empty()) g.strokes.push_back(current);
        current.clear();
        continue;
      }
      current.push_back({cx - 'R', cy - 'R'});
    }
    if (!current.empty()) g.strokes.push_back(current);
    glyphs.push_back(g);
  }
  if (glyphs.size() < 95) Fail(path + " holds fewer than the 95 ASCII characters");
  glyphs.resize(95);
  return glyphs;
}

enum class Mark { kNone, kDiaeresis, kAcute, kGrave, kCircumflex, kTilde, kRing, kCedilla };

struct Composite {
  char32_t code_point;
  char base;
  Mark mark;
};

constexpr Composite kComposites[] = {
    {0x00C7, 'C', Mark::kCedilla},    {0x00FC, 'u', Mark::kDiaeresis},
    {0x00E9, 'e', Mark::kAcute},      {0x00E2, 'a', Mark::kCircumflex},
    {0x00E4, 'a', Mark::kDiaeresis},  {0x00E0, 'a', Mark::kGrave},
    {0x00E5, 'a', Mark::kRing},       {0x00E7, 'c', Mark::kCedilla},
    {0x00EA, 'e', Mark::kCircumflex}, {0x00EB, 'e', Mark::kDiaeresis},
    {0x00E8, 'e', Mark::kGrave},      {0x00EF, 'i', Mark::kDiaeresis},
    {0x00EE, 'i', Mark::kCircumflex}, {0x00EC, 'i', Mark::kGrave},
    {0x00C4, 'A', Mark::kDiaeresis},  {0x00C5, 'A', Mark::kRing},
    {0x00C9, 'E', Mark::kAcute},      {0x00F4, 'o', Mark::kCircumflex},
    {0x00F6, 'o', Mark::kDiaeresis},  {0x00F2, 'o', Mark::kGrave},
    {0x00FB, 'u', Mark::kCircumflex}, {0x00F9, 'u', Mark::kGrave},
    {0x00FF, 'y', Mark::kDiaeresis},  {0x00D6, 'O', Mark::kDiaeresis},
    {0x00DC, 'U', Mark::kDiaeresis},  {0x00E1, 'a', Mark::kAcute},
    {0x00ED, 'i', Mark::kAcute},      {0x00F3, 'o', Mark::kAcute},
    {0x00FA, 'u', Mark::kAcute},      {0x00F1, 'n', Mark::kTilde},
    {0x00D1, 'N', Mark::kTilde},
};

// A dot as the Hershey fonts draw their full stop: a diamond of radius 1.
Stroke Dot(int x, int y) { return {{x, y - 1}, {x - 1, y}, {x, y + 1}, {x + 1, y}, {x, y - 1}}; }

Stroke Ring(int x, int y, int r) {
  const int h = (r + 1) / 2;
  return {{x - h, y - r}, {x + h, y - r}, {x + r, y - h}, {x + r, y + h}, {x + h, y + r},
          {x - h, y + r}, {x - r, y + h}, {x - r, y - h}, {x - h, y - r}};
}

// The marks stand on row t (above the letter) or hang below row b.
std::vector<Stroke> MarkStrokes(Mark mark, int cx, int t, int b) {
  switch (mark) {
    case Mark::kDiaeresis: return {Dot(cx - 3, t - 1), Dot(cx + 3, t - 1)};
    case Mark::kAcute: return {{{cx - 1, t}, {cx + 2, t - 3}}};
    case Mark::kGrave: return {{{cx + 1, t}, {cx - 2, t - 3}}};
    case Mark::kCircumflex: return {{{cx - 3, t}, {cx, t - 3}, {cx + 3, t}}};
    case Mark::kTilde:
      return {{{cx - 4, t - 1}, {cx - 2, t - 3}, {cx + 2, t - 1}, {cx + 4, t - 3}}};
    case Mark::kRing: return {Ring(cx, t - 2, 2)};
    case Mark::kCedilla:
      return {{{cx, b}, {cx, b + 2}, {cx + 2, b + 3}, {cx + 1, b + 5}, {cx - 2, b + 5}}};
    case Mark::kNone: break;
  }
  return {};
}

struct FontOut {
  std::array<Glyph, 256> cells;  // by CP437 byte; strokes empty = nothing drawn
  int top = 0;
  int baseline = 0;
  int bottom = 0;
};

FontOut BuildStrokeFont(const std::vector<Glyph>& ascii) {
  FontOut out;
  const Glyph& space = ascii[0];
  for (Glyph& cell : out.cells) {
    cell.left = space.left;
    cell.right = space.right;
  }
  for (int c = 32; c < 127; ++c) out.cells[c] = ascii[c - 32];
  const Ink caps = InkOf(ascii['H' - 32].strokes);
  const int x_height = InkOf(ascii['x' - 32].strokes).min_y;
  out.top = caps.min_y;
  out.baseline = caps.max_y;
  out.bottom = caps.max_y;
  for (int c = 32; c < 127; ++c) {
    if (!std::isalnum(c)) continue;
    const Ink ink = InkOf(ascii[c - 32].strokes);
    out.top = std::min(out.top, ink.min_y);
    out.bottom = std::max(out.bottom, ink.max_y);
  }

  for (const Composite& comp : kComposites) {
    const int byte = machine::Cp437FromUnicode(comp.code_point);
    if (byte < 0) continue;
    Glyph g = ascii[comp.base - 32];
    if (comp.base == 'i') {
      // The dot of the i gives way to the mark.
      std::erase_if(g.strokes, [&](const Stroke& s) {
        return std::all_of(s.begin(), s.end(), [&](const Point& p) { return p.y < x_height; });
      });
    }
    const Ink ink = InkOf(g.strokes);
    const int cx = (ink.min_x + ink.max_x) / 2;
    for (Stroke& s : MarkStrokes(comp.mark, cx, ink.min_y - 2, ink.max_y)) g.strokes.push_back(s);
    out.cells[byte] = g;
  }

  const int mid = (x_height + out.baseline) / 2;
  auto put = [&](char32_t cp, int left, int right, std::vector<Stroke> strokes) {
    const int byte = machine::Cp437FromUnicode(cp);
    if (byte < 0) return;
    out.cells[byte] = Glyph{left, right, std::move(strokes)};
  };
  const int top = caps.min_y;
  const int base = out.baseline;
  const int asc = InkOf(ascii['b' - 32].strokes).min_y;
  // Sharp s: a stem rising into two bowls on the right.
  put(0x00DF, -8, 9,
      {{{-5, base},
        {-5, asc + 4},
        {-4, asc + 1},
        {-2, asc},
        {1, asc},
        {3, asc + 1},
        {4, asc + 3},
        {4, asc + 5},
        {3, asc + 7},
        {1, asc + 8},
        {-1, asc + 8},
        {2, asc + 9},
        {4, asc + 11},
        {5, asc + 13},
        {5, base - 3},
        {4, base - 1},
        {2, base},
        {-1, base}}});
  put(0x00B0, -5, 5, {Ring(0, top + 3, 3)});                                  // degree
  put(0x00B7, -4, 4, {Dot(0, mid)});                                          // middle dot
  put(0x2219, -4, 4, {Dot(0, mid), Dot(0, mid - 1) /* a heavier bullet */});  // bullet operator
  put(0x00B1, -10, 10,
      {{{0, top + 3}, {0, base - 6}}, {{-8, top + 9}, {8, top + 9}}, {{-8, base}, {8, base}}});
  put(0x221A, -9, 10, {{{-7, mid}, {-4, mid - 1}, {0, base}, {7, top - 2}}});  // square root

  // Every glyph's ink lies inside its cell, short of the right edge, so a
  // text's ink stays inside its width (this also mends a glyph whose cell
  // the font file gives no width).
  for (Glyph& cell : out.cells) {
    const Ink ink = InkOf(cell.strokes);
    if (ink.empty) continue;
    cell.left = std::min(cell.left, ink.min_x);
    cell.right = std::max(cell.right, ink.max_x + 1);
  }
  return out;
}

// --- Output ---------------------------------------------------------------------

void WriteStrokeFont(std::ostringstream& o, const FontOut& font, const std::string& name) {
  std::vector<Point> points;
  std::ostringstream glyphs;
  glyphs << "const StrokeGlyph k" << name << "Glyphs[256] = {\n";
  for (int c = 0; c < 256; ++c) {
    const Glyph& g = font.cells[c];
    const std::size_t first = points.size();
    for (std::size_t s = 0; s < g.strokes.size(); ++s) {
      if (s > 0) points.push_back({-128, 0});
      for (const Point& p : g.strokes[s]) {
        if (p.x < -127 || p.x > 127 || p.y < -128 || p.y > 127) Fail("stroke point out of range");
        points.push_back(p);
      }
    }
    glyphs << "    {" << first << ", " << (points.size() - first) << ", " << g.left << ", "
           << g.right << "},\n";
  }
  glyphs << "};\n";
  if (points.size() > 65535) Fail("too many stroke points");
  o << "const StrokePoint k" << name << "Points[] = {\n";
  for (std::size_t i = 0; i < points.size(); ++i) {
    o << (i % 10 == 0 ? "    " : " ") << "{" << points[i].x << ", " << points[i].y << "},";
    if (i % 10 == 9 || i + 1 == points.size()) o << "\n";
  }
  if (points.empty()) o << "    {0, 0},\n";
  o << "};\n" << glyphs.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) Fail("usage: fontgen <console font .psf.gz> <hershey dir> <output .cpp>");
  const ConsoleFont console = ParsePsf(ReadGzip(argv[1]));
  const std::string dir = argv[2];

  std::ostringstream o;
  o << "// Generated by tools/fontgen from " << argv[1] << " and " << dir << ". Do not edit.\n"
    << "#include \"machine/graphics/font_tables.h\"\n\nnamespace machine::font_tables {\n\n"
    << "const std::uint8_t kDefaultGlyphs[256][8] = {\n";
  for (int byte = 0; byte < 256; ++byte) {
    const std::array<std::uint8_t, 8> rows =
        byte == 0 ? std::array<std::uint8_t, 8>{} : BitmapOf(console, byte);
    o << "    {";
    for (int r = 0; r < 8; ++r) o << (r ? ", " : "") << static_cast<int>(rows[r]);
    o << "},  // " << byte << "\n";
  }
  o << "};\n\n";

  const std::array<std::pair<const char*, const char*>, 3> files = {
      {{"Triplex", "rowmant.jhf"}, {"Small", "rowmans.jhf"}, {"SansSerif", "futural.jhf"}}};
  for (const auto& [name, file] : files) {
    const FontOut font = BuildStrokeFont(ReadJhf(dir + "/" + file));
    WriteStrokeFont(o, font, name);
    o << "constexpr std::int8_t k" << name << "Metrics[3] = {" << font.top << ", " << font.baseline
      << ", " << font.bottom << "};\n\n";
  }
  o << "const StrokeFont kStrokeFonts[3] = {\n";
  for (const auto& [name, file] : files) {
    o << "    {k" << name << "Glyphs, k" << name << "Points, k" << name << "Metrics[0], k" << name
      << "Metrics[1], k" << name << "Metrics[2]},\n";
  }
  o << "};\n\n}  // namespace machine::font_tables\n";

  std::ofstream out(argv[3], std::ios::binary);
  out << o.str();
  if (!out) Fail(std::string("cannot write ") + argv[3]);
  return 0;
}
