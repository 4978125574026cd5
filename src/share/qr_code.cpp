#include "share/qr_code.h"

#include <string>

#include "machine/encode/png.h"

#ifdef KAVENT_HAVE_QRENCODE
#include <qrencode.h>
#endif

namespace share {

#ifdef KAVENT_HAVE_QRENCODE

std::vector<std::uint8_t> QrCodePng(std::string_view text) {
  const std::string data(text);
  // Level L: a link of a whole state is long, and a projected code is not
  // scratched; larger modules read better from the back of a room.
  QRcode* code = QRcode_encodeString8bit(data.c_str(), 0, QR_ECLEVEL_L);
  if (code == nullptr) return {};
  constexpr int kQuiet = 4;
  const int modules = code->width + 2 * kQuiet;
  const int size = modules * kModulePixels;
  std::vector<std::uint32_t> rgb(static_cast<std::size_t>(size) * static_cast<std::size_t>(size),
                                 0xFFFFFFu);
  for (int my = 0; my < code->width; ++my) {
    for (int mx = 0; mx < code->width; ++mx) {
      // The low bit of a module's byte is its colour.
      if ((code->data[my * code->width + mx] & 1u) == 0) continue;
      for (int y = 0; y < kModulePixels; ++y) {
        const std::size_t row = static_cast<std::size_t>((my + kQuiet) * kModulePixels + y);
        for (int x = 0; x < kModulePixels; ++x) {
          rgb[row * static_cast<std::size_t>(size) +
              static_cast<std::size_t>((mx + kQuiet) * kModulePixels + x)] = 0;
        }
      }
    }
  }
  QRcode_free(code);
  return machine::EncodePng(rgb, size, size);
}

#else

std::vector<std::uint8_t> QrCodePng(std::string_view) { return {}; }

#endif

}  // namespace share
