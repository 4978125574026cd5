// The recording's files: the element table, the animation, and the one way
// every file of it reaches the disk.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <span>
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

// The longest 64-bit value takes 20 characters, sign included, so the buffer always suffices and
// the result needs no error check. to_chars ignores the locale, so no grouping signs get into the
// table.
void AppendNumber(std::string& out, long long value) {
  char text[24];
  const auto result = std::to_chars(text, text + sizeof text, value);
  out.append(text, result.ptr);
}

// Seconds with six decimals, from microseconds: exact, and the given decimal
// sign whatever the locale.
void AppendSeconds(std::string& out, std::uint64_t us, char decimal_sign = '.') {
  // 1234567 us gives "1", the sign and "234567"; 40000 us gives "0.040000". Only integers are
  // used, so nothing is rounded.
  AppendNumber(out, static_cast<long long>(us / 1000000));
  out += decimal_sign;
  char digits[7];
  std::uint64_t fraction = us % 1000000;
  for (int i = 5; i >= 0; --i) {
    // Filled from the last digit back, so that leading zeros stay: a fraction of 40000 becomes
    // "040000", not "40000".
    digits[i] = static_cast<char>('0' + fraction % 10);
    fraction /= 10;
  }
  out.append(digits, 6);
}

// --- The animation ----------------------------------------------------------

struct Rect {
  // Both corners belong to the rectangle, so its width is x2 - x1 + 1; the default, with x2 and y2
  // at -1, is empty.
  int x1 = 0, y1 = 0, x2 = -1, y2 = -1;
  bool Empty() const { return x1 > x2 || y1 > y2; }
};

// Where the picture of rows b differs from that of rows a (a shared store
// row is the same row).
Rect Difference(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b,
                int width) {
  // Starts inside out, so that the first differing row sets all four sides through min and max,
  // and the result stays Empty() when no row differs. Picture a must have at least as many rows as
  // b.
  Rect r{width, static_cast<int>(b.size()), -1, -1};
  const auto row_bytes = static_cast<std::size_t>(width);
  for (std::size_t y = 0; y < b.size(); ++y) {
    if (a[y] == b[y]) continue;
    const std::uint8_t* pa = PictureRow(a[y]);
    const std::uint8_t* pb = PictureRow(b[y]);
    // Also guards the two loops below: they have no bound of their own and stop only because the
    // rows are now known to differ somewhere.
    if (std::memcmp(pa, pb, row_bytes) == 0) continue;
    int left = 0;
    while (pa[left] == pb[left]) ++left;
    int right = width - 1;
    while (pa[right] == pb[right]) --right;
    r.x1 = std::min(r.x1, left);
    r.x2 = std::max(r.x2, right);
    r.y1 = std::min(r.y1, static_cast<int>(y));
    // y only grows, so the latest differing row is the lowest one.
    r.y2 = static_cast<int>(y);
  }
  return r;
}

// The rectangle r of the picture of rows, row by row.
void CopyRect(const std::vector<std::uint32_t>& rows, const Rect& r,
              std::vector<std::uint8_t>& out) {
  // r must not be empty: the sizes are computed unsigned and would wrap round.
  const auto w = static_cast<std::size_t>(r.x2 - r.x1 + 1);
  out.resize(w * static_cast<std::size_t>(r.y2 - r.y1 + 1));
  for (int y = r.y1; y <= r.y2; ++y) {
    // The rows are packed without gaps, w bytes each, whatever the width of the screen.
    std::memcpy(out.data() + static_cast<std::size_t>(y - r.y1) * w,
                PictureRow(rows[static_cast<std::size_t>(y)]) + r.x1, w);
  }
}

// A GIF counts its delays in hundredths of a second: 40000 us per slot are 4 of them.
constexpr int kCsPerSlot = static_cast<int>(kPictureIntervalUs / 10000);
// 60 s in slots of 40 ms: 1500.
constexpr std::uint64_t kAnimatedSlots = kMaxAnimationSeconds * 1000000 / kPictureIntervalUs;

// Searched from the newest image back, as the last images may have no picture. 0 stands for the
// very first slot as well as for no picture at all.
std::uint64_t LastPictureSlot() {
  for (std::size_t k = RecordedImageCount(); k > 0; --k) {
    if (RecordedImageAt(k - 1).has_picture) return RecordedImageAt(k - 1).picture_slot;
  }
  return 0;
}

