// The graphics kernel: an indexed-colour framebuffer with the drawing
// operations, viewports, write modes, fill patterns and fonts the program was
// written for. Deterministic: the same calls give the same pixels everywhere.
//
// Conventions every caller relies on:
// - Coordinates are pixels, origin top left, relative to the current viewport;
//   corners are inclusive (Bar(0, 0, 9, 9) fills 10 x 10 pixels).
// - With clipping on, drawing is cut at the viewport; with it off, only at the
//   screen's edge.
// - OutTextXY puts the text's top left at the point. Vertical text (direction
//   1) is turned 90 degrees counter-clockwise and reads upwards; its box's top
//   left is at the point, the first character at the bottom.
// - XOR write mode applies to Line, LineTo, LineRel, Rectangle and DrawPoly;
//   drawing the same thing twice in XOR restores the screen.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace machine {

// Driver and mode numbers, as InitGraph reports them.
inline constexpr std::int16_t kDetect = 0;
inline constexpr std::int16_t kEgaDriver = 3;
inline constexpr std::int16_t kHercMonoDriver = 7;
inline constexpr std::int16_t kVgaDriver = 9;
inline constexpr std::int16_t kEgaHiMode = 1;       // 640 x 350 x 16
inline constexpr std::int16_t kHercMonoHiMode = 0;  // 720 x 348 x 2
inline constexpr std::int16_t kVgaHiMode = 2;       // 640 x 480 x 16

// GraphResult codes.
inline constexpr std::int16_t grOk = 0;
inline constexpr std::int16_t grNoInitGraph = -1;
inline constexpr std::int16_t grNotDetected = -2;
inline constexpr std::int16_t grFileNotFound = -3;
inline constexpr std::int16_t grInvalidDriver = -4;
inline constexpr std::int16_t grFontNotFound = -8;
inline constexpr std::int16_t grInvalidMode = -10;
inline constexpr std::int16_t grError = -11;
inline constexpr std::int16_t grInvalidFontNum = -14;

// Fonts.
inline constexpr std::uint16_t kDefaultFont = 0;
inline constexpr std::uint16_t kTriplexFont = 1;
inline constexpr std::uint16_t kSmallFont = 2;
inline constexpr std::uint16_t kSansSerifFont = 3;
inline constexpr std::uint16_t kGothicFont = 4;
inline constexpr std::uint16_t kHorizDir = 0;
inline constexpr std::uint16_t kVertDir = 1;

// Line styles and widths; write modes.
inline constexpr std::uint16_t kSolidLn = 0;
inline constexpr std::uint16_t kUserBitLn = 4;  // the pattern given
inline constexpr std::uint16_t kNormWidth = 1;
inline constexpr std::uint16_t kThickWidth = 3;
inline constexpr std::int16_t kCopyPut = 0;
inline constexpr std::int16_t kXorPut = 1;

// Fill patterns (all twelve standard ones exist).
inline constexpr std::uint16_t kEmptyFill = 0;  // background colour 0
inline constexpr std::uint16_t kSolidFill = 1;
inline constexpr std::uint16_t kWideDotFill = 10;
inline constexpr std::uint16_t kCloseDotFill = 11;

// Hardware that detection finds; a backend chooses it before InitGraph.
enum class GraphicsHardware { kVga, kEga, kHercules };
void SetDetectedHardware(GraphicsHardware hardware);

struct PointType {
  std::int16_t x = 0;
  std::int16_t y = 0;
  friend bool operator==(const PointType&, const PointType&) = default;
};

struct ViewPortType {
  std::int16_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  bool clip = false;
  friend bool operator==(const ViewPortType&, const ViewPortType&) = default;
};

struct LineSettingsType {
  std::uint16_t line_style = kSolidLn;
  std::uint16_t pattern = 0;
  std::uint16_t thickness = kNormWidth;
  friend bool operator==(const LineSettingsType&, const LineSettingsType&) = default;
};

struct FillSettingsType {
  std::uint16_t pattern = kSolidFill;
  std::uint16_t color = 0;
};

struct TextSettingsType {
  std::uint16_t font = kDefaultFont;
  std::uint16_t direction = kHorizDir;
  std::uint16_t char_size = 1;
};

