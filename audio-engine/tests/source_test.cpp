/*
 * Checks how KaraokeSource::from_path turns a path into a song: the extension decides whether the
 * file is accepted, the stem becomes the name, and a .cdg file with the same stem in the same
 * folder, matched ignoring case, is read as the lyrics graphics. Loads that could block or read
 * without end (FIFOs, sockets, links to /dev/zero, files over 1 GiB) run in a child under
 * run_bounded, and the permission test runs under run_unprivileged. CdgDecoder::from_file is
 * checked against the same FIFO.
 */
#include "corvella/audio/source.h"

#include "corvella/audio/cdg.h"
#include "corvella/support/testing/bounded_child.h"
#include "corvella/support/testing/unprivileged.h"
#include "temp_dir.h"

#include <algorithm>
#include <array>
#include <gtest/gtest.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace corvella::audio {
namespace {

using testing::bytes_of;
using testing::OpenTempDir;
using testing::TempDir;

// The error message gives the extension in lower case, including non-ASCII letters such as Ä
// becoming ä. It is empty when there is no extension (a bare name, a hidden name, a trailing dot)
// or when the extension is not valid UTF-8.
TEST(KaraokeSourceTest, UnsupportedExtensionsNameTheLowerCasedExtension) {
  TempDir dir;
  struct Case {
    std::string file;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"notes.txt", "Playback error: Unsupported file format: txt"},
      {"NOTES.TXT", "Playback error: Unsupported file format: txt"},
      {"Song", "Playback error: Unsupported file format: "},
      {".mp3", "Playback error: Unsupported file format: "}, // a hidden name, no extension
      {"trailing.", "Playback error: Unsupported file format: "},
      {"Lied.ÄBC", "Playback error: Unsupported file format: äbc"},
      {"bad.mp\xff", "Playback error: Unsupported file format: "}, // not valid text
  };
  for (const auto& c : cases) {
    dir.write(c.file, "x");
    const auto result = KaraokeSource::from_path(dir.path() / c.file);
    ASSERT_FALSE(result) << c.file;
    EXPECT_EQ(result.error().message(), c.message) << c.file;
  }
}

TEST(KaraokeSourceTest, LooseFilesLoadWithStemAndSibling) {
  struct Case {
    std::string label;
    std::vector<std::pair<std::string, std::string>> files; // relative name, contents
    std::string load;
    std::string name;
    std::optional<std::string> cdg;
  };
  // A sibling is matched ignoring case and only in the loaded file's own folder, and only if its
  // stem is exactly the same. Video files (mp4, mkv, avi) load but never take a .cdg, even when
  // one is present. An invalid byte in the stem becomes the replacement character in the name.
  const std::vector<Case> cases = {
      {"upper-case extension", {{"Song.MP3", "audio"}}, "Song.MP3", "Song", std::nullopt},
      {"sibling present",
       {{"Song.mp3", "audio"}, {"Song.cdg", "lyrics"}},
       "Song.mp3",
       "Song",
       "lyrics"},
      {"sibling of MP3 is lower-case",
       {{"Song.MP3", "audio"}, {"Song.cdg", "lyrics"}},
       "Song.MP3",
       "Song",
       "lyrics"},
      {"sibling in other case",
       {{"Song.mp3", "audio"}, {"SONG.CDG", "lyrics"}},
       "Song.mp3",
       "Song",
       "lyrics"},
      {"sibling in other folder only",
       {{"a/Song.mp3", "audio"}, {"b/Song.cdg", "lyrics"}},
       "a/Song.mp3",
       "Song",
       std::nullopt},
      {"other stem is no sibling",
       {{"Song.mp3", "audio"}, {"Song2.cdg", "lyrics"}},
       "Song.mp3",
       "Song",
       std::nullopt},
      {"hidden-dot name",
       {{".hidden.mp3", "audio"}, {".hidden.cdg", "lyrics"}},
       ".hidden.mp3",
       ".hidden",
       "lyrics"},
      {"dots in the stem", {{"A.B.mp3", "audio"}}, "A.B.mp3", "A.B", std::nullopt},
      {"video", {{"clip.mp4", "video"}, {"clip.cdg", "lyrics"}}, "clip.mp4", "clip", std::nullopt},
      {"mkv", {{"clip.MKV", "video"}}, "clip.MKV", "clip", std::nullopt},
      {"avi", {{"clip.avi", "video"}}, "clip.avi", "clip", std::nullopt},
      {"invalid UTF-8 stem",
       {{"S\xffng.mp3", "audio"}},
       "S\xffng.mp3",
       "S\xEF\xBF\xBDng",
       std::nullopt},
  };
  for (const auto& c : cases) {
    // A fresh folder for each case keeps one case's files from becoming another case's sibling.
    TempDir dir;
    for (const auto& [file, contents] : c.files) {
      dir.write(file, contents);
    }
    const auto source = KaraokeSource::from_path(dir.path() / c.load);
    ASSERT_TRUE(source) << c.label << ": " << source.error().message();
    EXPECT_EQ(source->name, c.name) << c.label;
    // The loaded file is listed first in every case, so front() holds its contents.
    EXPECT_EQ(source->audio, bytes_of(c.files.front().second)) << c.label;
    if (c.cdg) {
      ASSERT_TRUE(source->cdg.has_value()) << c.label;
      EXPECT_EQ(*source->cdg, bytes_of(*c.cdg)) << c.label;
    } else {
      EXPECT_FALSE(source->cdg.has_value()) << c.label;
    }
  }
}