// The animation's first slot: a long recording's animation holds its last
// kMaxAnimationSeconds.
std::uint64_t FirstAnimatedSlot() {
  // Counts the last slot itself: with 1500 slots to show, a last slot of 1499 starts at 0 and one
  // of 1500 starts at 1. The comparison comes first because the unsigned difference would wrap for
  // a short recording.
  const std::uint64_t last = LastPictureSlot();
  return last >= kAnimatedSlots ? last - kAnimatedSlots + 1 : 0;
}
constexpr int kLastFrameCs = 100;  // before the animation starts again
// The delay field of a GIF frame has 16 bits.
constexpr int kMaxDelayCs = 65535;

}  // namespace

namespace {

// A real with the given decimals, trailing zeros dropped when trim.
void AppendReal(std::string& out, double value, int decimals, char decimal_sign, bool trim) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  std::string number(text);
  // Only behind a decimal point are zeros dropped, else "100" would become "1". "0.250000" becomes
  // "0.25", and "1.000000" loses its point too and becomes "1".
  if (trim && number.find('.') != std::string::npos) {
    while (number.back() == '0') number.pop_back();
    if (number.back() == '.') number.pop_back();
  }
  // A tiny negative value is printed as "-0.000000" and trimmed to "-0"; the table shows it as 0.
  if (number == "-0") number = "0";
  // Last, since the trimming above looks for the point.
  std::replace(number.begin(), number.end(), '.', decimal_sign);
  out += number;
}

// The words the table uses for a mode and an end: short, ASCII, and the same
// whatever the menus say.
const char* ModeWord(const RecordedImage& image) {
  // Heat() covers the heat mode run backwards too. Of the rest only kFormula itself is named
  // apart; every other mode counts as the wave.
  if (image.Heat()) return "Diffusion";
  return image.calc_mode == CalculationMode::kFormula ? "Formel" : "Welle";
}

const char* KindWord(BoundaryKind kind) {
  // The three periodic kinds share one word; their speeds are told apart by the period columns at
  // the end of the row.
  switch (kind) {
    case BoundaryKind::kAbsorbing: return "unendlich";
    case BoundaryKind::kFree: return "offen";
    case BoundaryKind::kFixedZero: return "fest 0";
    case BoundaryKind::kFixedW1: return "fest W1";
    case BoundaryKind::kFixedTwoW1: return "fest 2W1";
    case BoundaryKind::kPeriodicSlow:
    case BoundaryKind::kPeriodic:
    case BoundaryKind::kPeriodicFast: return "periodisch";
  }
  return "?";
}

// Energies are squares of value units, and a pixel is DisplayScale value units, so they are
// divided by DisplayScale squared.
constexpr double kPixelSquared = static_cast<double>(DisplayScale) * DisplayScale;

}  // namespace

namespace {

// The table, a header and then the rows of one image at a time.
class CsvTable {
 public:
  explicit CsvTable(bool german)
      : german_(german), cell_(german ? ';' : ','), decimal_sign_(german ? ',' : '.') {}

  // Must run once before the first Rows: it finds the longest chain of the recording, and each row
  // is filled up to that many cells so that the later columns line up. For a longest chain of 3 it
  // starts "Bild,Zeit_s,1,2,3,px1,px2,px3,Schritt". The names are the same in both variants; only
  // the separator changes.
  void Header() {
    for (std::size_t k = 0; k < RecordedImageCount(); ++k) {
      columns_ = std::max<int>(columns_, RecordedImageAt(k).chain_length);
    }
    out_ = "Bild";
    out_ += cell_;
    out_ += "Zeit_s";
    for (int i = 1; i <= columns_; ++i) {
      out_ += cell_;
      AppendNumber(out_, i);
    }
    for (int i = 1; i <= columns_; ++i) {
      out_ += cell_;
      out_ += "px";
      AppendNumber(out_, i);
    }
    // After the columns a reader of the first tables knows, so that reading
    // by position still finds them.
    for (const char* name :
         {"Schritt", "0", "n+1", "E_kin_px2", "E_pot_px2", "E_ges_px2", "Modus", "Kopplung_1",
          "Kopplung_2", "Material_2_ab_Glied", "Rand_links", "Rand_rechts", "Schritte_je_Bild",
          "Periode_links_Schritte", "Periode_rechts_Schritte"}) {
      out_ += cell_;
      out_ += name;
    }
    out_ += '\n';
  }

