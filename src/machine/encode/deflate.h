// A zlib stream (RFC 1950: deflate in one block with the fixed codes, then
// the Adler-32 of the data), for the PNG writer and the shared link.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace machine {

// The same data give the same bytes on every machine.
std::vector<std::uint8_t> ZlibCompress(std::span<const std::uint8_t> data);

// ZlibCompress a piece at a time, for a program that must go on drawing
// meanwhile: the pieces give the bytes of one go. data must stay as it is
// until the stream is complete.
class ZlibStream {
 public:
  explicit ZlibStream(std::span<const std::uint8_t> data);
  ~ZlibStream();
  ZlibStream(const ZlibStream&) = delete;
  ZlibStream& operator=(const ZlibStream&) = delete;

  // Compresses about bytes more of the data (a match may reach further);
  // true once the stream is complete.
  bool Step(std::size_t bytes);
  // The stream, once complete.
  std::vector<std::uint8_t> Take();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace machine
