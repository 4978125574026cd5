// A zlib stream (RFC 1950: deflate in one block with the fixed codes, then
// the Adler-32 of the data), for the PNG writer and the shared link.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace machine {

// The same data give the same bytes on every machine.
std::vector<std::uint8_t> ZlibCompress(std::span<const std::uint8_t> data);

}  // namespace machine
