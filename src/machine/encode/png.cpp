// PNG writing with an encoder of our own (deflate with the fixed Huffman
// codes and a greedy match search), so that every build — the desktop's and
// the WebAssembly one, which has no libpng — writes the same bytes for the
// same pixels. The program's screens are large flat areas and repeated rows:
// matches at a distance of one pixel or one row make them small without
// adaptive codes.
#include "machine/encode/png.h"

#include <array>
#include <cstdio>

namespace platform {

namespace {

// Packs bits as deflate wants them, filling each byte from its lowest bit. Fewer than eight bits
// wait between calls, and whole bytes go straight to out_, which must outlive the writer.
class BitWriter {
 public:
  explicit BitWriter(std::vector<std::uint8_t>& out) : out_(out) {}

  // The low count bits of value, least significant first.
  void Put(std::uint32_t value, int count) {
    // value must have no bits set above count, or they would be mixed into whatever is written
    // next.
    bits_ |= static_cast<std::uint64_t>(value) << filled_;
    filled_ += count;
    while (filled_ >= 8) {
      out_.push_back(static_cast<std::uint8_t>(bits_ & 0xFF));
      bits_ >>= 8;
      filled_ -= 8;
    }
  }
  // A Huffman code, most significant bit first.
  void PutCode(std::uint32_t code, int length) {
    std::uint32_t reversed = 0;
    // Put sends the lowest bit first, so the code is mirrored: 0x30 in 8 bits, 00110000, becomes
    // 00001100.
    for (int i = 0; i < length; ++i) reversed |= ((code >> i) & 1u) << (length - 1 - i);
    Put(reversed, length);
  }
  // Fills the last byte up with zero bits. Bytes appended directly to the output, such as the
  // checksum, must come after this.
  void Flush() {
    if (filled_ > 0) out_.push_back(static_cast<std::uint8_t>(bits_ & 0xFF));
    bits_ = 0;
    filled_ = 0;
  }

