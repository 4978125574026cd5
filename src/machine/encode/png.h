// PNG files from RGB pixels, with an encoder of the program's own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace machine {

// RGB pixels as PNG bytes (empty when the size does not match); the same
// pixels give the same bytes in every build.
std::vector<std::uint8_t> EncodePng(const std::vector<std::uint32_t>& rgb, int width, int height);
// Writes RGB pixels as a PNG; false on failure.
bool WritePng(const std::string& path, const std::vector<std::uint32_t>& rgb, int width,
              int height);

}  // namespace machine
