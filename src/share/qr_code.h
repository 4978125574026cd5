// The QR code of a link, as a PNG for the window's and the scripted
// machine's "Teilen" (the page draws its own with the QR encoder it carries).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace share {

// Black modules on white, kModulePixels a module, with the quiet zone of
// four modules the standard asks for; empty when the text does not fit a
// QR code or the build has no encoder (the WebAssembly one).
inline constexpr int kModulePixels = 8;
std::vector<std::uint8_t> QrCodePng(std::string_view text);

}  // namespace share
