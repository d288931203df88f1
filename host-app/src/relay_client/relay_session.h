// One relay client session, written as Beast's chat example writes a session: the outgoing queue
// belongs to the session's strand, `send` posts onto that strand, and one writer drains the
// queue's front, one write in flight. Around it, the session's loop: connect, read until the
// connection ends, then pause with a capped back-off and connect again, until `close`.
//
// Threads: `send`, `close`, `is_connected` and `is_running` may be called from any thread;
// everything else runs on the strand. The session is owned by its own tasks on the runtime (the
// client holds a weak reference), so destroying the runtime ends it without any event.
// Invariants: a connection is open exactly while `connected` is true; once `ended` is set the
// queue is empty and stays so.
#pragma once

#include "corvella/host/platform/app_handle.h"
#include "corvella/relay/protocol/host_message.h"

#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket/stream.hpp>
#include <chrono>
#include <cstddef>
#include <deque>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

namespace corvella::host {

// The back-off between tries after a connection was lost, and the queue's limit.
inline constexpr std::chrono::milliseconds kFirstRetryPause{500};
inline constexpr std::chrono::milliseconds kLongestRetryPause{10'000};
inline constexpr std::size_t kQueueByteLimit = 64 * 1024 * 1024;
// An open connection on which nothing has arrived for this long (a ping goes out at half of it)
// is taken for lost.
inline constexpr std::chrono::seconds kIdleTimeout{60};

// The message's wire text; nothing, with a line on standard error, when it is larger than the
// relay takes (`relay::kHostMessageLimit`). Every message the client sends passes here.
[[nodiscard]] std::shared_ptr<const std::string>
checked_wire_text(const relay::HostMessage& message);

class RelaySession : public std::enable_shared_from_this<RelaySession> {
public:
  using Strand = boost::asio::strand<boost::asio::io_context::executor_type>;
  using Socket = boost::beast::websocket::stream<boost::beast::tcp_stream>;
  struct Target; // where the URL connects

  // Borrows nothing: `app` is a handle, the path and URL are copies.
  RelaySession(boost::asio::io_context& context, AppHandle app, std::string url,
               std::filesystem::path db_path);

  // Starts the session's loop on its strand.
  void run();
  // Queues one message's wire text (dropped once the session has ended).
  void send(std::shared_ptr<const std::string> text);
  // Ends the session for good.
  void close();

  [[nodiscard]] bool is_connected() const;
  [[nodiscard]] bool is_running() const;

private:
  boost::asio::awaitable<void> loop();
  // Opens a WebSocket to the target; the failure's description otherwise.
  boost::asio::awaitable<std::expected<void, std::string>> open(Socket& socket,
                                                                const Target& target);
  // Hands every readable text frame to the message handler until the connection ends.
  boost::asio::awaitable<void> read_all(std::shared_ptr<Socket> socket);
  // Sends the queue's front until it is empty or the connection is gone; once the session has
  // ended (the queue emptied while a write was in flight) it leaves the queue alone.
  boost::asio::awaitable<void> write_all();
  boost::asio::awaitable<void> pause(std::chrono::milliseconds length);

  void queue(std::shared_ptr<const std::string> text);
  void start_writer();
  void shut(Socket& socket);
  void set_connected(bool connected);
  void end();

  AppHandle app_;
  const std::string url_;
  const std::filesystem::path db_path_;
  Strand strand_;
  boost::asio::ip::tcp::resolver resolver_;
  boost::asio::steady_timer retry_timer_;

  // Strand only.
  std::shared_ptr<Socket> socket_; // the connection being made or open, if any
  std::deque<std::shared_ptr<const std::string>> queue_;
  std::size_t queued_bytes_ = 0;
  bool writing_ = false;
  bool overflowed_ = false; // a line was written for the current overflow
  bool closing_ = false;

  mutable std::mutex status_mutex_;
  bool connected_ = false; // guarded by status_mutex_
  bool ended_ = false;     // guarded by status_mutex_
};

} // namespace corvella::host
