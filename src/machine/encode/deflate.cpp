// Deflate with the fixed Huffman codes and a greedy match search, in a zlib
// stream: the same input gives the same bytes in every build. The program's
// screens are large flat areas and repeated rows, its configuration records
// runs of zeros: matches at short distances make them small without adaptive
// codes.
#include "machine/encode/deflate.h"

#include <algorithm>
#include <array>
#include <utility>

namespace machine {

namespace {

// Gathers bits into bytes from the lowest bit up. Up to seven bits wait in bits_ between calls,
// and the start bytes given to the constructor stand ahead of the bit stream.
class BitWriter {
 public:
  explicit BitWriter(std::vector<std::uint8_t> start) : out_(std::move(start)) {}
  std::vector<std::uint8_t>& Out() { return out_; }

  // The low count bits of value, least significant first.
  void Put(std::uint32_t value, int count) {
    // value is not masked, so it must have no bits set at or above count; they would mix into
    // whatever is put next.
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
    // Put sends the low bit first, so the code is mirrored: 0000001 of length 7 becomes 1000000.
    for (int i = 0; i < length; ++i) reversed |= ((code >> i) & 1u) << (length - 1 - i);
    Put(reversed, length);
  }
  void Flush() {
    // The unused high bits of the last byte are zero, since bits_ holds nothing above filled_.
    if (filled_ > 0) out_.push_back(static_cast<std::uint8_t>(bits_ & 0xFF));
    bits_ = 0;
    filled_ = 0;
  }

