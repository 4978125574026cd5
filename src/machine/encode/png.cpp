// PNG writing with an encoder of our own (deflate.h), so that every build —
// the desktop's and the WebAssembly one, which has no libpng — writes the
// same bytes for the same pixels.
#include "machine/encode/png.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <utility>

#include "machine/encode/deflate.h"

namespace machine {

namespace {

// Passing an earlier result as crc continues it over more bytes, since the inversion at the start
// undoes the one at the end.
std::uint32_t Crc32(const std::uint8_t* p, std::size_t n, std::uint32_t crc = 0) {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1u) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  crc = ~crc;
  for (std::size_t i = 0; i < n; ++i) crc = table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

void PutBigEndian(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// The length counts the body alone, while the checksum covers type and body. The type's closing
// zero is not written.
void PutChunk(std::vector<std::uint8_t>& out, const char (&type)[5],
              const std::vector<std::uint8_t>& body) {
  PutBigEndian(out, static_cast<std::uint32_t>(body.size()));
  const std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), body.begin(), body.end());
  PutBigEndian(out, Crc32(&out[start], out.size() - start));
}

}  // namespace

// Rows filtered per piece, and raw bytes compressed per piece: a few
// milliseconds each in the page.
constexpr int kRowsPerStep = 32;
constexpr std::size_t kBytesPerStep = std::size_t{96} << 10;

PngEncoder::PngEncoder(std::vector<std::uint32_t> rgb, int width, int height)
    : rgb_(std::move(rgb)), width_(width), height_(height) {
  if (width <= 0 || height <= 0 ||
      rgb_.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {
    done_ = true;
    return;
  }
  raw_.reserve(rgb_.size() * 3 + static_cast<std::size_t>(height));
}

PngEncoder::~PngEncoder() = default;

// RGB, 8 bits a channel, no time stamp: the same pixels give the same bytes.
bool PngEncoder::Step() {
  if (done_) return true;
  if (row_ < height_) {
    const int end = std::min(height_, row_ + kRowsPerStep);
    for (; row_ < end; ++row_) {
      raw_.push_back(0);  // no filter
      const std::uint32_t* p =
          rgb_.data() + static_cast<std::size_t>(row_) * static_cast<std::size_t>(width_);
      for (int x = 0; x < width_; ++x) {
        raw_.push_back(static_cast<std::uint8_t>((p[x] >> 16) & 0xFF));
        raw_.push_back(static_cast<std::uint8_t>((p[x] >> 8) & 0xFF));
        raw_.push_back(static_cast<std::uint8_t>(p[x] & 0xFF));
      }
    }
    if (row_ == height_) {
      rgb_ = {};
      zlib_ = std::make_unique<ZlibStream>(raw_);
    }
    return false;
  }
  if (!zlib_->Step(kBytesPerStep)) return false;
  png_ = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> header;
  PutBigEndian(header, static_cast<std::uint32_t>(width_));
  PutBigEndian(header, static_cast<std::uint32_t>(height_));
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, no filter, no interlace
  PutChunk(png_, "IHDR", header);
  PutChunk(png_, "IDAT", zlib_->Take());
  PutChunk(png_, "IEND", {});
  zlib_.reset();
  raw_ = {};
  done_ = true;
  return true;
}

std::vector<std::uint8_t> EncodePng(const std::vector<std::uint32_t>& rgb, int width, int height) {
  PngEncoder encoder(rgb, width, height);
  while (!encoder.Step()) {
  }
  return encoder.Take();
}

bool WritePng(const std::string& path, const std::vector<std::uint32_t>& rgb, int width,
              int height) {
  const std::vector<std::uint8_t> png = EncodePng(rgb, width, height);
  if (png.empty()) return false;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(png.data(), 1, png.size(), file) == png.size();
  // Buffered bytes may reach the disk only on closing, so a full disk can show up here first.
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed) {
    std::remove(path.c_str());
    return false;
  }
  return true;
}

}  // namespace machine
