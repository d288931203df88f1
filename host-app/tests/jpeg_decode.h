// Decodes a JPEG image for tests that look at the pictures the host sends.
#pragma once

#include <array>
#include <cstddef>
#include <cstdlib>
#include <cstdint>
#include <turbojpeg.h>
#include <vector>

namespace corvella::host::testing {

// The RGB pixels and size of a JPEG image; no pixels when it does not decode.
struct DecodedJpeg {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;
};

inline DecodedJpeg decode_jpeg(const std::vector<std::uint8_t>& jpeg) {
  DecodedJpeg out;
  tjhandle handle = tjInitDecompress();
  int subsampling = 0;
  int colourspace = 0;
  if (tjDecompressHeader3(handle, jpeg.data(), jpeg.size(), &out.width, &out.height, &subsampling,
                          &colourspace) == 0) {
    out.rgb.resize(static_cast<std::size_t>(out.width) * out.height * 3);
    if (tjDecompress2(handle, jpeg.data(), jpeg.size(), out.rgb.data(), out.width, 0, out.height,
                      TJPF_RGB, 0) != 0) {
      out.rgb.clear();
    }
  }
  tjDestroy(handle);
  return out;
}

// Within the error of a JPEG image.
inline bool near_colour(const std::array<int, 3>& pixel, const std::array<int, 3>& expected) {
  for (std::size_t i = 0; i < 3; ++i) {
    if (std::abs(pixel[i] - expected[i]) > 8) {
      return false;
    }
  }
  return true;
}

} // namespace corvella::host::testing
