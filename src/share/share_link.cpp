/*
 * Turns the running program's state into a link. The captured configuration is encoded to bytes,
 * compressed, written as base64url behind the tag and joined to a page address. FromBase64Url
 * undoes only the text step: it neither looks for the tag nor decompresses.
 */
#include "share/share_link.h"

#include <cstdlib>

#include "formula/formula_text.h"
#include "machine/encode/deflate.h"
#include "screen/colours.h"
#include "screen/run_settings.h"
#include "simulation/chain_state.h"

namespace share {

namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// Where the package puts the page.
constexpr std::string_view kInstalledPage = "file:///usr/share/kavent/kavent.html";

int AlphabetIndex(char c) {
  const std::size_t at = kAlphabet.find(c);
  return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

}  // namespace

std::string Base64Url(std::span<const std::uint8_t> bytes) {
  std::string text;
  // The length rounded up: 1 byte takes 2 characters, 2 take 3 and 3 take 4.
  text.reserve((bytes.size() * 4 + 2) / 3);
  std::uint32_t bits = 0;
  int filled = 0;
  for (const std::uint8_t byte : bytes) {
    // Bits already written stay above the filled ones; the mask drops them, and they finally shift
    // out of the word.
    bits = (bits << 8) | byte;
    filled += 8;
    while (filled >= 6) {
      filled -= 6;
      text.push_back(kAlphabet[(bits >> filled) & 63u]);
    }
  }
  // The last 2 or 4 bits are padded with zeros on the right: the single byte 0xFF gives 63 and
  // then 48, the text "_w".
  if (filled > 0) text.push_back(kAlphabet[(bits << (6 - filled)) & 63u]);
  return text;
}

std::optional<std::vector<std::uint8_t>> FromBase64Url(std::string_view text) {
  // One character left over carries fewer than 8 bits: no encoder makes that.
  if (text.size() % 4 == 1) return std::nullopt;
  std::vector<std::uint8_t> bytes;
  bytes.reserve(text.size() * 3 / 4);
  std::uint32_t bits = 0;
  int filled = 0;
  for (const char c : text) {
    const int value = AlphabetIndex(c);
    if (value < 0) return std::nullopt;
    bits = (bits << 6) | static_cast<std::uint32_t>(value);
    filled += 6;
    // At most one byte is complete per character. Of the 12 bits in "_w" the first 8 give 0xFF and
    // the other 4 are dropped. Empty text gives an empty vector, not nullopt.
    if (filled >= 8) {
      filled -= 8;
      bytes.push_back(static_cast<std::uint8_t>((bits >> filled) & 0xFFu));
    }
  }
  return bytes;
}

std::string EncodeFragment(std::span<const std::uint8_t> record_bytes) {
  return std::string(kFragmentTag) + Base64Url(machine::ZlibCompress(record_bytes));
}

std::string CurrentFragment(config::SaveVariant variant) {
  // The backends ask for the running program's link: this is where its state is named.
  const config::ConfigSources sources{.chain = simulation::chain,
                                      .settings = screen::settings,
                                      .colours = screen::colours,
                                      .formula = formula::texts.FormulaText};
  const auto bytes = config::EncodeConfig(config::CaptureForSaving(variant, sources));
  return EncodeFragment(bytes);
}

std::string MakeLink(std::string_view page_address, std::string_view fragment) {
  // Without a '#' find returns npos, and substr then keeps the whole address.
  const std::string_view address = page_address.substr(0, page_address.find('#'));
  return std::string(address) + "#" + std::string(fragment);
}

PageAddress LinkPageAddress() {
  const char* set = std::getenv("KAVENT_PAGE_URL");
  // A variable set to nothing counts as not set.
  if (set != nullptr && *set != '\0') {
    const std::string_view address(set);
    return {std::string(address), address.starts_with("file:")};
  }
  return {std::string(kInstalledPage), true};
}

}  // namespace share