  // Images folded into one give its row and one for the last of them.
  void Rows(const RecordedImage& image) {
    // The second row repeats the elements and settings, since a folded image changed nothing; only
    // number, time and step move on. Image 10 with 4 repeats gives rows 10 and 14.
    Row(image, image.number, image.time_us, image.step);
    if (image.repeats > 0) Row(image, image.LastNumber(), image.last_time_us, image.last_step);
  }

  const std::string& Text() const { return out_; }
  // Moves the text out, so the table is spent afterwards; Text leaves it in place.
  std::string Take() { return std::move(out_); }

 private:
  // A German decimal comma in quotes: a spreadsheet that also splits at
  // commas (LibreOffice's import does by default) keeps the number whole.
  void Real(double value, int decimals, bool trim) {
    if (german_) out_ += '"';
    AppendReal(out_, value, decimals, decimal_sign_, trim);
    if (german_) out_ += '"';
  }

  void Row(const RecordedImage& image, std::uint32_t number, std::uint64_t time_us,
           std::uint64_t step) {
    std::string& out = out_;
    const char cell = cell_;
    AppendNumber(out, number);
    out += cell;
    // Quoted as in Real, but written by AppendSeconds, which keeps the microseconds exact.
    if (german_) out += '"';
    AppendSeconds(out, time_us, decimal_sign_);
    if (german_) out += '"';
    const auto n = static_cast<std::size_t>(image.chain_length);
    const auto columns = static_cast<std::size_t>(columns_);
    // A shorter chain (the length was changed during the recording) leaves
    // its last cells empty.
    for (std::size_t i = 0; i < columns; ++i) {
      out += cell;
      if (i < n) AppendNumber(out, image.values[i]);
    }
    for (std::size_t i = 0; i < columns; ++i) {
      out += cell;
      // Integer division cuts toward zero, so a displacement of less than a pixel to either side
      // gives 0.
      if (i < n) AppendNumber(out, image.values[i] / DisplayScale);
    }
    out += cell;
    AppendNumber(out, static_cast<long long>(step));
    out += cell;
    // An end cell that takes no part is left empty, which tells it from one that takes part and
    // rests at 0.
    if (image.left_cell_moves) AppendNumber(out, image.left_cell);
    out += cell;
    if (image.right_cell_moves) AppendNumber(out, image.right_cell);
    for (const double energy : {image.kinetic, image.potential, image.kinetic + image.potential}) {
      out += cell;
      // The heat mode's zeros are no measured energy, so its three cells stay empty.
      if (image.HasEnergy()) Real(energy / kPixelSquared, 6, false);
    }
    out += cell;
    out += ModeWord(image);
    out += cell;
    Real(image.coupling1, 6, true);
    out += cell;
    Real(image.coupling2, 6, true);
    out += cell;
    // The boundary is the last element of material 1: with 10 in a chain of 20 the cell says 11. A
    // boundary at or past the chain's end leaves it empty, as no element is of material 2.
    if (image.material_boundary < image.chain_length) {
      AppendNumber(out, image.material_boundary + 1);
    }
    out += cell;
    out += KindWord(image.left_kind);
    out += cell;
    out += KindWord(image.right_kind);
    out += cell;
    AppendNumber(out, image.steps_per_image);
    for (const bool left : {true, false}) {
      out += cell;
      // An end that is not driven has period 0 and gets an empty cell.
      if (const int period = DrivePeriodSteps(image, left); period > 0) AppendNumber(out, period);
    }
    out += '\n';
  }

  bool german_;
  char cell_;
  char decimal_sign_;
  int columns_ = 0;
  std::string out_;
};

}  // namespace

// Makes the whole table in one go. With nothing recorded it still returns the header line, where
// CsvWork fails instead.
std::string RecordingCsv(bool german) {
  CsvTable table(german);
  table.Header();
  for (std::size_t k = 0; k < RecordedImageCount(); ++k) table.Rows(RecordedImageAt(k));
  return table.Take();
}