// The path has no folder part, so the sibling must be looked up in the working folder. Stem and
// extension differ in case from the song.
TEST(KaraokeSourceTest, RelativePathInTheWorkingFolderFindsItsSibling) {
  TempDir dir;
  dir.write("Song.mp3", "audio");
  dir.write("song.Cdg", "lyrics");
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  const auto source = KaraokeSource::from_path("Song.mp3");
  // The previous working folder is restored before the assertions, because a failing ASSERT
  // returns early and would otherwise leave the process in the temp folder.
  std::filesystem::current_path(previous);
  ASSERT_TRUE(source);
  EXPECT_EQ(source->cdg, bytes_of("lyrics"));
}

// Names that hold non-ASCII letters still match ignoring case, here rger against RGER.
TEST(KaraokeSourceTest, UnicodeNamesMatchIgnoringCase) {
  TempDir dir;
  dir.write("Ärger.mp3", "audio");
  dir.write("ÄRGER.CDG", "lyrics");
  const auto source = KaraokeSource::from_path(dir.path() / "Ärger.mp3");
  ASSERT_TRUE(source);
  EXPECT_EQ(source->cdg, bytes_of("lyrics"));
}

// The cursor starts at position 0, and read returns only the 3 bytes there are, not the buffer's
// 8. Its bytes lie at a different address from source->audio, so the cursor holds its own copy.
TEST(KaraokeSourceTest, Mp3CursorReadsACopyFromTheStart) {
  TempDir dir;
  const auto path = dir.write("Song.mp3", "abc");
  const auto source = KaraokeSource::from_path(path);
  ASSERT_TRUE(source);
  auto cursor = source->mp3_cursor();
  std::array<std::uint8_t, 8> buf{};
  EXPECT_EQ(cursor.position(), 0u);
  ASSERT_EQ(cursor.read(buf), 3u);
  EXPECT_EQ(buf[0], 'a');
  EXPECT_NE(cursor.bytes().data(), source->audio.data());
}

TEST(KaraokeSourceErrorTest, MissingFileIsAnIoError) {
  TempDir dir;
  const auto result = KaraokeSource::from_path(dir.path() / "absent.mp3");
  ASSERT_FALSE(result);
  // The message carries the system's error text for a missing file.
  EXPECT_EQ(result.error().message(), "I/O error: No such file or directory");
}

