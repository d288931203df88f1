/*
 * Checks the adapter's command-line parsing: folders and options mixed in any order, repeated
 * delays, and the exact error text for each refused line.
 */
#include "adapter_options.h"

#include <gtest/gtest.h>
#include <vector>

namespace corvella::host::testing {
namespace {

using namespace std::chrono_literals;

// Wraps the vector so that each case can be written as a brace list.
std::expected<AdapterOptions, std::string> read(std::vector<std::string_view> args) {
  return read_adapter_options(args);
}

TEST(AdapterOptionsTest, FoldersAndOptionsInAnyOrder) {
  const auto plain = read({"page"});
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->page_folder, "page");
  EXPECT_EQ(plain->data_folder, std::nullopt);
  EXPECT_TRUE(plain->answer_delays.empty());
  EXPECT_FALSE(plain->no_audio_device);

  // Options are interleaved with folders; the first plain argument is the page folder and the
  // second is the data folder.
  const auto full =
      read({"--answer-delay", "audio_get_info=300", "page", "--no-audio-device", "data",
            "--answer-delay", "get_singers=5", "--answer-delay", "audio_get_info=40"});
  ASSERT_TRUE(full);
  EXPECT_EQ(full->page_folder, "page");
  EXPECT_EQ(full->data_folder, "data");
  EXPECT_EQ(full->answer_delays, (AnswerDelays{{"audio_get_info", 40ms}, {"get_singers", 5ms}}))
      << "the last delay given for a command holds";
  EXPECT_TRUE(full->no_audio_device);
}

TEST(AdapterOptionsTest, WrongCommandLinesAreRefused) {
  const std::string usage = "usage: corvella-test-adapter [--answer-delay COMMAND=MS]... "
                            "[--no-audio-device] PAGE_FOLDER [DATA_FOLDER]";
  // Each case pairs its arguments with the exact error. A missing or third folder, an unknown
  // option or a missing delay value gives the usage line; a malformed COMMAND=MS gives the delay
  // message.
  const std::pair<std::vector<std::string_view>, std::string> cases[] = {
      {{}, usage},
      {{"a", "b", "c"}, usage},
      {{"--quiet", "page"}, usage},
      {{"page", "--answer-delay"}, usage},
      {{"page", "--answer-delay", "audio_get_info"},
       "--answer-delay wants COMMAND=MS, not audio_get_info"},
      {{"page", "--answer-delay", "=5"}, "--answer-delay wants COMMAND=MS, not =5"},
      {{"page", "--answer-delay", "x=-1"}, "--answer-delay wants COMMAND=MS, not x=-1"},
      {{"page", "--answer-delay", "x=5ms"}, "--answer-delay wants COMMAND=MS, not x=5ms"},
  };
  for (const auto& [args, error] : cases) {
    // The last argument labels a failing case; an empty list gets no label.
    EXPECT_EQ(read(args).error(), error) << (args.empty() ? "" : args.back());
  }
}

} // namespace
} // namespace corvella::host::testing