bool WriteHostFile(const std::string& path, const std::vector<std::uint8_t>& bytes,
                   std::string& error) {
  return machine::WriteHostFileReplacing(path, bytes, error);
}

// --- The files a piece at a time ------------------------------------------------

class FileJob::Work {
 public:
  Work() = default;
  // For a failure known before any work: done_ is set from the start, so Piece never runs and
  // Write only hands out the reason.
  explicit Work(std::string failure) : failure_(std::move(failure)), done_(true) {}
  virtual ~Work() = default;
  Work(const Work&) = delete;
  Work& operator=(const Work&) = delete;

  // True means finished, whether made or failed; Write tells which. Piece is not called again
  // after that, so further calls do no harm.
  bool Step() {
    if (!done_) done_ = Piece();
    return done_;
  }
  virtual void Draw() {}
  // Does whatever pieces are still left, so it may be called at any stage, even without a single
  // Step before. After a failure the target file is not touched.
  bool Write(const std::string& path, std::string& error) {
    while (!Step()) {
    }
    if (!failure_.empty()) {
      error = failure_;
      return false;
    }
    return machine::WriteHostFileReplacing(path, Bytes(), error);
  }

 protected:
  // A piece of the work; true when the bytes are made, or on failure.
  virtual bool Piece() { return true; }
  // Asked for only after Piece has returned true without a failure. The span points into the
  // work's own memory and lives no longer than it.
  virtual std::span<const std::uint8_t> Bytes() const { return {}; }
  // Returns true so that "return Fail(...)" in a Piece also ends the work.
  bool Fail(std::string why) {
    failure_ = std::move(why);
    return true;
  }

 private:
  std::string failure_;
  bool done_ = false;
};

namespace {

// Images put in the table per piece: some 70 kB of text.
constexpr std::size_t kCsvImagesPerPiece = 64;

class CsvWork : public FileJob::Work {
 public:
  explicit CsvWork(bool german) : table_(german) {}

 private:
  bool Piece() override {
    // The first piece makes only the header, which already has to look at every image for the
    // longest chain.
    if (next_ == 0 && !started_) {
      if (RecordedImageCount() == 0) return Fail(kNothingRecorded);
      table_.Header();
      started_ = true;
      return false;
    }
    // 150 images take the header piece and then pieces of 64, 64 and 22 images; the last of them
    // returns true.
    const std::size_t end = std::min(RecordedImageCount(), next_ + kCsvImagesPerPiece);
    for (; next_ < end; ++next_) table_.Rows(RecordedImageAt(next_));
    return next_ == RecordedImageCount();
  }
  std::span<const std::uint8_t> Bytes() const override {
    const std::string& text = table_.Text();
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
  }

  CsvTable table_;
  std::size_t next_ = 0;
  bool started_ = false;
};

// Pictures the animation encodes per piece, and pictures before its
// stretch passed over per piece.
constexpr int kGifPicturesPerPiece = 3;
// Limited apart from the encoded pictures, since passing one over costs only the cursor's move.
constexpr int kGifSkipsPerPiece = 2048;

// Each picture is the first of its 40 ms; it stays until the next one, so
// its delay is the time between their slots. A picture the same as the one
// before only lengthens that one; the others are written as the rectangle
// in which they differ from it.
class GifWork : public FileJob::Work {
 public:
  explicit GifWork(const std::array<std::uint32_t, 16>& palette) : palette_(palette) {}