TEST(KaraokeSourceErrorTest, ADirectoryNamedLikeTheSiblingFailsTheLoad) {
  // The exact name exists, so it is the partner; reading it fails the whole song.
  TempDir dir;
  dir.write("Song.mp3", "audio");
  // A directory with the exact sibling name.
  std::filesystem::create_directory(dir.path() / "Song.cdg");
  const auto result = KaraokeSource::from_path(dir.path() / "Song.mp3");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message(), "I/O error: Is a directory");
}

// A directory that matches the sibling name only when case is ignored is skipped, and the song
// loads without graphics.
TEST(KaraokeSourceErrorTest, ADirectoryInOtherCaseIsNoPartner) {
  TempDir dir;
  dir.write("Song.mp3", "audio");
  std::filesystem::create_directory(dir.path() / "SONG.CDG");
  const auto result = KaraokeSource::from_path(dir.path() / "Song.mp3");
  ASSERT_TRUE(result);
  EXPECT_FALSE(result->cdg.has_value());
}

TEST(KaraokeSourceErrorTest, UnreadableSiblingFailsTheLoad) {
  OpenTempDir dir;
  dir.write("Song.mp3", "audio");
  const auto cdg = dir.write("Song.cdg", "lyrics");
  // Mode 0 removes all permissions, but a privileged process could still read the file. That is
  // why the load runs in an unprivileged child, and an empty outcome means privileges could not be
  // dropped.
  ASSERT_EQ(::chmod(cdg.c_str(), 0), 0);
  const auto outcome = support::testing::run_unprivileged([&]() -> std::vector<std::string> {
    const auto result = KaraokeSource::from_path(dir.path() / "Song.mp3");
    return {result ? "loaded" : result.error().message()};
  });
  if (!outcome) {
    GTEST_SKIP() << "cannot drop privileges here";
  }
  EXPECT_EQ(*outcome, std::vector<std::string>{"I/O error: Permission denied"});
}

// A link whose target does not exist counts as no sibling rather than as a read error, unlike the
// directory with the exact name.
TEST(KaraokeSourceErrorTest, DanglingSiblingLinkMeansNoGraphics) {
  TempDir dir;
  dir.write("Song.mp3", "audio");
  std::filesystem::create_symlink(dir.path() / "nowhere.cdg", dir.path() / "Song.cdg");
  const auto result = KaraokeSource::from_path(dir.path() / "Song.mp3");
  ASSERT_TRUE(result);
  EXPECT_FALSE(result->cdg.has_value());
}

// A temp folder of song files that are not what their names say, each beside a good song.
struct HostileFolder {
  // dir is declared first so it is built before the path members below, which are initialised from
  // dir.path().
  TempDir dir;
  std::filesystem::path zero = dir.path() / "zero.mp3";     // a link to /dev/zero
  std::filesystem::path fifo = dir.path() / "fifo.mp3";     // a FIFO nobody writes to
  std::filesystem::path fifo_zip = dir.path() / "x.zip";    // a FIFO named as an archive
  std::filesystem::path big = dir.path() / "big.mp3";       // sparse, one byte over 1 GiB
  std::filesystem::path big_zip = dir.path() / "big.zip";   // sparse, one byte over 1 GiB
  std::filesystem::path socket = dir.path() / "sock.mp3";   // a listening Unix socket
  std::filesystem::path fifo_cdg = dir.path() / "Lied.cdg"; // a FIFO as the partner of Lied.mp3
  std::filesystem::path zero_cdg = dir.path() / "Song.cdg"; // /dev/zero as the partner
  std::filesystem::path good = dir.path() / "Good.mp3";

