/*
 * Tests make_plans, which builds the phase vocoder's forward and inverse FFTW plans. It loads FFTW
 * wisdom from a file when that covers them, and otherwise measures and saves wisdom there.
 * FreshPlans forgets all in-process wisdom before each call, so each run starts as a new process
 * would, and it destroys the plans afterwards. plans_work round-trips a ramp to show the plans
 * compute. Cases cover a first and a later run, no file, partial wisdom, bad files, places that
 * cannot be written, and a read-only folder seen from an unprivileged child.
 */
#include "fft_wisdom.h"

#include "corvella/support/testing/bounded_child.h"
#include "corvella/support/testing/unprivileged.h"
#include "phase_vocoder.h"
#include "temp_dir.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <sys/stat.h>

namespace corvella::audio::detail {
namespace {

namespace fs = std::filesystem;
using testing::OpenTempDir;
using testing::TempDir;

// Reads the whole file as text; a file that cannot be opened gives an empty string.
std::string contents(const fs::path& file) {
  std::ifstream in(file);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A forward and inverse transform of a ramp on a state's layout gives the ramp back 1,024 times.
bool plans_work(const PhaseVocoderPlans& plans) {
  // fftwf_malloc gives the alignment FFTW plans may assume. The spectrum takes the first 2 ×
  // kFrame floats and the input frame the last kFrame.
  float* block = static_cast<float*>(fftwf_malloc(3 * kFrame * sizeof(float)));
  float* spectrum = block;
  float* frame = block + 2 * kFrame;
  for (int i = 0; i < kFrame; ++i) {
    frame[i] = static_cast<float>(i % 37) * 0.01f;
  }
  fftwf_execute_dft_r2c(plans.forward, frame, reinterpret_cast<fftwf_complex*>(spectrum));
  // The inverse writes its real output in place over the start of the spectrum.
  fftwf_execute_dft_c2r(plans.inverse, reinterpret_cast<fftwf_complex*>(spectrum), spectrum);
  bool same = true;
  for (int i = 0; i < kFrame; ++i) {
    // FFTW's transforms are unnormalised, so the round trip scales every value by kFrame. Each
    // value is divided back before comparing within 1e-5.
    same = same && std::abs(spectrum[i] / kFrame - static_cast<float>(i % 37) * 0.01f) < 1e-5f;
  }
  fftwf_free(block);
  return same;
}

// make_plans as a fresh process would run it (nothing planned or loaded before); the plans are
// destroyed with the result.
struct FreshPlans : PlanOutcome {
  // The comma operator forgets wisdom before make_plans runs, inside the base-class initialiser,
  // so nothing planned earlier in this process can be reused.
  explicit FreshPlans(const fs::path& wisdom_file)
      : PlanOutcome((fftwf_forget_wisdom(), make_plans(wisdom_file))) {}
  // Destroys the plans this result holds; copying is deleted so they are destroyed once.
  ~FreshPlans() {
    fftwf_destroy_plan(plans.forward);
    fftwf_destroy_plan(plans.inverse);
  }
  FreshPlans(const FreshPlans&) = delete;
  FreshPlans& operator=(const FreshPlans&) = delete;
};

// Returns the prvalue directly; with copying deleted, this compiles only through C++17's
// guaranteed copy elision.
FreshPlans fresh_plans(const fs::path& wisdom_file) {
  return FreshPlans(wisdom_file);
}

class FftWisdomTest : public ::testing::Test {
protected:
  // Forgets wisdom after each test, so planning done in one test cannot turn into loaded wisdom in
  // the next.
  ~FftWisdomTest() override { fftwf_forget_wisdom(); }
  TempDir dir_;
  // Declared after dir_ so that dir_ is constructed first and its path is ready here.
  fs::path file_ = dir_.path() / "karaoke_fftw_wisdom.txt";
};

TEST_F(FftWisdomTest, TheFirstRunMeasuresAndSavesAndLaterRunsLoadWithoutMeasuring) {
  const FreshPlans first = fresh_plans(file_);
  EXPECT_FALSE(first.from_wisdom);
  EXPECT_TRUE(first.saved);
  EXPECT_TRUE(plans_work(first.plans));
  const std::string saved = contents(file_);
  // FFTW's exported wisdom text begins with "(fftw-3", so this shows the file holds real wisdom.
  EXPECT_TRUE(saved.starts_with("(fftw-3")) << saved;

  const FreshPlans later = fresh_plans(file_);
  EXPECT_TRUE(later.from_wisdom);
  EXPECT_FALSE(later.saved); // nothing new to write
  EXPECT_TRUE(plans_work(later.plans));
  // A load leaves the file untouched, and the folder still holds only that one file.
  EXPECT_EQ(contents(file_), saved);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path()), fs::directory_iterator()), 1)
      << "no temporary file is left behind";
}

