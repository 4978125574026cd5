// The graphics kernel: drivers and modes, settings, error texts, images and
// the framebuffer. Drawing is in graphics_draw.cpp, text in graphics_text.cpp.
#include "machine/graphics/graphics.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "machine/graphics/graphics_state.h"

namespace machine {
namespace gfx {

namespace {

// Sizes the buffers from the default width and height, so that there is a frame to draw on and
// read before any InitGraph.
GraphicsState InitialState() {
  GraphicsState state;
  const auto size = static_cast<std::size_t>(state.width) * static_cast<std::size_t>(state.height);
  state.frame.assign(size, 0);
  state.stamps.assign(size, 0);
  state.row_written.assign(static_cast<std::size_t>(state.height), state.write_generation);
  return state;
}

}  // namespace

// The one state that the kernel's calls share. DrawPicture and ResetGraphicsState replace it
// whole, so a pointer into its buffers must not be kept across them.
GraphicsState g = InitialState();

namespace {

// g.mode points into this table, which lasts as long as the program. Several drivers share a size;
// driver and mode together pick the entry.
constexpr std::array<ModeInfo, 6> kModes = {{
    {kEgaDriver, 0, 640, 200, 15, 4500, 10000},
    {kEgaDriver, kEgaHiMode, 640, 350, 15, 7750, 10000},
    {kHercMonoDriver, kHercMonoHiMode, 720, 348, 1, 6600, 10000},
    {kVgaDriver, 0, 640, 200, 15, 4500, 10000},
    {kVgaDriver, 1, 640, 350, 15, 7750, 10000},
    {kVgaDriver, kVgaHiMode, 640, 480, 15, 10000, 10000},
}};

const ModeInfo* FindMode(std::int16_t driver, std::int16_t mode) {
  for (const ModeInfo& m : kModes) {
    if (m.driver == driver && m.mode == mode) return &m;
  }
  // Callers report this as grInvalidMode.
  return nullptr;
}

// The driver files of the BGI driver numbers; empty for an unknown one.
std::string DriverFile(std::int16_t driver) {
  // The names serve the error texts only. InitGraph also uses the empty one to tell an unknown
  // driver from one that is merely not registered.
  switch (driver) {
    case 1:
    case 2: return "CGA.BGI";
    case 3:
    case 4:
    case 5:
    case 9: return "EGAVGA.BGI";
    case 6: return "IBM8514.BGI";
    case 7: return "HERC.BGI";
    case 8: return "ATT.BGI";
    case 10: return "PC3270.BGI";
    default: return "";
  }
}

bool DriverRegistered(std::int16_t driver) {
  // EGA and VGA share one driver file, so registering either enables both.
  if (driver == kEgaDriver || driver == kVgaDriver) return g.ega_vga_registered;
  if (driver == kHercMonoDriver) return g.herc_registered;
  return false;
}

void AllocateFrame(int width, int height) {
  g.width = width;
  g.height = height;
  const auto size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  // Stamps and counter go back to zero together: the next NewStamp gives 1, which no pixel
  // carries. The rows take the current generation and so count as written since the latest mark.
  g.frame.assign(size, 0);
  g.stamps.assign(size, 0);
  g.stamp = 0;
  g.row_written.assign(static_cast<std::size_t>(height), g.write_generation);
  g.frame_changed = true;
}

// The mode and the frame size must be set before ResetDefaults, which takes the colours from the
// one and the viewport from the other.
void EnterMode(const ModeInfo* mode) {
  g.mode = mode;
  if (g.width != mode->width || g.height != mode->height || g.frame.empty()) {
    AllocateFrame(mode->width, mode->height);
  } else {
    // The size is the same, so the buffers are kept and only the pixels are cleared; the rows must
    // then be marked by hand, which AllocateFrame does otherwise.
    std::fill(g.frame.begin(), g.frame.end(), std::uint8_t{0});
    gfx::MarkRowsWritten(0, g.height - 1);
  }
  g.graphics_mode = true;
  ResetDefaults();
}

}  // namespace

std::string FontFile(std::uint16_t font) {
  static constexpr const char* kNames[] = {"",         "TRIP.CHR", "LITT.CHR", "SANS.CHR",
                                           "GOTH.CHR", "SCRI.CHR", "SIMP.CHR", "TSCR.CHR",
                                           "LCOM.CHR", "EURO.CHR", "BOLD.CHR"};
  // Font 0 has no file and gives an empty name, as does a number above 10.
  return font < std::size(kNames) ? kNames[font] : "";
}

// Edges are inclusive: a 640 by 480 frame gives 0, 0, 639, 479.
ClipRect ScreenRect() { return {0, 0, g.width - 1, g.height - 1}; }

// Rectangles that do not meet give an empty result with its edges crossed: columns 0 to 10 and 20
// to 30 give 20 to 10, over which a loop up to x2 does nothing.
ClipRect Intersect(const ClipRect& a, const ClipRect& b) {
  return {std::max(a.x1, b.x1), std::max(a.y1, b.y1), std::min(a.x2, b.x2), std::min(a.y2, b.y2)};
}

// With clipping off, the screen is still the limit; with it on, the viewport narrows that further.
ClipRect ActiveClip() {
  if (!g.view.clip) return ScreenRect();
  return Intersect(ScreenRect(), {g.view.x1, g.view.y1, g.view.x2, g.view.y2});
}

std::uint32_t NewStamp() {
  // 0 is kept for pixels without a stamp. When the counter wraps round, the old stamps are wiped,
  // or a reused number could match a pixel stamped long ago.
  if (++g.stamp == 0) {
    std::fill(g.stamps.begin(), g.stamps.end(), 0u);
    g.stamp = 1;
  }
  return g.stamp;
}

Pen LinePen(bool honour_xor) {
  Pen pen;
  pen.ink = Ink(g.color);
  pen.xor_mode = honour_xor && g.write_mode == kXorPut;
  // XOR applied twice to a pixel undoes itself, while a repeated copy changes nothing, so only an
  // XOR pen takes a new stamp.
  pen.stamp = pen.xor_mode ? NewStamp() : 0;
  // The clip is fixed when the pen is made; a pen does not follow later viewport changes.
  pen.clip = ActiveClip();
  return pen;
}

// Keeps only the latest code; GraphResult reads and clears it.
void SetError(std::int16_t code) { g.last_error = code; }

void ResetDefaults() {
  // The drawing colour starts at the mode's highest: 15 for the EGA and VGA modes, 1 for Hercules.
  const std::uint16_t max_color = g.mode != nullptr ? g.mode->max_color : 15;
  g.view = {0, 0, static_cast<std::int16_t>(g.width - 1), static_cast<std::int16_t>(g.height - 1),
            true};
  g.color = max_color;
  g.line = {kSolidLn, 0xFFFF, kNormWidth};
  // The bits that go with g.line's solid style; the two must be changed together.
  g.line_pattern = 0xFFFF;
  g.write_mode = kCopyPut;
  g.fill = {kSolidFill, max_color};
  g.text = {kDefaultFont, kHorizDir, 1};
  g.cp_x = 0;
  g.cp_y = 0;
}

// The text direction is left as it is.
void ResetTextFont() {
  g.text.font = kDefaultFont;
  g.text.char_size = 1;
}

}  // namespace gfx

using gfx::g;

// Read only when InitGraph is called with kDetect.
void SetDetectedHardware(GraphicsHardware hardware) { g.hardware = hardware; }

// Returns the driver number on success and the error code otherwise. Success does not clear an
// earlier error.
std::int16_t RegisterBGIdriver(std::int16_t driver) {
  if (driver == kEgaDriver || driver == kVgaDriver) {
    g.ega_vga_registered = true;
    return driver;
  }
  if (driver == kHercMonoDriver) {
    g.herc_registered = true;
    return driver;
  }
  // Kept for GraphErrorMsg, which puts the name into its text.
  g.error_driver_file = gfx::DriverFile(driver);
  gfx::SetError(grInvalidDriver);
  return grInvalidDriver;
}

std::int16_t RegisterBGIfont(std::uint16_t font) {
  // Only these fonts can be registered; the number also indexes font_registered.
  if (font >= kTriplexFont && font <= kSansSerifFont) {
    g.font_registered[font] = true;
    return static_cast<std::int16_t>(font);
  }
  const std::string file = gfx::FontFile(font);
  // Font 0 and numbers above 10 end here. Fonts 4 to 10 have a name and go on to the invalid-file
  // error: 4 reports GOTH.CHR.
  if (file.empty()) {
    gfx::SetError(grInvalidFontNum);
    return grInvalidFontNum;
  }
  // Any other font would need its file's data, which is not linked in.
  g.error_font_file = file;
  gfx::SetError(-13);
  return -13;
}

void InitGraph(std::int16_t& driver, std::int16_t& mode, std::string_view /*path*/) {
  std::int16_t want_driver = driver;
  std::int16_t want_mode = mode;
  // Detection chooses the mode as well, so the mode passed in is ignored.
  if (want_driver == kDetect) {
    switch (g.hardware) {
      case GraphicsHardware::kVga:
        want_driver = kVgaDriver;
        want_mode = kVgaHiMode;
        break;
      case GraphicsHardware::kEga:
        want_driver = kEgaDriver;
        want_mode = kEgaHiMode;
        break;
      case GraphicsHardware::kHercules:
        want_driver = kHercMonoDriver;
        want_mode = kHercMonoHiMode;
        break;
    }
  }
  // A failure changes the caller's driver but not its mode, and leaves the current screen as it
  // was.
  auto fail = [&](std::int16_t code) {
    gfx::SetError(code);
    driver = code;  // as the original kernel reports a failure
  };
  if (!gfx::DriverRegistered(want_driver)) {
    g.error_driver_file = gfx::DriverFile(want_driver);
    // A driver with a known file that is not registered counts as a missing file: driver 1 reports
    // CGA.BGI.
    fail(g.error_driver_file.empty() ? grInvalidDriver : grFileNotFound);
    return;
  }
  const gfx::ModeInfo* info = gfx::FindMode(want_driver, want_mode);
  if (info == nullptr) {
    fail(grInvalidMode);
    return;
  }
  // Written back only after both checks, so that after kDetect the caller learns what was chosen.
  driver = want_driver;
  mode = want_mode;
  g.initialised = true;
  gfx::EnterMode(info);
  // Success wipes any earlier error.
  gfx::SetError(grOk);
}

void SetGraphMode(std::int16_t mode) {
  if (!g.initialised) {
    gfx::SetError(grNoInitGraph);
    return;
  }
  // g.mode is set whenever initialised is, so it can be read here. The search stays within the
  // current driver.
  const gfx::ModeInfo* info = gfx::FindMode(g.mode->driver, mode);
  if (info == nullptr) {
    gfx::SetError(grInvalidMode);
    return;
  }
  // Clears the frame and resets the settings, even when the mode is the current one. An earlier
  // error stays for GraphResult.
  gfx::EnterMode(info);
}

void RestoreCrtMode() {
  if (!g.initialised) return;
  // initialised stays set, so SetGraphMode can go back to graphics.
  g.graphics_mode = false;
  g.frame_changed = true;
}

void CloseGraph() {
  g.graphics_mode = false;
  // The driver registrations and g.mode remain: InitGraph works again without registering, and the
  // size and colour queries still answer for the last mode.
  g.initialised = false;
  g.frame_changed = true;
}

bool InGraphicsMode() { return g.graphics_mode; }

std::int16_t GraphResult() {
  const std::int16_t code = g.last_error;
  // Reading resets the code, so a second call gives grOk; a caller that needs the code twice must
  // keep it.
  g.last_error = grOk;
  return code;
}

std::string GraphErrorMsg(std::int16_t code) {
  // The file names are those of the latest failure that recorded one, not necessarily of the code
  // passed in. A code without a text shows its number, as in "Graphics error (-15)".
  switch (code) {
    case 0: return "No error";
    case -1: return "(BGI) graphics not installed";
    case -2: return "Graphics hardware not detected";
    case -3: return "Device driver file not found (" + g.error_driver_file + ")";
    case -4: return "Invalid device driver file (" + g.error_driver_file + ")";
    case -5: return "Not enough memory to load driver";
    case -6: return "Out of memory in scan fill";
    case -7: return "Out of memory in flood fill";
    case -8: return "Font file not found (" + g.error_font_file + ")";
    case -9: return "Not enough memory to load font";
    case -10: return "Invalid graphics mode for selected driver";
    case -11: return "Graphics error";
    case -12: return "Graphics I/O error";
    case -13: return "Invalid font file (" + g.error_font_file + ")";
    case -14: return "Invalid font number";
    case -18: return "Invalid version";
    default: return "Graphics error (" + std::to_string(code) + ")";
  }
}

std::int16_t GetMaxX() { return static_cast<std::int16_t>(g.width - 1); }
std::int16_t GetMaxY() { return static_cast<std::int16_t>(g.height - 1); }
std::uint16_t GetMaxColor() { return g.mode != nullptr ? g.mode->max_color : 15; }

void GetAspectRatio(std::uint16_t& x_aspect, std::uint16_t& y_aspect) {
  x_aspect = g.mode != nullptr ? g.mode->x_aspect : 10000;
  y_aspect = g.mode != nullptr ? g.mode->y_aspect : 10000;
}

// --- Settings ------------------------------------------------------------------

void SetViewPort(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2, bool clip) {
  // The original kernel refuses a viewport that is not on the screen.
  if (x1 < 0 || y1 < 0 || x1 > x2 || y1 > y2 || x2 > GetMaxX() || y2 > GetMaxY()) {
    // The old viewport and the current point stay as they were.
    gfx::SetError(grError);
    return;
  }
  g.view = {x1, y1, x2, y2, clip};
  // The current point goes back to the origin whenever the viewport is set.
  g.cp_x = 0;
  g.cp_y = 0;
}

void GetViewSettings(ViewPortType& view) { view = g.view; }

void ClearViewPort() {
  // Clears the viewport's whole rectangle whether or not its clip flag is set.
  const gfx::ClipRect r =
      gfx::Intersect(gfx::ScreenRect(), {g.view.x1, g.view.y1, g.view.x2, g.view.y2});
  for (int y = r.y1; y <= r.y2; ++y) {
    std::uint8_t* row =
        g.frame.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(g.width);
    // The edges are inclusive, hence the + 1 for the end of the range.
    std::fill(row + r.x1, row + r.x2 + 1, std::uint8_t{0});
  }
  if (r.y1 <= r.y2) gfx::MarkRowsWritten(r.y1, r.y2);
  g.frame_changed = true;
  g.cp_x = 0;
  g.cp_y = 0;
}

void SetColor(std::uint16_t color) { g.color = color; }
std::uint16_t GetColor() { return g.color; }

void SetLineStyle(std::uint16_t style, std::uint16_t pattern, std::uint16_t thickness) {
  // The built-in styles index this table. 0xCCCC is 1100 four times over: two pixels on, two off.
  static constexpr std::uint16_t kPatterns[] = {0xFFFF, 0xCCCC, 0xF878, 0xF8F8};
  if (style > kUserBitLn || (thickness != kNormWidth && thickness != kThickWidth)) {
    gfx::SetError(grError);
    return;
  }
  g.line = {style, pattern, thickness};
  // g.line keeps the pattern as passed, for GetLineSettings, while the bits in force come from the
  // table unless the style is the user's.
  g.line_pattern = style == kUserBitLn ? pattern : kPatterns[style];
}

void GetLineSettings(LineSettingsType& settings) { settings = g.line; }

// Any value but kXorPut becomes kCopyPut, so write_mode holds one of these two.
void SetWriteMode(std::int16_t mode) { g.write_mode = (mode == kXorPut) ? kXorPut : kCopyPut; }

std::int16_t GetWriteMode() { return g.write_mode; }

void SetFillStyle(std::uint16_t pattern, std::uint16_t color) {
  if (pattern > kCloseDotFill) {
    // The fill settings stay as they were.
    gfx::SetError(grError);
    return;
  }
  g.fill = {pattern, color};
}

void GetFillSettings(FillSettingsType& settings) { settings = g.fill; }

// --- Pixels and images -------------------------------------------------------------

void PutPixel(std::int16_t x, std::int16_t y, std::uint16_t color) {
  gfx::Pen pen;
  pen.ink = gfx::Ink(color);
  // Writing stops at the viewport when it clips; GetPixel below looks only at the screen's edges.
  pen.clip = gfx::ActiveClip();
  gfx::Plot(pen, gfx::AbsX(x), gfx::AbsY(y));
}

std::uint16_t GetPixel(std::int16_t x, std::int16_t y) {
  const int ax = gfx::AbsX(x);
  const int ay = gfx::AbsY(y);
  // A point off the screen reads as colour 0.
  if (ax < 0 || ay < 0 || ax >= g.width || ay >= g.height) return 0;
  return g.frame[static_cast<std::size_t>(ay) * static_cast<std::size_t>(g.width) +
                 static_cast<std::size_t>(ax)];
}

// Four header bytes and one byte a pixel, with the corners in either order. 0 means too large for
// 16 bits: 320 by 200 takes 64004, while 640 by 480 would take 307204 and gives 0.
std::uint16_t ImageSize(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2) {
  const long w = std::labs(static_cast<long>(x2) - x1) + 1;
  const long h = std::labs(static_cast<long>(y2) - y1) + 1;
  const long bytes = 4 + w * h;
  return bytes > 65535 ? 0 : static_cast<std::uint16_t>(bytes);
}

// Image layout: width and height (16 bits each, little-endian), then the
// pixels row by row, one byte each.
void GetImage(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2, void* buffer) {
  // An image too large for ImageSize is not read and the buffer stays untouched. Otherwise the
  // buffer must hold ImageSize bytes.
  if (ImageSize(x1, y1, x2, y2) == 0 || buffer == nullptr) return;
  const int left = gfx::AbsX(std::min(x1, x2));
  const int top = gfx::AbsY(std::min(y1, y2));
  const int w = std::abs(x2 - x1) + 1;
  const int h = std::abs(y2 - y1) + 1;
  auto* out = static_cast<std::uint8_t*>(buffer);
  // Low byte first: a width of 320 is stored as 40 01 in hexadecimal.
  out[0] = static_cast<std::uint8_t>(w & 0xFF);
  out[1] = static_cast<std::uint8_t>(w >> 8);
  out[2] = static_cast<std::uint8_t>(h & 0xFF);
  out[3] = static_cast<std::uint8_t>(h >> 8);
  std::uint8_t* p = out + 4;
  // Rows and columns off the screen read as colour 0.
  const int col_from = std::clamp(-left, 0, w);
  // On a 640-wide screen, 50 columns from -10 copy columns 10 to 49, and from 620 columns 0 to 19.
  // The lower bound col_from keeps the count from going negative when the image lies wholly off
  // the screen.
  const int col_to = std::clamp(g.width - left, col_from, w);
  const std::uint8_t* frame = g.frame.data();
  const int width = g.width, height = g.height;
  for (int row = 0; row < h; ++row, p += w) {
    const int y = top + row;
    if (y < 0 || y >= height) {
      std::fill(p, p + w, std::uint8_t{0});
      continue;
    }
    std::fill(p, p + col_from, std::uint8_t{0});
    const std::uint8_t* src = frame +
                              static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                              static_cast<std::ptrdiff_t>(left + col_from);
    std::copy(src, src + (col_to - col_from), p + col_from);
    std::fill(p + col_to, p + w, std::uint8_t{0});
  }
}

void PutImage(std::int16_t x, std::int16_t y, const void* buffer, std::int16_t op) {
  if (buffer == nullptr) return;
  const auto* in = static_cast<const std::uint8_t*>(buffer);
  // The size comes from the buffer, which must hold that many pixels behind the header.
  const int w = in[0] | (in[1] << 8);
  const int h = in[2] | (in[3] << 8);
  const std::uint8_t* pixels = in + 4;
  const int left = gfx::AbsX(x);
  const int top = gfx::AbsY(y);
  // Inverting a byte also sets the bits above the colours, which the mask removes: with a mask of
  // 15, NOT turns 5 into 10.
  const std::uint8_t mask = gfx::Ink(0xFFFF);
  // The image is cut at the screen's edges, not at the viewport's; the viewport only shifts its
  // origin.
  const int col_from = std::max(0, -left);
  const int col_to = std::min(w, g.width - left);
  if (col_from >= col_to) return;
  const int run = col_to - col_from;
  const int first_row = std::max(0, -top);
  const int end_row = std::min(h, g.height - top);
  // An image wholly above or below the screen has no rows to mark.
  if (first_row < end_row) gfx::MarkRowsWritten(top + first_row, top + end_row - 1);
  for (int row = first_row; row < end_row; ++row) {
    const std::uint8_t* src = pixels + static_cast<std::size_t>(row) * static_cast<std::size_t>(w) +
                              static_cast<std::size_t>(col_from);
    std::uint8_t* dst = g.frame.data() +
                        static_cast<std::size_t>(top + row) * static_cast<std::size_t>(g.width) +
                        static_cast<std::size_t>(left + col_from);
    // An op outside 0 to 4 is treated as a plain copy.
    if (op == kCopyPut || op < 0 || op > 4) {
      std::copy(src, src + run, dst);
      continue;
    }
    for (int col = 0; col < run; ++col) {
      const std::uint8_t s = src[col];
      std::uint8_t& d = dst[col];
      switch (op) {
        case 1: d = static_cast<std::uint8_t>(d ^ s); break;       // XOR
        case 2: d = static_cast<std::uint8_t>(d | s); break;       // OR
        case 3: d = static_cast<std::uint8_t>(d & s); break;       // AND
        default: d = static_cast<std::uint8_t>(~s & mask); break;  // NOT
      }
    }
  }
  g.frame_changed = true;
}

// --- For the backends and tests ---------------------------------------------------------

const std::uint8_t* FramePixels() { return g.frame.data(); }
int FrameWidth() { return g.width; }
int FrameHeight() { return g.height; }

std::uint32_t PaletteRgb(std::uint8_t index) {
  static constexpr std::uint32_t kEgaPalette[16] = {
      0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
      0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
  };
  // In a two-colour mode any index but 0 is white.
  if (g.mode != nullptr && g.mode->max_color == 1) return index != 0 ? 0xFFFFFF : 0x000000;
  // The mask keeps the index within the table: 0x12 reads entry 2.
  return kEgaPalette[index & 0x0F];
}

// One flag for the whole frame, cleared by its reader. The row marks below are not cleared, so
// several readers can each keep their own.
bool FrameChanged() { return g.frame_changed; }
void ClearFrameChanged() { g.frame_changed = false; }

// Raised before it is returned: with the generation at 7 the mark is 8, so rows written earlier
// hold at most 7 and later ones at least 8.
std::uint32_t RowWriteMark() { return ++g.write_generation; }

bool RowsWrittenSince(std::uint32_t mark, int& first, int& last) {
  // Without early exits, so that the loop vectorises.
  const int rows = static_cast<int>(g.row_written.size());
  // These start values stay when no row qualifies: first is then the row count, last is -1 and the
  // result is false. Otherwise the range may include untouched rows: writes to 3 and 9 give 3 to
  // 9.
  int lowest = rows;
  int highest = -1;
  for (int y = 0; y < rows; ++y) {
    const bool written = g.row_written[static_cast<std::size_t>(y)] >= mark;
    lowest = written && y < lowest ? y : lowest;
    highest = written ? y : highest;
  }
  first = lowest;
  last = highest;
  return highest >= 0;
}

bool AnyRowWrittenSince(std::uint32_t mark, int y1, int y2) {
  const int rows = static_cast<int>(g.row_written.size());
  // Rows outside the frame are skipped, so y1 and y2 may lie beyond it.
  for (int y = std::max(y1, 0); y <= std::min(y2, rows - 1); ++y) {
    if (g.row_written[static_cast<std::size_t>(y)] >= mark) return true;
  }
  return false;
}

std::vector<std::uint32_t> DrawPicture(int width, int height, const std::function<void()>& draw) {
  // The screen's state waits aside, and comes back also when draw throws.
  struct Aside {
    gfx::GraphicsState screen = std::move(g);
    ~Aside() { g = std::move(screen); }
    Aside() = default;
    Aside(const Aside&) = delete;
    Aside& operator=(const Aside&) = delete;
  } aside;
  // The move left g without usable buffers, so it starts afresh. Driver and font registrations of
  // the screen do not carry over to the picture.
  g = gfx::GraphicsState{};
  g.initialised = true;
  g.graphics_mode = true;
  // The VGA mode supplies the 16 colours only; the frame takes the size asked for.
  g.mode = gfx::FindMode(kVgaDriver, kVgaHiMode);
  gfx::AllocateFrame(width, height);
  // Comes after AllocateFrame, so that the viewport covers the picture's own size.
  gfx::ResetDefaults();
  draw();
  std::vector<std::uint32_t> rgb(g.frame.size());
  // Done while g is still the picture's, since PaletteRgb reads g.mode; the screen comes back when
  // aside is destroyed on return.
  std::transform(g.frame.begin(), g.frame.end(), rgb.begin(),
                 [](std::uint8_t index) { return PaletteRgb(index); });
  return rgb;
}

void ResetGraphicsState() {
  // Marks taken before stay valid: the fresh frame counts as drawn after them.
  const std::uint32_t generation = g.write_generation;
  g = gfx::GraphicsState{};
  // Must come before AllocateFrame, which gives the rows this generation.
  g.write_generation = generation;
  gfx::AllocateFrame(640, 480);
  gfx::ResetDefaults();
}

}  // namespace machine