 private:
  std::vector<std::uint8_t>& out_;
  std::uint64_t bits_ = 0;
  int filled_ = 0;
};

// The fixed literal/length code.
void PutSymbol(BitWriter& w, int symbol) {
  // Each range has its own first code and length. Symbol 255, for example, is 0x190 + 111 = 0x1FF
  // in nine bits.
  if (symbol < 144) {
    w.PutCode(static_cast<std::uint32_t>(0x30 + symbol), 8);
  } else if (symbol < 256) {
    w.PutCode(static_cast<std::uint32_t>(0x190 + symbol - 144), 9);
  } else if (symbol < 280) {
    w.PutCode(static_cast<std::uint32_t>(symbol - 256), 7);
  } else {
    w.PutCode(static_cast<std::uint32_t>(0xC0 + symbol - 280), 8);
  }
}

// Entry i belongs to symbol 257 + i: the shortest length it stands for, with the extra bits below
// adding the rest. Length 258 has an entry of its own without extra bits.
constexpr std::array<int, 29> kLengthBase = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                             15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                             67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<int, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                              2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
// The same scheme for distances; the last entry reaches 24577 + 8191 = 32768, the full window.
constexpr std::array<int, 30> kDistanceBase = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<int, 30> kDistanceExtra = {0, 0, 0,  0,  1,  1,  2,  2,  3,  3,
                                                4, 4, 5,  5,  6,  6,  7,  7,  8,  8,
                                                9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// Both searches walk down to the largest base that fits, so length must be 3 to 258 and distance 1
// to 32768; anything smaller would run below index 0. Length 20 at distance 1921 gives symbol 269
// with extra 1 in 2 bits, then distance code 21 with extra 384 in 9 bits.
void PutMatch(BitWriter& w, int length, int distance) {
  int l = static_cast<int>(kLengthBase.size()) - 1;
  while (kLengthBase[static_cast<std::size_t>(l)] > length) --l;
  PutSymbol(w, 257 + l);
  w.Put(static_cast<std::uint32_t>(length - kLengthBase[static_cast<std::size_t>(l)]),
        kLengthExtra[static_cast<std::size_t>(l)]);
  int d = static_cast<int>(kDistanceBase.size()) - 1;
  while (kDistanceBase[static_cast<std::size_t>(d)] > distance) --d;
  // The distance code is a Huffman code and goes highest bit first, while its extra bits are a
  // plain number and go lowest bit first.
  w.PutCode(static_cast<std::uint32_t>(d), 5);
  w.Put(static_cast<std::uint32_t>(distance - kDistanceBase[static_cast<std::size_t>(d)]),
        kDistanceExtra[static_cast<std::size_t>(d)]);
}

constexpr int kWindow = 32768;
constexpr int kMinMatch = 3;
constexpr int kMaxMatch = 258;
constexpr int kHashBits = 15;
// A higher value may find longer matches but takes more time and changes the bytes produced.
constexpr int kChainDepth = 32;  // candidates tried per position

// Reads three bytes, so the caller must have that many left. The top 15 bits of the wrapped
// product give 0 to 32767; different triples can share a value, which is why the search compares
// the bytes.
int Hash3(const std::uint8_t* p) {
  const std::uint32_t v =
      static_cast<std::uint32_t>(p[0]) << 16 | static_cast<std::uint32_t>(p[1]) << 8 | p[2];
  return static_cast<int>((v * 2654435761u) >> (32 - kHashBits));
}

// One final block with the fixed codes: a zlib stream of data.
void Deflate(const std::vector<std::uint8_t>& data, std::vector<std::uint8_t>& out) {
  // The two bytes read as one number, 0x7801 = 30721 = 31 * 991, must be a multiple of 31 for zlib
  // to accept the header.
  out.push_back(0x78);  // deflate, 32 KiB window
  out.push_back(0x01);
  BitWriter w(out);
  w.Put(1, 1);  // the final block
  w.Put(1, 2);  // fixed Huffman codes
  const int n = static_cast<int>(data.size());
  // head holds the newest position for each hash, and prev links a position to the one before it
  // with the same hash. prev is a ring over the window, and -1 ends a chain.
  std::vector<int> head(std::size_t{1} << kHashBits, -1);
  std::vector<int> prev(kWindow, -1);
  const auto insert = [&](int pos) {
    // The last two positions have no full triple, and hashing them would read past the end.
    if (pos + kMinMatch > n) return;
    const int h = Hash3(&data[static_cast<std::size_t>(pos)]);
    prev[static_cast<std::size_t>(pos % kWindow)] = head[static_cast<std::size_t>(h)];
    head[static_cast<std::size_t>(h)] = pos;
  };
  int pos = 0;
  while (pos < n) {
    int best_length = 0;
    int best_distance = 0;
    if (pos + kMinMatch <= n) {
      int candidate = head[static_cast<std::size_t>(Hash3(&data[static_cast<std::size_t>(pos)]))];
      const int limit = std::min(kMaxMatch, n - pos);
      for (int depth = 0; depth < kChainDepth && candidate >= 0 && pos - candidate <= kWindow - 1;
           ++depth) {
        int length = 0;
        // The candidate may run on into the bytes at pos itself. A long run of zeros thus becomes
        // one literal followed by matches at distance 1.
        while (length < limit && data[static_cast<std::size_t>(candidate + length)] ==
                                     data[static_cast<std::size_t>(pos + length)]) {
          ++length;
        }
        // The chain runs from newest to oldest, so on equal lengths the nearer candidate stays and
        // its distance needs no more bits.
        if (length > best_length) {
          best_length = length;
          best_distance = pos - candidate;
          if (length == limit) break;
        }
        const int older = prev[static_cast<std::size_t>(candidate % kWindow)];
        if (older >= candidate) break;  // the slot was reused by a newer position
        candidate = older;
      }
    }
    if (best_length >= kMinMatch) {
      PutMatch(w, best_length, best_distance);
      // Positions inside the match are entered too, so that later matches can start in the middle
      // of it.
      for (int i = 0; i < best_length; ++i) insert(pos + i);
      pos += best_length;
    } else {
      PutSymbol(w, data[static_cast<std::size_t>(pos)]);
      insert(pos);
      ++pos;
    }
  }
  // The end-of-block symbol; a decoder reads on until it meets this.
  PutSymbol(w, 256);
  w.Flush();
  // Adler-32 over the uncompressed bytes, as zlib requires. For the bytes 1, 2 a goes 2, 4 and b
  // goes 2, 6, giving 0x00060004.
  std::uint32_t a = 1;
  std::uint32_t b = 0;
  for (const std::uint8_t byte : data) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  const std::uint32_t adler = b << 16 | a;
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(static_cast<std::uint8_t>(adler >> shift));
}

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

// RGB, 8 bits a channel, no time stamp: the same pixels give the same bytes.
std::vector<std::uint8_t> EncodePng(const std::vector<std::uint32_t>& rgb, int width, int height) {
  if (width <= 0 || height <= 0 ||
      rgb.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {
    return {};
  }
  std::vector<std::uint8_t> raw;
  raw.reserve(rgb.size() * 3 + static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    // This byte makes a row 3 * width + 1 bytes long, so at width 640 a repeated row matches at
    // distance 1921.
    raw.push_back(0);  // no filter
    for (int x = 0; x < width; ++x) {
      const std::uint32_t p = rgb[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                                  static_cast<std::size_t>(x)];
      raw.push_back(static_cast<std::uint8_t>((p >> 16) & 0xFF));
      raw.push_back(static_cast<std::uint8_t>((p >> 8) & 0xFF));
      raw.push_back(static_cast<std::uint8_t>(p & 0xFF));
    }
  }
  std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> header;
  PutBigEndian(header, static_cast<std::uint32_t>(width));
  PutBigEndian(header, static_cast<std::uint32_t>(height));
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, no filter, no interlace
  PutChunk(png, "IHDR", header);
  std::vector<std::uint8_t> compressed;
  Deflate(raw, compressed);
  PutChunk(png, "IDAT", compressed);
  PutChunk(png, "IEND", {});
  return png;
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

}  // namespace platform
