// The program's whole state as a link: the bytes "Konfiguration speichern"
// would write, packed into the fragment of the page's address, so that a
// class opens on its tablets what the projector shows. The fragment never
// reaches a server; the page reads it back with the same checks as a file.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/config_codec.h"

namespace share {

// What follows '#' in a link: this tag, then the record as a zlib stream in
// base64url without padding. A new layout gets a new tag.
inline constexpr std::string_view kFragmentTag = "k1=";
// Longer fragments are refused unread: a record packs to well under 4 kB.
inline constexpr std::size_t kMaxFragmentLength = 8000;

// The record's bytes as a fragment (tag included, no '#').
std::string EncodeFragment(std::span<const std::uint8_t> record_bytes);

// The running program's state as a file of the variant would hold it,
// formula included, as a fragment.
std::string CurrentFragment(config::SaveVariant variant);

// address#fragment; the address loses a fragment it had.
std::string MakeLink(std::string_view page_address, std::string_view fragment);

// The page's address links made outside the page point at: KAVENT_PAGE_URL,
// or else the page the package installs, opened from disk (such a link
// works on this computer only: local_only says so).
struct PageAddress {
  std::string address;
  bool local_only = false;
};
PageAddress LinkPageAddress();

// base64url without padding (RFC 4648, section 5).
std::string Base64Url(std::span<const std::uint8_t> bytes);
// nullopt for a character outside the alphabet or an impossible length.
std::optional<std::vector<std::uint8_t>> FromBase64Url(std::string_view text);

}  // namespace share