  HostileFolder() {
    std::filesystem::create_symlink("/dev/zero", zero);
    EXPECT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    EXPECT_EQ(::mkfifo(fifo_zip.c_str(), 0644), 0);
    dir.write("big.mp3", "");
    // (1 << 30) + 1 = 1,073,741,825 bytes, one byte over the limit, and no data is written.
    std::filesystem::resize_file(big, (std::uintmax_t{1} << 30) + 1);
    dir.write("big.zip", "");
    std::filesystem::resize_file(big_zip, (std::uintmax_t{1} << 30) + 1);
    // A socket file exists only while a socket is bound to the path, so one is created, bound and
    // left listening.
    bind_socket();
    dir.write("Lied.mp3", "audio");
    EXPECT_EQ(::mkfifo(fifo_cdg.c_str(), 0644), 0);
    dir.write("Song.mp3", "audio");
    // A link to /dev/zero as the partner of Song.mp3.
    std::filesystem::create_symlink("/dev/zero", zero_cdg);
    dir.write("Good.mp3", "good audio");
    dir.write("Good.cdg", "lyrics");
  }
  ~HostileFolder() {
    if (socket_fd >= 0) {
      ::close(socket_fd);
    }
  }

  // Stays -1 if socket() fails or bind_socket is not reached, and the destructor closes it only
  // when it is 0 or more.
  int socket_fd = -1;

private:
  // A failing ASSERT in this void helper returns from the helper only, so the constructor goes on
  // building the other entries.
  void bind_socket() {
    socket_fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path must hold the path and a terminating NUL, which the zero-initialised address
    // supplies; hence the strict less-than.
    ASSERT_LT(socket.native().size(), sizeof(address.sun_path));
    std::copy(socket.native().begin(), socket.native().end(), address.sun_path);
    ASSERT_EQ(::bind(socket_fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(::listen(socket_fd, 1), 0);
  }
};

// The last two cases load a plain mp3, but the error names its partner. This shows the partner is
// checked the same way as the song itself.
TEST(KaraokeSourceErrorTest, FilesThatAreNotRegularOrTooLargeAreRefusedAtOnce) {
  // Each load in a child with a deadline and a memory ceiling: a reader that waits on the FIFO
  // or reads /dev/zero to its end fails here instead of hanging the test.
  HostileFolder f;
  const std::string refused = "Playback error: Not a regular file: ";
  struct Case {
    std::filesystem::path load;
    std::string message;
  };
  const std::vector<Case> cases = {
      {f.zero, refused + f.zero.string()},
      {f.fifo, refused + f.fifo.string()},
      {f.fifo_zip, refused + f.fifo_zip.string()},
      {f.big, "Playback error: File larger than 1 GiB: " + f.big.string()},
      {f.big_zip, "Playback error: File larger than 1 GiB: " + f.big_zip.string()},
      {f.socket, refused + f.socket.string()},
      {f.dir.path() / "Lied.mp3", refused + f.fifo_cdg.string()},
      {f.dir.path() / "Song.mp3", refused + f.zero_cdg.string()},
  };
  for (const auto& c : cases) {
    const auto lines = support::testing::run_bounded([&]() -> std::vector<std::string> {
      const auto result = KaraokeSource::from_path(c.load);
      return {result ? "loaded" : result.error().message()};
    });
    // run_bounded gives an empty optional when the child ran past its deadline or memory ceiling,
    // so a hang shows up as a mismatch here.
    EXPECT_EQ(lines, std::optional(std::vector<std::string>{c.message}))
        << c.load << " (nothing: the load waited, or took memory without end)";
  }
  const auto decoder = support::testing::run_bounded([&]() -> std::vector<std::string> {
    const auto result = CdgDecoder::from_file(f.fifo_cdg);
    return {result ? "decoded" : result.error().message()};
  });
  EXPECT_EQ(decoder, std::optional(std::vector<std::string>{refused + f.fifo_cdg.string()}))
      << "(nothing: the CD+G read waited)";

  // Loaded in this process, outside any child: the good song and its lyrics load normally from the
  // same folder as the hostile entries.
  const auto good = KaraokeSource::from_path(f.good);
  ASSERT_TRUE(good) << good.error().message();
  EXPECT_EQ(good->audio, bytes_of("good audio"));
  EXPECT_EQ(good->cdg, bytes_of("lyrics"));
}

} // namespace
} // namespace corvella::audio
