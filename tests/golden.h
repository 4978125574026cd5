// Golden-image checks: a composed screen compared exactly with a PNG under
// tests/program/golden/. On a mismatch the actual screen and a difference
// picture (wrong pixels magenta over a dimmed golden) are written into the
// build directory. A missing golden is written and the check passes, except
// in CI (CI=true), where it fails; KAVENT_UPDATE_GOLDEN=1 rewrites goldens.
#pragma once

#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "machine/backend.h"
#include "machine/encode/png.h"

namespace golden {

struct Image {
  int width = 0;
  int height = 0;
  // Stored row by row from the top without padding, so pixel (x, y) is at y * width + x.
  std::vector<std::uint32_t> rgb;  // 0xRRGGBB
};

// Any PNG libpng reads, as 8-bit RGB (alpha dropped); nothing on failure.
inline std::optional<Image> ReadPng(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return std::nullopt;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  // The picture and the row buffer are declared before setjmp, because a longjmp that skipped
  // their destructors would be undefined behaviour.
  Image image;
  std::vector<png_byte> row;
  bool ok = png != nullptr && info != nullptr;
  // With no handlers given above, libpng ends a failed read by jumping back here, where setjmp
  // then returns non-zero. The half-filled image is dropped at the end because ok is false.
  if (ok && setjmp(png_jmpbuf(png)) != 0) {
    ok = false;
  } else if (ok) {
    png_init_io(png, file);
    png_read_info(png, info);
    // These four calls bring palette, grey, 16-bit and transparent pictures to the same three
    // bytes per pixel, which the loop below counts on. png_read_update_info must follow them, so
    // that png_get_rowbytes gives the length of the converted row.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_strip_alpha(png);
    png_set_gray_to_rgb(png);
    png_read_update_info(png, info);
    image.width = static_cast<int>(png_get_image_width(png, info));
    image.height = static_cast<int>(png_get_image_height(png, info));
    row.resize(png_get_rowbytes(png, info));
    image.rgb.resize(static_cast<std::size_t>(image.width) *
                     static_cast<std::size_t>(image.height));
    for (int y = 0; y < image.height; ++y) {
      png_read_row(png, row.data(), nullptr);
      for (int x = 0; x < image.width; ++x) {
        const png_byte* p = &row[static_cast<std::size_t>(x) * 3];
        // The bytes 12 34 56 (hex) become 0x123456; the top byte stays 0.
        image.rgb[static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) +
                  static_cast<std::size_t>(x)] = (static_cast<std::uint32_t>(p[0]) << 16) |
                                                 (static_cast<std::uint32_t>(p[1]) << 8) | p[2];
      }
    }
    png_read_end(png, nullptr);
  }
  // Success and failure both come through here, so libpng's structures and the file are released
  // either way.
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  if (!ok) return std::nullopt;
  return image;
}

// An unset variable matches nothing, and the text must be exactly the same: CI=1 does not count as
// CI=true.
inline bool EnvIs(const char* name, const char* value) {
  const char* v = std::getenv(name);
  return v != nullptr && std::strcmp(v, value) == 0;
}

// The check with its paths spelled out (ExpectMatchesGolden below fills them).
inline void ExpectMatchesGoldenFile(const std::vector<std::uint32_t>& rgb, int width, int height,
                                    const std::string& golden_path, const std::string& out_stem) {
  // The pixel loop below relies on this size. ASSERT leaves only this function, so the calling
  // test runs on after a failure.
  ASSERT_EQ(rgb.size(), static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
      << "the picture's size does not match " << width << " x " << height;
  const bool update = EnvIs("KAVENT_UPDATE_GOLDEN", "1");
  const bool exists = std::filesystem::exists(golden_path);
  if (update || !exists) {
    // The update switch wins over CI: with both set, a missing golden is written.
    if (!exists && !update && EnvIs("CI", "true")) {
      ADD_FAILURE()
          << "golden " << golden_path
          << " is missing; generate it with KAVENT_UPDATE_GOLDEN=1, look at it, commit it";
      return;
    }
    std::filesystem::create_directories(std::filesystem::path(golden_path).parent_path());
    ASSERT_TRUE(machine::WritePng(golden_path, rgb, width, height))
        << "cannot write " << golden_path;
    std::printf("[ golden   ] wrote %s: look at it before committing\n", golden_path.c_str());
    return;
  }
  const std::optional<Image> expected = ReadPng(golden_path);
  ASSERT_TRUE(expected.has_value()) << "cannot read " << golden_path;
  const std::string actual_path = out_stem + "_actual.png";
  // Checked before the pixels, since 3 x 2 and 2 x 3 have equally many; after it one index serves
  // both pictures.
  if (expected->width != width || expected->height != height) {
    machine::WritePng(actual_path, rgb, width, height);
    ADD_FAILURE() << "size " << width << " x " << height << ", golden " << golden_path << " is "
                  << expected->width << " x " << expected->height << "; actual in " << actual_path;
    return;
  }
  std::vector<std::uint32_t> diff(rgb.size());
  std::size_t wrong = 0;
  for (std::size_t i = 0; i < rgb.size(); ++i) {
    if (rgb[i] != expected->rgb[i]) {
      ++wrong;
      diff[i] = 0xFF00FF;
    } else {
      // A quarter of each channel's brightness. The mask removes the bits shifted in from the
      // neighbouring channel: 0xFF8040 becomes 0x3FE010, then 0x3F2010.
      diff[i] = (expected->rgb[i] >> 2) & 0x3F3F3F;
    }
  }
  if (wrong == 0) return;
  const std::string diff_path = out_stem + "_diff.png";
  machine::WritePng(actual_path, rgb, width, height);
  machine::WritePng(diff_path, diff, width, height);
  ADD_FAILURE() << wrong << " pixels differ from " << golden_path << "; see " << actual_path
                << " and " << diff_path;
}

}  // namespace golden

// Compares with tests/program/golden/<name>.png.
inline void ExpectMatchesGolden(const std::vector<std::uint32_t>& rgb, int width, int height,
                                const std::string& name) {
  // A name such as "menu/open" keeps its folder under golden/, but its mismatch pictures become
  // menu_open_actual.png and menu_open_diff.png directly in the build directory, as no folder is
  // created for them.
  std::string flat = name;
  for (char& c : flat) {
    if (c == '/') c = '_';
  }
  golden::ExpectMatchesGoldenFile(
      rgb, width, height, std::string(KAVENT_SOURCE_DIR) + "/tests/program/golden/" + name + ".png",
      std::string(KAVENT_BINARY_DIR) + "/" + flat);
}