 private:
  bool Piece() override {
    if (!opened_) {
      bool any = false;
      // Images may be there without a single picture; there is nothing to animate then either.
      for (std::size_t k = 0; k < RecordedImageCount() && !any; ++k) {
        any = RecordedImageAt(k).has_picture;
      }
      if (!any) return Fail(kNothingRecorded);
      width_ = PictureWidth();
      height_ = PictureHeight();
      if (!gif_.Open(width_, height_, palette_)) return Fail(gif_.Error());
      // Taken once, so that all pieces agree on where the animation starts.
      first_slot_ = FirstAnimatedSlot();
      opened_ = true;
      return false;
    }
    int pictures = 0;
    int skips = 0;
    std::size_t k = 0;
    while (pictures < kGifPicturesPerPiece && skips < kGifSkipsPerPiece) {
      if (!cursor_.Next(k)) {
        // The last frame has no successor to end it, so it is still pending here and gets the
        // fixed pause before the file is closed.
        if (!Emit(kLastFrameCs) || !gif_.Finish()) return Fail(gif_.Error());
        return true;
      }
      const std::vector<std::uint32_t>& rows = cursor_.Rows();
      const std::uint64_t slot = RecordedImageAt(k).picture_slot;
      // Before the animated stretch; its first picture is a whole screen.
      if (slot < first_slot_) {
        // The cursor has to pass through these pictures all the same: each one stores only the
        // rows that differ from the one before, so the first animated picture is complete only
        // after all earlier ones.
        ++skips;
        continue;
      }
      // Counted before the comparison, so a picture equal to the one shown uses up part of the
      // piece as well.
      ++pictures;
      Rect r{0, 0, width_ - 1, height_ - 1};
      if (!shown_.empty()) {
        r = Difference(shown_, rows, width_);
        // pending_slot_ stays as it is, which is what lengthens the frame already waiting.
        if (r.Empty()) continue;
        // With a frame pending from slot 10, an equal picture at 12 and a different one at 13, the
        // frame gets (13 - 10) * 4 = 12 hundredths.
        const auto cs = std::min<std::uint64_t>((slot - pending_slot_) * kCsPerSlot, kMaxDelayCs);
        // A frame's delay is known only when the next different picture comes, so frames go out
        // one behind. This must come before the pending fields are overwritten below.
        if (!Emit(static_cast<int>(cs))) return Fail(gif_.Error());
      }
      pending_ = r;
      CopyRect(rows, r, pending_pixels_);
      pending_slot_ = slot;
      // A copy, because rows refers to the cursor's own vector, which changes with the next Next.
      shown_ = rows;
    }
    return false;
  }

  // Writes the pending frame. The delay is held between 1 and what the 16-bit field can take.
  bool Emit(int delay_cs) {
    const machine::GifFrame frame{pending_.x1,
                                  pending_.y1,
                                  pending_.x2 - pending_.x1 + 1,
                                  pending_.y2 - pending_.y1 + 1,
                                  pending_pixels_.data(),
                                  std::clamp(delay_cs, 1, kMaxDelayCs)};
    return gif_.Add(frame);
  }

  std::span<const std::uint8_t> Bytes() const override { return gif_.Bytes(); }

  std::array<std::uint32_t, 16> palette_;
  machine::GifWriter gif_;
  bool opened_ = false;
  int width_ = 0;
  int height_ = 0;
  std::uint64_t first_slot_ = 0;
  PictureCursor cursor_;
  std::vector<std::uint32_t> shown_;  // the rows the animation shows so far
  // The frame waiting for its delay: its rectangle, the pixels in it, and the slot from which it
  // is shown.
  Rect pending_;
  std::vector<std::uint8_t> pending_pixels_;
  std::uint64_t pending_slot_ = 0;
};

// A plot: drawn in one piece (it needs the screen's graphics state put
// aside, so on the program's thread), then encoded in pieces.
class PlotWork : public FileJob::Work {
 public:
  explicit PlotWork(std::function<Plot()> draw) : draw_(std::move(draw)) {}

  void Draw() override {
    // draw_ is set until the plot is drawn and encoder_ while it is encoded, so a second Draw does
    // nothing.
    if (encoder_ || !draw_) return;
    Plot plot = draw_();
    // Cleared before the size is looked at: an empty plot is not drawn again, and Piece, finding
    // neither draw_ nor encoder_, reports that nothing was recorded.
    draw_ = nullptr;
    if (plot.width == 0) return;
    encoder_ = std::make_unique<machine::PngEncoder>(std::move(plot.rgb), plot.width, plot.height);
  }

 private:
  bool Piece() override {
    // Without an earlier Draw the plot is drawn here, on the thread that calls Step or Write, and
    // takes up this whole piece.
    if (draw_) {
      Draw();
      return encoder_ ? false : Fail(kNothingRecorded);
    }
    if (!encoder_) return Fail(kNothingRecorded);
    if (!encoder_->Step()) return false;
    // The finished bytes move to png_, which Bytes shows, so the encoder and its pixels can go.
    png_ = encoder_->Take();
    encoder_.reset();
    return true;
  }
  std::span<const std::uint8_t> Bytes() const override { return png_; }