TEST_F(FftWisdomTest, WithoutAFileNothingIsReadOrWritten) {
  const FreshPlans out = fresh_plans({});
  EXPECT_FALSE(out.from_wisdom);
  EXPECT_FALSE(out.saved);
  EXPECT_TRUE(plans_work(out.plans));
}

TEST_F(FftWisdomTest, WisdomForOtherTransformsOnlyIsMeasuredAndCompleted) {
  // The saved wisdom covers only a measured 256-point real transform. make_plans therefore finds a
  // readable file that lacks its own plans, measures, and rewrites it.
  fftwf_forget_wisdom();
  float* a = static_cast<float*>(fftwf_malloc(1024 * sizeof(float)));
  fftwf_destroy_plan(
      fftwf_plan_dft_r2c_1d(256, a, reinterpret_cast<fftwf_complex*>(a), FFTW_MEASURE));
  fftwf_free(a);
  ASSERT_TRUE(save_fft_wisdom(file_));
  const FreshPlans out = fresh_plans(file_);
  EXPECT_FALSE(out.from_wisdom);
  EXPECT_TRUE(out.saved);
  // After the rewrite, a new run loads its plans from the file.
  EXPECT_TRUE(fresh_plans(file_).from_wisdom);
}

TEST_F(FftWisdomTest, ErrorsABadFileOnlyMeansMeasuringAndIsReplaced) {
  // Each in a child with a deadline: a reader that waited on the FIFO would hang the test.
  struct Case {
    std::string label;
    std::function<void(const fs::path&)> make;
  };
  const std::vector<Case> cases = {
      {"corrupt", [](const fs::path& p) { std::ofstream(p) << "(fftw-3.3.10 fftwf_wisdom #x1"; }},
      {"not wisdom", [](const fs::path& p) { std::ofstream(p) << "karaoke\n"; }},
      {"empty", [](const fs::path& p) { std::ofstream{p}; }},
      {"too large", [](const fs::path& p) { std::ofstream(p) << std::string(2 << 20, '('); }},
      {"FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }},
      {"link to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }},
  };
  for (const auto& c : cases) {
    fs::remove(file_);
    c.make(file_);
    // Each case runs in a bounded child and reports three words. These are compared with an
    // optional holding the expected words.
    const auto lines = support::testing::run_bounded([&]() -> std::vector<std::string> {
      const FreshPlans out = fresh_plans(file_);
      return {out.from_wisdom ? "loaded" : "measured", out.saved ? "saved" : "not saved",
              plans_work(out.plans) ? "works" : "broken"};
    });
    EXPECT_EQ(lines, std::optional(std::vector<std::string>{"measured", "saved", "works"}))
        << c.label;
    // symlink_status does not follow links, so a link left in place fails: the path must now be an
    // ordinary file.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file_))) << c.label;
    EXPECT_TRUE(fresh_plans(file_).from_wisdom) << c.label << ": the file was replaced";
  }
}

TEST_F(FftWisdomTest, ErrorsAPlaceThatCannotBeWrittenOnlyMeansMeasuring) {
  // A folder at the file's path can be neither read as wisdom nor replaced by a file.
  fs::create_directory(file_); // a folder where the file would go
  const FreshPlans into_folder = fresh_plans(file_);
  EXPECT_FALSE(into_folder.from_wisdom);
  EXPECT_FALSE(into_folder.saved);
  EXPECT_TRUE(plans_work(into_folder.plans));
  // The parent folder does not exist, so nothing can be saved.
  const FreshPlans no_folder = fresh_plans(dir_.path() / "absent" / "wisdom.txt");
  EXPECT_FALSE(no_folder.saved);
  EXPECT_TRUE(plans_work(no_folder.plans));
  // The one entry is the folder made above; neither save attempt may leave another file in the
  // temporary folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path()), fs::directory_iterator()), 1)
      << "no temporary file is left behind";
}

TEST(FftWisdomUnprivilegedTest, ErrorsAReadOnlyFolderOnlyMeansMeasuring) {
  OpenTempDir dir;
  // Mode 0555 removes write permission; it only stops a non-root writer, hence the unprivileged
  // child.
  ASSERT_EQ(::chmod(dir.path().c_str(), 0555), 0);
  const auto lines = support::testing::run_unprivileged([&]() -> std::vector<std::string> {
    const FreshPlans out = fresh_plans(dir.path() / "karaoke_fftw_wisdom.txt");
    return {out.saved ? "saved" : "not saved", plans_work(out.plans) ? "works" : "broken"};
  });
  ::chmod(dir.path().c_str(), 0755);
  // This test has no fixture, so it forgets wisdom itself.
  fftwf_forget_wisdom();
  // No result means privileges could not be dropped, and the test is skipped.
  if (!lines) {
    GTEST_SKIP() << "cannot drop privileges here";
  }
  EXPECT_EQ(*lines, (std::vector<std::string>{"not saved", "works"}));
}

} // namespace
} // namespace corvella::audio::detail
