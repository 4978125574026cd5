/*
 * Encodes an animation into a byte vector in memory through giflib, or, in a build without it,
 * offers the same class with calls that fail. Open starts the encoder with a callback that appends
 * to bytes_ and writes the palette and the loop extension; Add then writes one frame per call.
 * Finish closes the encoder, and the bytes are a complete file only after it succeeds. Failing
 * giflib calls leave their text in error_, while Add and Finish without an open encoder just
 * return false.
 */
#include "machine/encode/gif.h"

#include <string>
#include <vector>

#if KAVENT_HAVE_GIFLIB
#include <gif_lib.h>
#endif

namespace machine {

#if KAVENT_HAVE_GIFLIB

struct GifWriter::File {
  // Null once Finish has closed it; Add, Finish and the destructor test for that.
  GifFileType* gif = nullptr;
};

namespace {

std::string GifError(int code) {
  const char* text = GifErrorString(code);
  return text != nullptr ? text : "GIF error " + std::to_string(code);
}

}  // namespace

GifWriter::GifWriter() = default;

GifWriter::~GifWriter() {
  // A writer dropped before Finish still holds an open encoder. Closing may write through the
  // callback, and bytes_ still exists here.
  if (file_ != nullptr && file_->gif != nullptr) {
    int code = 0;
    EGifCloseFile(file_->gif, &code);
  }
}

bool GifWriter::Open(int width, int height, const std::array<std::uint32_t, 16>& palette) {
  bytes_.clear();
  int code = 0;
  // Without captures the lambda converts to giflib's plain function pointer, so the vector arrives
  // through UserData. Returning length reports everything as written.
  const OutputFunc append = [](GifFileType* gif, const GifByteType* data, int length) {
    auto* bytes = static_cast<std::vector<std::uint8_t>*>(gif->UserData);
    bytes->insert(bytes->end(), data, data + length);
    return length;
  };
  GifFileType* gif = EGifOpen(&bytes_, append, &code);
  if (gif == nullptr) {
    error_ = GifError(code);
    return false;
  }
  file_ = std::make_unique<File>();
  file_->gif = gif;
  GifColorType colours[16];
  for (std::size_t i = 0; i < palette.size(); ++i) {
    // The casts keep the low 8 bits: 0xAA5500 gives AA, 55, 00.
    colours[i].Red = static_cast<GifByteType>(palette[i] >> 16);
    colours[i].Green = static_cast<GifByteType>(palette[i] >> 8);
    colours[i].Blue = static_cast<GifByteType>(palette[i]);
  }
  ColorMapObject* map = GifMakeMapObject(16, colours);
  // Set before the screen description, which writes the file's signature; extensions need GIF89a.
  EGifSetGifVersion(gif, true);
  const bool described =
      map != nullptr && EGifPutScreenDesc(gif, width, height, 4, 0, map) == GIF_OK;
  GifFreeMapObject(map);
  // The application extension that makes browsers and viewers loop for ever.
  static const GifByteType kNetscape[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
  static const GifByteType kLoopForEver[] = {1, 0, 0};
  if (!described || EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) != GIF_OK ||
      EGifPutExtensionBlock(gif, sizeof kNetscape, kNetscape) != GIF_OK ||
      EGifPutExtensionBlock(gif, sizeof kLoopForEver, kLoopForEver) != GIF_OK ||
      EGifPutExtensionTrailer(gif) != GIF_OK) {
    error_ = GifError(gif->Error);
    return false;
  }
  return true;
}

bool GifWriter::Add(const GifFrame& frame) {
  if (file_ == nullptr || file_->gif == nullptr) return false;
  GifFileType* gif = file_->gif;
  GraphicsControlBlock control{};
  // Leaves the frame standing, so that the next one need cover only what changed.
  control.DisposalMode = DISPOSE_DO_NOT;
  control.UserInputFlag = false;
  control.DelayTime = frame.delay_cs;
  control.TransparentColor = NO_TRANSPARENT_COLOR;
  GifByteType extension[4];
  const auto length = EGifGCBToExtension(&control, extension);
  bool ok =
      EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) ==
          GIF_OK &&
      EGifPutImageDesc(gif, frame.x, frame.y, frame.width, frame.height, false, nullptr) == GIF_OK;
  // giflib takes the rows as writable, though it only reads them.
  std::vector<GifPixelType> row(static_cast<std::size_t>(frame.width));
  // The first failed row ends the loop, and its error is read below.
  for (int y = 0; ok && y < frame.height; ++y) {
    const std::uint8_t* from =
        frame.pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(frame.width);
    row.assign(from, from + frame.width);
    ok = EGifPutLine(gif, row.data(), frame.width) == GIF_OK;
  }
  if (!ok) error_ = GifError(gif->Error);
  return ok;
}

bool GifWriter::Finish() {
  if (file_ == nullptr || file_->gif == nullptr) return false;
  int code = 0;
  const bool closed = EGifCloseFile(file_->gif, &code) == GIF_OK;
  // Cleared on failure too, so that the destructor does not close it again.
  file_->gif = nullptr;
  if (!closed) {
    error_ = GifError(code);
    // A file cut short is not left for Bytes to hand out.
    bytes_.clear();
    return false;
  }
  return true;
}

#else  // no giflib in this build (the browser's)

struct GifWriter::File {};

GifWriter::GifWriter() = default;
GifWriter::~GifWriter() = default;

bool GifWriter::Open(int, int, const std::array<std::uint32_t, 16>&) {
  error_ = "this build writes no GIF files";
  return false;
}
bool GifWriter::Add(const GifFrame&) { return false; }
bool GifWriter::Finish() { return false; }

#endif

}  // namespace machine