  std::function<Plot()> draw_;
  std::unique_ptr<machine::PngEncoder> encoder_;
  std::vector<std::uint8_t> png_;
};

}  // namespace

bool WriteRecordingCsv(const std::string& path, bool german, std::string& error) {
  return CsvWork(german).Write(path, error);
}

bool WritePlot(const Plot& plot, const std::string& path, std::string& error) {
  // The reference to plot is good enough here, as Write draws and finishes before this returns.
  return PlotWork([&plot] { return plot; }).Write(path, error);
}

std::array<std::uint32_t, 16> ScreenPalette() {
  std::array<std::uint32_t, 16> palette{};
  for (std::size_t i = 0; i < palette.size(); ++i) {
    palette[i] = machine::PaletteRgb(static_cast<std::uint8_t>(i));
  }
  return palette;
}

bool WriteRecordingGif(const std::string& path, std::string& error) {
  // Reads the palette on the calling thread; the overload below works from the copy.
  return WriteRecordingGif(ScreenPalette(), path, error);
}

bool WriteRecordingGif(const std::array<std::uint32_t, 16>& palette, const std::string& path,
                       std::string& error) {
  return GifWork(palette).Write(path, error);
}

namespace {

bool AnyImage(const std::function<bool(const RecordedImage&)>& test) {
  for (std::size_t k = 0; k < RecordedImageCount(); ++k) {
    if (test(RecordedImageAt(k))) return true;
  }
  return false;
}

}  // namespace

// An empty answer means the window can be drawn. from == 0 stands for no window, and an empty
// recording is left to MakeWork, which reports it first.
std::string WindowProblem(const ImageWindow& window) {
  if (window.from == 0 || RecordedImageCount() == 0) return {};
  const std::uint32_t first = RecordedImageAt(0).number;
  const std::uint32_t last = RecordedImageAt(RecordedImageCount() - 1).LastNumber();
  // Only a window wholly outside is refused; one that overlaps the recording is cut to it.
  if (window.from > last || window.to < first) {
    return "images " + std::to_string(window.from) + " to " + std::to_string(window.to) +
           " were not recorded (the recording holds images " + std::to_string(first) + " to " +
           std::to_string(last) + ")";
  }
  // Counts the part inside the recording, folded images included: with images 100 to 2000 held, a
  // window from 1 to 500 counts 100 to 500, that is 401. It is computed in 64 bits so that the + 1
  // cannot overflow.
  const std::uint64_t count =
      std::uint64_t{std::min(window.to, last)} - std::max(window.from, first) + 1;
  if (count > kMaxWindowImages) {
    return "a diagram shows at most " + std::to_string(kMaxWindowImages) + " images, not " +
           std::to_string(count);
  }
  return {};
}

std::string ProfileImagesProblem(const std::vector<std::uint32_t>& images) {
  if (images.size() > kMaxProfileImages) {
    return "a profile shows " + std::to_string(kMaxProfileImages) + " images at most";
  }
  if (RecordedImageCount() == 0) return {};  // nothing to write, said by the writer
  for (const std::uint32_t number : images) {
    // A folded image counts as recorded: an image 10 with 4 repeats answers for 10 to 14.
    if (!AnyImage([&](const RecordedImage& image) {
          return number >= image.number && number <= image.LastNumber();
        })) {
      return "image " + std::to_string(number) + " was not recorded";
    }
  }
  return {};
}