 private:
  std::vector<std::uint8_t> out_;
  std::uint64_t bits_ = 0;
  int filled_ = 0;
};

// The fixed literal/length code.
void PutSymbol(BitWriter& w, int symbol) {
  // The ranges differ in code length: 65 becomes 0x71 in 8 bits, 200 becomes 0x1C8 in 9, and 256
  // becomes 0 in 7.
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

// Entry l belongs to symbol 257 + l; the extra bits add to the base, so 19 with two bits covers 19
// to 22.
constexpr std::array<int, 29> kLengthBase = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                             15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                             67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<int, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                              2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<int, 30> kDistanceBase = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<int, 30> kDistanceExtra = {0, 0, 0,  0,  1,  1,  2,  2,  3,  3,
                                                4, 4, 5,  5,  6,  6,  7,  7,  8,  8,
                                                9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// Searches down from the top for the largest base not above the value, so length must be at least
// 3 and distance at least 1. Length 20 at distance 100 gives symbol 269 with extra value 1 in 2
// bits, then distance code 13 with extra value 3 in 5 bits. Starting at the top also gives length
// 258 its own entry instead of 227 plus 31.
void PutMatch(BitWriter& w, int length, int distance) {
  int l = static_cast<int>(kLengthBase.size()) - 1;
  while (kLengthBase[static_cast<std::size_t>(l)] > length) --l;
  PutSymbol(w, 257 + l);
  w.Put(static_cast<std::uint32_t>(length - kLengthBase[static_cast<std::size_t>(l)]),
        kLengthExtra[static_cast<std::size_t>(l)]);
  int d = static_cast<int>(kDistanceBase.size()) - 1;
  while (kDistanceBase[static_cast<std::size_t>(d)] > distance) --d;
  w.PutCode(static_cast<std::uint32_t>(d), 5);
  w.Put(static_cast<std::uint32_t>(distance - kDistanceBase[static_cast<std::size_t>(d)]),
        kDistanceExtra[static_cast<std::size_t>(d)]);
}

constexpr int kWindow = 32768;
constexpr int kMinMatch = 3;
constexpr int kMaxMatch = 258;
constexpr int kHashBits = 15;
constexpr int kChainDepth = 32;  // candidates tried per position

// Reads three bytes, so the caller checks that they exist. The top 15 bits of the product index
// head; a collision costs only a failed comparison.
int Hash3(const std::uint8_t* p) {
  const std::uint32_t v =
      static_cast<std::uint32_t>(p[0]) << 16 | static_cast<std::uint32_t>(p[1]) << 8 | p[2];
  return static_cast<int>((v * 2654435761u) >> (32 - kHashBits));
}

}  // namespace

struct ZlibStream::State {
  explicit State(std::span<const std::uint8_t> bytes)
      : data(bytes),
        w({0x78, 0x01}),  // deflate, 32 KiB window, fastest
        head(std::size_t{1} << kHashBits, -1),
        prev(kWindow, -1) {
    w.Put(1, 1);  // the final block
    w.Put(1, 2);  // fixed Huffman codes
  }

  void Insert(int at) {
    if (at + kMinMatch > n) return;
    const int h = Hash3(&data[static_cast<std::size_t>(at)]);
    // head holds the newest position of a hash and prev links each to the one before. The slot
    // taken over belonged to at - kWindow, which is already out of reach. Positions must be
    // inserted in ascending order.
    prev[static_cast<std::size_t>(at % kWindow)] = head[static_cast<std::size_t>(h)];
    head[static_cast<std::size_t>(h)] = at;
  }

  // The data up to at least end; the matches look ahead into all of it, so
  // that the pieces give the bytes of one go.
  void CompressTo(int end) {
    const int from = pos;
    while (pos < end) {
      int best_length = 0;
      int best_distance = 0;
      if (pos + kMinMatch <= n) {
        // pos itself is not inserted yet, so a candidate lies before it and the distance is at
        // least 1.
        int candidate = head[static_cast<std::size_t>(Hash3(&data[static_cast<std::size_t>(pos)]))];
        // Bounded by the end of the data and not by end, so that a piece's border does not cut a
        // match short.
        const int limit = std::min(kMaxMatch, n - pos);
        for (int depth = 0; depth < kChainDepth && candidate >= 0 && pos - candidate <= kWindow - 1;
             ++depth) {
          int length = 0;
          // The match may run past pos into itself: a run of zeros becomes one literal, then
          // matches at distance 1.
          while (length < limit && data[static_cast<std::size_t>(candidate + length)] ==
                                       data[static_cast<std::size_t>(pos + length)]) {
            ++length;
          }
          // Only a longer match replaces the best, so among equals the nearest wins.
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
        // Positions inside the match are entered too, so that later matches can start there.
        for (int i = 0; i < best_length; ++i) Insert(pos + i);
        pos += best_length;
      } else {
        PutSymbol(w, data[static_cast<std::size_t>(pos)]);
        Insert(pos);
        ++pos;
      }
    }
    // Runs to pos, not end, because the last match may have passed end; the next call starts
    // there.
    for (int i = from; i < pos; ++i) {
      a = (a + data[static_cast<std::size_t>(i)]) % 65521;
      b = (b + a) % 65521;
    }
  }

  void Finish() {
    // The end-of-block symbol and the padding come first, as the checksum starts on a byte border,
    // high byte first. Empty data gives 00 00 00 01.
    PutSymbol(w, 256);
    w.Flush();
    const std::uint32_t adler = b << 16 | a;
    for (int shift = 24; shift >= 0; shift -= 8) {
      w.Out().push_back(static_cast<std::uint8_t>(adler >> shift));
    }
  }

  std::span<const std::uint8_t> data;
  // Initialised from data, so it must stay declared after it.
  int n = static_cast<int>(data.size());
  int pos = 0;
  BitWriter w;
  std::vector<int> head;
  std::vector<int> prev;
  std::uint32_t a = 1;  // Adler-32 so far
  std::uint32_t b = 0;
  bool done = false;
};

ZlibStream::ZlibStream(std::span<const std::uint8_t> data)
    : state_(std::make_unique<State>(data)) {}
ZlibStream::~ZlibStream() = default;

bool ZlibStream::Step(std::size_t bytes) {
  State& s = *state_;
  if (s.done) return true;
  const std::size_t left = static_cast<std::size_t>(s.n - s.pos);
  // Capped at what is left, so end never passes n. Empty data goes straight on to Finish.
  s.CompressTo(s.pos + static_cast<int>(std::min(bytes, left)));
  if (s.pos < s.n) return false;
  s.Finish();
  // Keeps a further Step from adding a second trailer.
  s.done = true;
  return true;
}

// Moves the bytes out, so they can be taken once.
std::vector<std::uint8_t> ZlibStream::Take() { return std::move(state_->w.Out()); }

std::vector<std::uint8_t> ZlibCompress(std::span<const std::uint8_t> data) {
  ZlibStream stream(data);
  stream.Step(data.size());
  return stream.Take();
}

}  // namespace machine