// --- Start and end -------------------------------------------------------
// Registration of the linked drivers (kEgaDriver/kVgaDriver share one, and
// kHercMonoDriver) and fonts (1..3). Negative result = failure. Gothic (4) is
// never linked.
std::int16_t RegisterBGIdriver(std::int16_t driver);
std::int16_t RegisterBGIfont(std::uint16_t font);
// driver 0 detects the hardware and returns driver and mode chosen.
void InitGraph(std::int16_t& driver, std::int16_t& mode, std::string_view path);
void SetGraphMode(std::int16_t mode);  // clears the screen, restores the defaults
void RestoreCrtMode();                 // to text mode; the framebuffer is kept
void CloseGraph();
bool InGraphicsMode();
// Returns the last error and resets it to grOk.
std::int16_t GraphResult();
std::string GraphErrorMsg(std::int16_t code);

std::int16_t GetMaxX();
std::int16_t GetMaxY();
std::uint16_t GetMaxColor();
void GetAspectRatio(std::uint16_t& x_aspect, std::uint16_t& y_aspect);

// --- State ---------------------------------------------------------------
void SetViewPort(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2, bool clip);
void GetViewSettings(ViewPortType& view);
void ClearViewPort();  // fills the viewport with colour 0, moves to (0, 0)
void SetColor(std::uint16_t color);
std::uint16_t GetColor();
void SetLineStyle(std::uint16_t style, std::uint16_t pattern, std::uint16_t thickness);
void GetLineSettings(LineSettingsType& settings);
void SetWriteMode(std::int16_t mode);
std::int16_t GetWriteMode();
void SetFillStyle(std::uint16_t pattern, std::uint16_t color);
void GetFillSettings(FillSettingsType& settings);
// A font that is not registered falls back to font 0 at size 1, GraphResult -8.
void SetTextStyle(std::uint16_t font, std::uint16_t direction, std::uint16_t size);
void GetTextSettings(TextSettingsType& settings);

// --- Drawing -------------------------------------------------------------
void PutPixel(std::int16_t x, std::int16_t y, std::uint16_t color);
std::uint16_t GetPixel(std::int16_t x, std::int16_t y);
void MoveTo(std::int16_t x, std::int16_t y);
std::int16_t GetX();
std::int16_t GetY();
void Line(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2);
void LineTo(std::int16_t x, std::int16_t y);
void LineRel(std::int16_t dx, std::int16_t dy);
void Rectangle(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2);
void DrawPoly(std::uint16_t count, const PointType* points);
void Circle(std::int16_t x, std::int16_t y, std::uint16_t radius);
void Bar(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2);
void Bar3D(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2, std::uint16_t depth,
           bool top);
void FloodFill(std::int16_t x, std::int16_t y, std::uint16_t border);
void OutTextXY(std::int16_t x, std::int16_t y, std::string_view cp437_text);
std::uint16_t TextWidth(std::string_view cp437_text);
std::uint16_t TextHeight(std::string_view cp437_text);

// --- Images (save-under) ------------------------------------------------
// Bytes GetImage needs for the rectangle; 0 when it would not fit 64 KB.
std::uint16_t ImageSize(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2);
void GetImage(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2, void* buffer);
void PutImage(std::int16_t x, std::int16_t y, const void* buffer, std::int16_t op);

// --- For the backends and tests --------------------------------------------
// The framebuffer: one byte per pixel, colour indices, row after row.
const std::uint8_t* FramePixels();
int FrameWidth();
int FrameHeight();
// RGB of colour index i in the current mode (EGA default palette, or black
// and white on Hercules).
std::uint32_t PaletteRgb(std::uint8_t index);
// Set by every drawing call; cleared by whoever presents the frame.
bool FrameChanged();
void ClearFrameChanged();
// Which rows were drawn into since a mark: a reader takes a mark, and later
// asks of each row whether anything was drawn into it since (any number of
// readers, each with its own marks). Every row whose pixels changed is among
// them; a vertical line over its own colour marks none.
std::uint32_t RowWriteMark();
// The first and last row drawn into since the mark; false when none was.
bool RowsWrittenSince(std::uint32_t mark, int& first, int& last);
// Whether any of the rows y1..y2 was drawn into since the mark.
bool AnyRowWrittenSince(std::uint32_t mark, int y1, int y2);
// Back to the state before the first InitGraph (for tests).
void ResetGraphicsState();

// --- Pictures beside the screen ------------------------------------------------
// Runs draw with every drawing call going into a picture of its own, width x
// height pixels of colour 0, with the settings of a fresh 16-colour mode (the
// viewport the whole picture, the default font); then gives that picture as
// RGB (0xRRGGBB) in the EGA/VGA palette. The screen, its settings and its row
// marks stay as they were. For files drawn as the screen is (the recording's
// plots), so that there is one rasteriser.
std::vector<std::uint32_t> DrawPicture(int width, int height, const std::function<void()>& draw);

}  // namespace machine
