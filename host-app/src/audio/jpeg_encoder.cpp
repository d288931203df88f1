/*
 * Compresses raw RGB or RGBX pixels to JPEG through libjpeg-turbo, with 4:2:0 chroma subsampling.
 * Each thread makes one compressor on its first call and keeps it for its life. The library's
 * output buffer is freed by a deleter after its bytes are copied into the returned vector.
 */
#include "corvella/host/audio/jpeg_encoder.h"

#include <cassert>
#include <memory>
#include <turbojpeg.h>

namespace corvella::host {

namespace {

struct CompressorDeleter {
  void operator()(void* handle) const { tjDestroy(handle); }
};
using Compressor = std::unique_ptr<void, CompressorDeleter>;

struct JpegBufferDeleter {
  void operator()(unsigned char* buffer) const { tjFree(buffer); }
};

// This thread's compressor; none when libjpeg-turbo could not make one.
void* thread_compressor() {
  // A thread whose compressor could not be made keeps the null one, so every later call on that
  // thread returns none.
  thread_local Compressor compressor(tjInitCompress());
  return compressor.get();
}

} // namespace

std::optional<std::vector<std::uint8_t>> encode_jpeg(std::span<const std::uint8_t> pixels,
                                                     int width, int height, PixelLayout layout,
                                                     int quality) {
  assert(pixels.size() == static_cast<std::size_t>(width) * static_cast<std::size_t>(height) *
                              bytes_per_pixel(layout));
  void* compressor = thread_compressor();
  if (compressor == nullptr) {
    return std::nullopt;
  }
  const int format = layout == PixelLayout::Rgb ? TJPF_RGB : TJPF_RGBX;
  unsigned char* raw = nullptr;
  unsigned long size = 0;
  // A pitch of 0 tells libjpeg-turbo that rows are tightly packed at width times pixel size.
  const int failed = tjCompress2(compressor, pixels.data(), width, 0, height, format, &raw, &size,
                                 TJSAMP_420, quality, 0);
  // Ownership is taken before the failure check, so a buffer left by a failed call is still freed.
  const std::unique_ptr<unsigned char, JpegBufferDeleter> owned(raw);
  if (failed != 0 || raw == nullptr) {
    return std::nullopt;
  }
  return std::vector<std::uint8_t>(raw, raw + size);
}

} // namespace corvella::host
