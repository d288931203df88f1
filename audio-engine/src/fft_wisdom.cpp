/*
 * Loads and saves FFTW single-precision wisdom. Loading reads through ReadOnlyFile with a size cap
 * checked before and after the read. Saving writes to a mkstemp temporary beside the target and
 * renames it over the target. Every failure is logged at debug level and reported as false.
 */
#include "fft_wisdom.h"

#include "corvella/support/log.h"
#include "read_only_file.h"

#include <cstdio>
#include <cstdlib>
#include <fftw3.h>
#include <string>
#include <unistd.h>

namespace corvella::audio::detail {
namespace {

// Two plans' wisdom is a few kilobytes; anything much larger is not ours.
constexpr std::uint64_t kMaxWisdomBytes = 1 << 20;

void note(const std::string& what, const std::filesystem::path& file) {
  support::log_debug("FFT wisdom " + what + ": " + file.string());
}

} // namespace

bool load_fft_wisdom(const std::filesystem::path& file) {
  auto opened = ReadOnlyFile::open(file);
  if (!opened) {
    return false; // missing (the first run) or not a file
  }
  if (opened->size() > kMaxWisdomBytes) {
    note("file too large, ignored", file);
    return false;
  }
  auto bytes = opened->read_all();
  // Checked again after reading, since the file can grow between the size check and the read.
  if (!bytes || bytes->size() > kMaxWisdomBytes) {
    note("file unreadable, ignored", file);
    return false;
  }
  // Copied into a string because the importer takes NUL-terminated text.
  const std::string text(bytes->begin(), bytes->end());
  if (fftwf_import_wisdom_from_string(text.c_str()) == 0) {
    note("file not usable, ignored", file);
    return false;
  }
  return true;
}

bool save_fft_wisdom(const std::filesystem::path& file) {
  std::string temp = file.string() + ".XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    note("cannot be written", file);
    return false;
  }
  FILE* out = ::fdopen(fd, "w");
  // When fdopen fails, the descriptor is still open, so it is closed here and the temporary
  // removed.
  if (out == nullptr) {
    ::close(fd);
    ::unlink(temp.c_str());
    note("cannot be written", file);
    return false;
  }
  fftwf_export_wisdom_to_file(out);
  const bool written = std::ferror(out) == 0;
  const bool closed = std::fclose(out) == 0;
  // The temporary replaces the target only if writing and closing both succeeded; otherwise it is
  // removed.
  if (!written || !closed || std::rename(temp.c_str(), file.c_str()) != 0) {
    ::unlink(temp.c_str());
    note("cannot be written", file);
    return false;
  }
  return true;
}

} // namespace corvella::audio::detail
