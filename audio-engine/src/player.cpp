/*
 * Plays one song at a time through a queue made by the output device, and tracks the song position
 * with a clock rather than by asking the device. play_file, seek and crossfade_to each build a
 * queue with build_queue, make it sink_, and restart the position clock with start_clock. pause
 * and resume keep a running total of paused time. position() turns elapsed time minus paused time
 * into song seconds, using the tempo the clock was started with. Time sums saturate instead of
 * overflowing.
 */
#include "corvella/audio/player.h"

#include "corvella/audio/decoder.h"
#include "corvella/audio/output/null_output.h"
#include "corvella/audio/output/sdl_output.h"
#include "corvella/audio/pitch_tempo.h"
#include "corvella/support/log.h"
#include "fade_out.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <utility>

namespace corvella::audio {
namespace {

using Duration = std::chrono::steady_clock::duration;
using TimePoint = support::MonotonicClock::time_point;

// Clamps a negative span to zero, so a clock reading earlier than a stored mark counts as no time
// rather than negative time.
Duration non_negative(Duration d) {
  return std::max(d, Duration::zero());
}

// a − b, saturating instead of overflowing.
Duration difference(TimePoint a, TimePoint b) {
  Duration::rep out = 0;
  // On overflow the true result lies beyond the range, on the side given by which instant is
  // later.
  if (__builtin_sub_overflow(a.time_since_epoch().count(), b.time_since_epoch().count(), &out)) {
    return a > b ? Duration::max() : Duration::min();
  }
  return Duration{out};
}

Duration saturating_minus(Duration a, Duration b) {
  Duration::rep out = 0;
  if (__builtin_sub_overflow(a.count(), b.count(), &out)) {
    // Overflow in a − b can only go upward when b is negative, so that case saturates at the
    // maximum and the other at the minimum.
    return b.count() < 0 ? Duration::max() : Duration::min();
  }
  return Duration{out};
}

Duration saturating_plus(Duration a, Duration b) {
  Duration::rep out = 0;
  if (__builtin_add_overflow(a.count(), b.count(), &out)) {
    return b.count() > 0 ? Duration::max() : Duration::min();
  }
  return Duration{out};
}

// `now` moved back by `seconds`, or `now` itself when that instant cannot be represented.
TimePoint moved_back(TimePoint now, double seconds) {
  constexpr double kLimit = 9.0e9; // seconds of a 64-bit nanosecond count, with margin
  // The negated test also sends NaN to `now`, since every comparison with NaN is false.
  if (!(seconds >= 0.0) || seconds >= kLimit) {
    return now;
  }
  const auto back = std::chrono::duration_cast<Duration>(std::chrono::duration<double>(seconds));
  Duration::rep out = 0;
  if (__builtin_sub_overflow(now.time_since_epoch().count(), back.count(), &out)) {
    return now;
  }
  return TimePoint{Duration{out}};
}

// The comparison is exact: only zero semitones at tempo 1 lets build_queue append the decoder
// without pitch and tempo processing.
bool is_neutral(float pitch, float tempo) {
  return pitch == 0.0f && tempo == 1.0f;
}

} // namespace

struct Player::Loaded {
  KaraokeSource source;
  std::unique_ptr<output::PlaybackQueue> queue;
};

// Fails when no default output opens, unlike the default constructor, which falls back to a
// NullOutput.
std::expected<Player, AudioError> Player::create(const std::filesystem::path& fft_wisdom) {
  auto device = output::open_default_output();
  if (!device) {
    return std::unexpected(AudioError::playback(device.error().message()));
  }
  return Player(std::move(*device), support::SteadyClock::instance(), fft_wisdom);
}

// Only the clock's address is kept, so the clock must outlive the Player.
Player::Player(std::unique_ptr<output::OutputDevice> output, const Clock& clock,
               const std::filesystem::path& fft_wisdom)
    : output_(std::move(output)), clock_(&clock) {
  prepare_pitch_tempo(fft_wisdom);
}

Player::Player() : clock_(&support::SteadyClock::instance()) {
  prepare_pitch_tempo();
  auto device = output::open_default_output();
  if (device) {
    output_ = std::move(*device);
    return;
  }
  support::log_warn("Failed to create audio player: " +
                    AudioError::playback(device.error().message()).message());
  output_ = std::make_unique<output::NullOutput>();
}

Player::~Player() {
  crossfade_cancel_.reset();
  sink_.reset();
}

Player::Player(Player&&) noexcept = default;
Player& Player::operator=(Player&&) noexcept = default;

// Every step that can fail comes before the queue is returned, so seek and crossfade_to leave the
// current sink playing when this fails.
std::expected<Player::Loaded, AudioError>
Player::build_queue(const std::filesystem::path& path, std::optional<double> start, float volume) {
  auto source = KaraokeSource::from_path(path);
  if (!source) {
    return std::unexpected(std::move(source.error()));
  }
  auto decoder = open_decoder(source->audio); // the decoder gets its own copy of the bytes
  if (!decoder) {
    return std::unexpected(AudioError::playback(decoder.error().message()));
  }
  // The skip is made on the raw decoder, so `start` is in seconds of the song, before any tempo
  // change.
  if (start) {
    (*decoder)->skip(*start);
  }
  auto queue = output_->create_queue();
  if (!queue) {
    return std::unexpected(AudioError::playback(queue.error().message()));
  }
  (*queue)->set_volume(volume);
  // Neutral settings append the decoder as it is; otherwise a start from a sought point goes
  // through apply_pitch_tempo, and a start from the top goes through a PitchTempoSource.
  if (is_neutral(pitch_, tempo_)) {
    (*queue)->append(std::move(*decoder));
  } else if (start) {
    (*queue)->append(apply_pitch_tempo(std::move(*decoder), pitch_, tempo_));
  } else {
    (*queue)->append(std::make_unique<PitchTempoSource>(std::move(*decoder), pitch_, tempo_));
  }
  return Loaded{std::move(*source), std::move(*queue)};
}

// Records the tempo in force so position() keeps scaling by it even after set_tempo, and drops any
// pause bookkeeping.
void Player::start_clock(TimePoint started) {
  play_started_ = started;
  playing_tempo_ = tempo_;
  paused_total_ = Duration::zero();
  pause_started_.reset();
}

std::expected<KaraokeSource, AudioError> Player::play_file(const std::filesystem::path& path) {
  // The old song stops before the new one is loaded, so a failed load leaves nothing playing and
  // no current path.
  crossfade_cancel_.reset();
  (void)stop();
  auto loaded = build_queue(path, std::nullopt, volume_);
  if (!loaded) {
    return std::unexpected(std::move(loaded.error()));
  }
  sink_ = std::move(loaded->queue);
  start_clock(clock_->now());
  current_path_ = path;
  return std::move(loaded->source);
}

std::expected<void, AudioError> Player::stop() {
  crossfade_cancel_.reset();
  if (sink_) {
    sink_->stop();
    sink_.reset();
  }
  play_started_.reset();
  pause_started_.reset();
  paused_total_ = Duration::zero();
  current_path_.reset();
  return {};
}

std::expected<void, AudioError> Player::pause() {
  if (sink_) {
    sink_->pause();
    // A second pause keeps the first mark, so paused time is counted from the first call.
    if (!pause_started_) {
      pause_started_ = clock_->now();
    }
  }
  return {};
}

std::expected<void, AudioError> Player::resume() {
  if (sink_) {
    sink_->play();
    if (pause_started_) {
      // Example: paused at 10 s and resumed at 13 s adds 3 s to paused_total_.
      paused_total_ =
          saturating_plus(paused_total_, non_negative(difference(clock_->now(), *pause_started_)));
      pause_started_.reset();
    }
  }
  return {};
}

// Seeking rebuilds the queue from the file instead of moving the current one; if that fails, the
// current sink plays on.
std::expected<KaraokeSource, AudioError> Player::seek(double seconds) {
  if (!current_path_) {
    return std::unexpected(AudioError::playback("No current file to seek"));
  }
  const double start = seconds >= 0.0 ? seconds : 0.0; // NaN gives 0
  auto loaded = build_queue(*current_path_, start, volume_);
  if (!loaded) {
    return std::unexpected(std::move(loaded.error()));
  }
  crossfade_cancel_.reset();
  if (sink_) {
    sink_->stop();
  }
  sink_ = std::move(loaded->queue);
  // The clock is started as if play began start/tempo ago: a seek to 30 s at tempo 1.5 moves it
  // back 20 s, and position() then gives 1.5 × 20 = 30.
  start_clock(moved_back(clock_->now(), start / static_cast<double>(tempo_)));
  return std::move(loaded->source);
}

std::expected<KaraokeSource, AudioError> Player::crossfade_to(const std::filesystem::path& path,
                                                              double seconds) {
  crossfade_cancel_.reset();
  // The new queue is built at volume 0 and raised to volume_ only after the old sink has been
  // handed to the fade.
  auto loaded = build_queue(path, std::nullopt, 0.0f);
  if (!loaded) {
    return std::unexpected(std::move(loaded.error()));
  }
  // start_fade_out takes over the old sink; its result is kept in crossfade_cancel_, which stop,
  // seek, play_file, crossfade_to and the destructor all reset.
  crossfade_cancel_ = detail::start_fade_out(std::move(sink_), seconds, volume_);
  loaded->queue->set_volume(volume_); // the new song is not faded in
  sink_ = std::move(loaded->queue);
  start_clock(clock_->now());
  current_path_ = path;
  return std::move(loaded->source);
}

// Example at tempo 1: started at 0 s, paused at 10 s and read at 15 s gives 15 s elapsed minus the
// 5 s of the open pause, which is 10 s.
double Player::position() const {
  if (!play_started_) {
    return 0.0;
  }
  const TimePoint now = clock_->now();
  Duration played = non_negative(difference(now, *play_started_));
  if (pause_started_) {
    played = non_negative(saturating_minus(played, non_negative(difference(now, *pause_started_))));
  }
  played = non_negative(saturating_minus(played, paused_total_));
  return static_cast<double>(playing_tempo_) * std::chrono::duration<double>(played).count();
}

bool Player::is_finished() const {
  return !sink_ || sink_->empty();
}

void Player::set_volume(float volume) {
  if (std::isnan(volume)) {
    return;
  }
  volume_ = std::clamp(volume, 0.0f, 1.0f);
  if (sink_) {
    sink_->set_volume(volume_);
  }
}

// Only stored: the clamped pitch takes effect at the next build_queue, that is, the next play,
// seek or crossfade.
void Player::set_pitch(float semitones) {
  if (!std::isnan(semitones)) {
    pitch_ = std::clamp(semitones, -6.0f, 6.0f);
  }
}

// As with pitch, the clamped tempo applies from the next queue built, and position() keeps using
// the tempo its clock was started with.
void Player::set_tempo(float factor) {
  if (!std::isnan(factor)) {
    tempo_ = std::clamp(factor, 0.5f, 2.0f);
  }
}

} // namespace corvella::audio