namespace {

// Checks the options before any work starts. A problem becomes a plain Work that has already
// failed, so the caller always gets a job and learns the reason from Write.
std::unique_ptr<FileJob::Work> MakeWork(RecordingFile file, const FileOptions& options) {
  using Failing = FileJob::Work;
  const auto plot = [](std::function<Plot()> draw) {
    return std::make_unique<PlotWork>(std::move(draw));
  };
  if (RecordedImageCount() == 0) return std::make_unique<Failing>(kNothingRecorded);
  std::string problem;
  switch (file) {
    case RecordingFile::kCsv: return std::make_unique<CsvWork>(options.german);
    case RecordingFile::kSpaceTime:
      problem = WindowProblem(options.window);
      if (!problem.empty()) return std::make_unique<Failing>(problem);
      // Captured by value, because the plot may be drawn after the caller's options are gone.
      return plot([scale = options.scale, window = options.window] {
        return DrawSpaceTimeDiagram(scale, window);
      });
    // The screen's colours are read now, on the thread that makes the job, not while the pieces
    // are encoded.
    case RecordingFile::kGif: return std::make_unique<GifWork>(ScreenPalette());
    case RecordingFile::kProbe:
      problem = ProbeElementsProblem(options.elements);
      if (!problem.empty()) return std::make_unique<Failing>(problem);
      return plot([elements = options.elements] { return DrawProbePlot(elements); });
    case RecordingFile::kEnergy:
      // One image outside the heat mode is enough, so a recording that changed modes still has its
      // energy plot.
      if (!AnyImage([](const RecordedImage& image) { return image.HasEnergy(); })) {
        return std::make_unique<Failing>(
            "the energy is shown for the wave and the formula mode only");
      }
      return plot([] { return DrawEnergyPlot(); });
    case RecordingFile::kProfile:
      problem = ProfileImagesProblem(options.images);
      if (!problem.empty()) return std::make_unique<Failing>(problem);
      return plot([images = options.images] { return DrawProfilePlot(images); });
  }
  return std::make_unique<Failing>("unknown file");
}

}  // namespace

FileJob::FileJob(RecordingFile file, const FileOptions& options) : work_(MakeWork(file, options)) {}

// Defined here because destroying the work needs the full type of Work, which only this file has.
FileJob::~FileJob() = default;
bool FileJob::Step() { return work_->Step(); }
void FileJob::Draw() { work_->Draw(); }
bool FileJob::Write(const std::string& path, std::string& error) {
  return work_->Write(path, error);
}

RecordingWriter PrepareRecordingFile(RecordingFile file, const FileOptions& options) {
  // The plots are drawn here, where the screen's graphics state may be put
  // aside; the writer only encodes them.
  auto job = std::make_shared<FileJob>(file, options);
  job->Draw();
  // Copies of the writer share the one job. It keeps its bytes when done, so calling it again
  // writes the same file without making them anew. Problems with the options also come out only in
  // this call.
  return [job](const std::string& path, std::string& error) { return job->Write(path, error); };
}

bool WriteRecording(RecordingFile file, const std::string& path, const FileOptions& options,
                    std::string& error) {
  return PrepareRecordingFile(file, options)(path, error);
}

std::vector<OfferedFile> OfferedFiles() {
  std::vector<OfferedFile> files = {{RecordingFile::kCsv, ".csv", {}},
                                    {RecordingFile::kCsv, "-de.csv", {}},
                                    {RecordingFile::kSpaceTime, "-xt.png", {}},
                                    {RecordingFile::kGif, ".gif", {}}};
  // Index 1 is the "-de.csv" entry, so this depends on the order of the list above.
  files[1].options.german = true;
  // A recording that changed modes can offer both the energy and the profile.
  if (AnyImage([](const RecordedImage& image) { return image.HasEnergy(); })) {
    files.push_back({RecordingFile::kEnergy, "-energie.png", {}});
  }
  if (AnyImage([](const RecordedImage& image) { return image.Heat(); })) {
    files.push_back({RecordingFile::kProfile, "-profil.png", {}});
  }
  return files;
}

std::string FileNote(RecordingFile file) {
  if (file != RecordingFile::kGif) return {};
  const std::uint64_t first_slot = FirstAnimatedSlot();
  // Slot 0 means that the whole recording fits into the animation, so there is nothing to note.
  if (first_slot == 0) return {};
  for (std::size_t k = 0; k < RecordedImageCount(); ++k) {
    const RecordedImage& image = RecordedImageAt(k);
    // The first slot itself may have no picture, so the first one at or after it counts; that is
    // the picture GifWork starts with.
    if (image.has_picture && image.picture_slot >= first_slot) {
      return "the animation shows the last " + std::to_string(kMaxAnimationSeconds) +
             " s of the recording, from image " + std::to_string(image.number) + " on";
    }
  }
  return {};
}

}  // namespace recording
