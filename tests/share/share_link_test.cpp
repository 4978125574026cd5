// The shared link: base64url both ways, the record packed so that zlib
// unpacks it unchanged, the address it points at, and the nine lessons' links
// short enough for a QR code read off a projector.
#include "share/share_link.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "share/qr_code.h"

namespace {

// Uses zlib's own decoder as an independent check of the packed form. A failure, including output
// larger than the buffer, gives an empty vector, which cannot equal the record.
std::vector<std::uint8_t> Unpack(const std::vector<std::uint8_t>& packed) {
  std::vector<std::uint8_t> out(65536);
  // Goes in as the capacity of the buffer and comes back as the number of bytes written.
  uLongf size = out.size();
  if (uncompress(out.data(), &size, packed.data(), packed.size()) != Z_OK) return {};
  out.resize(size);
  return out;
}

TEST(Base64Url, RoundTripsEveryLengthWithoutPadding) {
  std::vector<std::uint8_t> bytes;
  for (int n = 0; n < 12; ++n) {
    const std::string text = share::Base64Url(bytes);
    // This is 4n / 3 rounded up, the length without padding: 1 byte gives 2 characters, 2 give 3
    // and 3 give 4.
    EXPECT_EQ(text.size(), (bytes.size() * 4 + 2) / 3) << n;
    EXPECT_EQ(text.find_first_of("+/="), std::string::npos) << text;
    EXPECT_EQ(share::FromBase64Url(text), bytes) << text;
    // Appended after the checks, so the first round tests the empty input. From n = 7 on the value
    // is negative and the cast wraps it: 247 - 259 = -12 becomes 244.
    bytes.push_back(static_cast<std::uint8_t>(0xF7 - 37 * n));
  }
  // The 16 bits split into 62, 63 and, filled up with two zero bits, 60. The first two are the
  // characters in which the URL alphabet differs from plain base64.
  EXPECT_EQ(share::Base64Url(std::vector<std::uint8_t>{0xFB, 0xFF}), "-_8");
}

// One character left over after groups of four carries only 6 bits, too few for a byte, so lengths
// 1 and 5 are refused. The other texts are four bytes long and fail only for a character outside
// the alphabet.
TEST(Base64Url, RefusesWhatNoEncoderMakes) {
  for (const char* text : {"A", "AAAAA", "ab+c", "ab/c", "abc=", "ab c", "äbc"}) {
    EXPECT_FALSE(share::FromBase64Url(text).has_value()) << text;
  }
}

TEST(ShareLink, PacksTheRecordSoThatZlibUnpacksItUnchanged) {
  std::vector<std::uint8_t> record(config::kConfigFileSize, 0);
  // Mostly zeros with a changing byte at every seventh place, cut to 8 bits: i = 21 gives 273,
  // stored as 17.
  for (std::size_t i = 0; i < record.size(); i += 7) record[i] = static_cast<std::uint8_t>(i * 13);
  const std::string fragment = share::EncodeFragment(record);
  // An ASSERT, because the next line cuts the tag off by its length and would be meaningless
  // without it.
  ASSERT_TRUE(fragment.starts_with(share::kFragmentTag));
  const auto packed = share::FromBase64Url(fragment.substr(share::kFragmentTag.size()));
  ASSERT_TRUE(packed.has_value());
  EXPECT_EQ(Unpack(*packed), record);
}

// The query stays and only what follows the # is exchanged; the fragment is passed without its #.
TEST(ShareLink, KeepsTheAddressAndReplacesItsFragment) {
  EXPECT_EQ(share::MakeLink("https://s.example/k.html?seite=1", "k1=AB"),
            "https://s.example/k.html?seite=1#k1=AB");
  EXPECT_EQ(share::MakeLink("https://s.example/k.html#k1=old", "k1=AB"),
            "https://s.example/k.html#k1=AB");
}

// Both halves run in one process, so the variable must be read at each call; a remembered address
// would fail the second half.
TEST(ShareLink, PointsAtThePageTheTeacherSet) {
  ::setenv("KAVENT_PAGE_URL", "https://schule.example/kavent.html", 1);
  EXPECT_EQ(share::LinkPageAddress().address, "https://schule.example/kavent.html");
  EXPECT_FALSE(share::LinkPageAddress().local_only);
  ::unsetenv("KAVENT_PAGE_URL");
  EXPECT_TRUE(share::LinkPageAddress().address.starts_with("file:"));
  EXPECT_TRUE(share::LinkPageAddress().local_only);
}

// Every lesson's link, with a school server's address, fits well in a QR
// code that a tablet reads off a projector (the package's lessons, as built).
TEST(ShareLink, EveryLessonsLinkIsUnder1000Characters) {
  const std::filesystem::path dir = std::filesystem::path(KAVENT_BINARY_DIR) / "lessons";
  // Counted so that a directory without lesson files fails at the end instead of passing with
  // nothing checked.
  int lessons = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".cfg") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    // The empty braces are the end-of-stream iterator, so the whole file is read byte for byte.
    const std::vector<std::uint8_t> record{std::istreambuf_iterator<char>(in), {}};
    const std::string link = share::MakeLink("https://www.schule-am-see.example/physik/kavent.html",
                                             share::EncodeFragment(record));
    EXPECT_LT(link.size(), 1000u) << entry.path().filename();
    // The length limit alone does not prove that a code can be made, so each link is also encoded.
    EXPECT_FALSE(share::QrCodePng(link).empty()) << entry.path().filename();
    ++lessons;
  }
  EXPECT_GE(lessons, 9);
}

}  // namespace
