/*
 * Implements the relay's test clients on Boost.Beast against 127.0.0.1. `http_request` and the
 * connect steps run their asynchronous operations on a private io_context on the caller's thread.
 * A WsClient then hands its context to a thread of its own, which reads frames in a chain into a
 * mutex-guarded queue, while sends and pauses are posted to that thread and awaited with a bound.
 * SilentClient uses blocking calls and never reads; SlowClient reads on its own thread with a
 * sleep between frames.
 */
#include "corvella/relay/testing/test_client.h"

#include <atomic>
#include <boost/asio/connect.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <sys/socket.h>
#include <thread>

namespace corvella::relay::testing {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

// Chains connect, write and read in callbacks and runs the context until they finish. Any error
// leaves `reply` empty, and the kWait expiry set on the stream fails whichever step is pending.
std::optional<HttpReply> http_request(std::uint16_t port, const std::string& method,
                                      const std::string& target, bool upgrade) {
  asio::io_context context;
  beast::tcp_stream stream(context);
  std::optional<HttpReply> reply;
  http::request<http::string_body> request(http::string_to_verb(method), target, 11);
  request.set(http::field::host, "127.0.0.1");
  if (upgrade) {
    request.set(http::field::connection, "Upgrade");
    request.set(http::field::upgrade, "websocket");
    request.set(http::field::sec_websocket_version, "13");
    request.set(http::field::sec_websocket_key, "dGhlIHNhbXBsZSBub25jZQ==");
  }
  request.prepare_payload();
  beast::flat_buffer buffer;
  http::response<http::string_body> response;
  stream.expires_after(kWait);
  stream.async_connect(
      tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), [&](beast::error_code ec) {
        if (ec)
          return;
        http::async_write(stream, request, [&](beast::error_code ec2, std::size_t) {
          if (ec2)
            return;
          http::async_read(stream, buffer, response, [&](beast::error_code ec3, std::size_t) {
            if (ec3)
              return;
            reply = HttpReply{static_cast<int>(response.result_int()),
                              std::string(response[http::field::content_type]), response.body()};
          });
        });
      });
  context.run();
  return reply;
}

struct WsClient::Impl {
  asio::io_context context;
  // Keeps the thread running while no read is in flight (reading paused); set once connected.
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work;
  websocket::stream<beast::tcp_stream> ws{context};
  beast::flat_buffer buffer;
  std::thread thread;

  std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::string> frames; // guarded by mutex
  bool closed = false;            // guarded by mutex
  bool paused = false;            // the client's thread only
  bool reading = false;           // the client's thread only: a read is in flight

  // Keeps one read in flight: each completion queues the frame (or marks the end), wakes readers,
  // and starts the next read. Once `paused` is set, the chain stops after the read that completed.
  void read_next() {
    if (paused) {
      return;
    }
    reading = true;
    ws.async_read(buffer, [this](beast::error_code ec, std::size_t) {
      reading = false;
      std::lock_guard lock(mutex);
      if (ec) {
        closed = true;
      } else {
        frames.push_back(beast::buffers_to_string(buffer.data()));
        buffer.consume(buffer.size());
      }
      changed.notify_all();
      if (!ec) {
        read_next();
      }
    });
  }

  // Runs `op` on the client's thread and waits (bounded) for it to report.
  bool run_write(std::function<void(std::function<void(bool)>)> op) {
    // The promise is shared so that an op finishing after the wait has timed out still has
    // somewhere to report; by then the caller has already seen false.
    auto done = std::make_shared<std::promise<bool>>();
    auto result = done->get_future();
    asio::post(context, [op, done] { op([done](bool ok) { done->set_value(ok); }); });
    return result.wait_for(kWait) == std::future_status::ready && result.get();
  }
};

std::unique_ptr<WsClient> WsClient::connect(std::uint16_t port, const std::string& target,
                                            int* status) {
  auto impl = std::make_unique<Impl>();
  if (status) {
    *status = 0;
  }
  websocket::response_type response;
  std::optional<beast::error_code> result;
  auto& ws = impl->ws;
  // Bounds connect and handshake together. The bound is cleared once connected, so an idle test
  // connection is not cut.
  beast::get_lowest_layer(ws).expires_after(kWait);
  beast::get_lowest_layer(ws).async_connect(
      tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), [&](beast::error_code ec) {
        if (ec) {
          result = ec;
          return;
        }
        ws.async_handshake(response, "127.0.0.1", target,
                           [&](beast::error_code ec2) { result = ec2; });
      });
  // Runs both steps on the caller's thread. The restart is needed because a context whose run has
  // returned stays stopped until restarted.
  impl->context.run();
  impl->context.restart();
  // Taken from whatever response was parsed, so a refused upgrade still reports the server's
  // status even though `result` holds an error.
  if (status) {
    *status = static_cast<int>(response.result_int());
  }
  if (!result || *result) {
    return nullptr;
  }
  beast::get_lowest_layer(impl->ws).expires_never();
  impl->ws.text(true);
  // The first read is queued before the thread starts. The work guard keeps `run` from returning
  // while reading is paused and nothing is pending; otherwise the thread would end and posted
  // sends would never run.
  impl->read_next();
  impl->work.emplace(impl->context.get_executor());
  impl->thread = std::thread([raw = impl.get()] { raw->context.run(); });
  return std::unique_ptr<WsClient>(new WsClient(std::move(impl)));
}

WsClient::WsClient(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

WsClient::~WsClient() {
  // The close is posted rather than done here because the stream is touched only on the client's
  // thread.
  asio::post(impl_->context, [impl = impl_.get()] {
    beast::error_code ignored;
    beast::get_lowest_layer(impl->ws).socket().close(ignored);
  });
  impl_->context.stop();
  impl_->thread.join();
}

bool WsClient::send(const std::string& text) {
  // The payload is shared with the completion so that it outlives a `run_write` that has given up
  // waiting.
  auto payload = std::make_shared<std::string>(text);
  return impl_->run_write([impl = impl_.get(), payload](std::function<void(bool)> done) {
    // Text mode is set again on each send because `send_binary` switches the stream to binary
    // until its write completes.
    impl->ws.text(true);
    impl->ws.async_write(asio::buffer(*payload),
                         [payload, done](beast::error_code ec, std::size_t) { done(!ec); });
  });
}

bool WsClient::send_binary(const std::string& bytes) {
  auto payload = std::make_shared<std::string>(bytes);
  return impl_->run_write([impl = impl_.get(), payload](std::function<void(bool)> done) {
    impl->ws.binary(true);
    impl->ws.async_write(asio::buffer(*payload),
                         [impl, payload, done](beast::error_code ec, std::size_t) {
                           impl->ws.text(true);
                           done(!ec);
                         });
  });
}

Received WsClient::read(std::chrono::milliseconds wait) {
  std::unique_lock lock(impl_->mutex);
  // Queued frames come before the end: a server that sent two frames and then closed gives Text,
  // Text, then Closed. With neither a frame nor the end, the result is Timeout after `wait`.
  impl_->changed.wait_for(lock, wait, [&] { return !impl_->frames.empty() || impl_->closed; });
  if (!impl_->frames.empty()) {
    Received r{Received::Kind::Text, std::move(impl_->frames.front())};
    impl_->frames.pop_front();
    return r;
  }
  return Received{impl_->closed ? Received::Kind::Closed : Received::Kind::Timeout, {}};
}

void WsClient::pause_reading() {
  // Set on the client's thread, so a read already in flight still completes and queues its frame;
  // the chain then stops.
  static_cast<void>(impl_->run_write([impl = impl_.get()](std::function<void(bool)> done) {
    impl->paused = true;
    done(true);
  }));
}

void WsClient::resume_reading() {
  static_cast<void>(impl_->run_write([impl = impl_.get()](std::function<void(bool)> done) {
    impl->paused = false;
    // When the paused chain's last read is still in flight, its completion sees `paused` cleared
    // and goes on by itself. Starting another read here would put two reads on the stream at once.
    if (!impl->reading) {
      impl->read_next();
    }
    done(true);
  }));
}

void WsClient::close() {
  static_cast<void>(impl_->run_write([impl = impl_.get()](std::function<void(bool)> done) {
    impl->ws.async_close(websocket::close_code::normal,
                         [done](beast::error_code ec) { done(!ec); });
  }));
}

struct SilentClient::Impl {
  asio::io_context context;
  // A plain blocking socket with no timeouts and no thread, so nothing ever reads from it.
  websocket::stream<tcp::socket> ws{context};
};

std::unique_ptr<SilentClient> SilentClient::connect(std::uint16_t port, const std::string& target) {
  auto impl = std::make_unique<Impl>();
  beast::error_code ec;
  impl->ws.next_layer().connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), ec);
  if (ec) {
    return nullptr;
  }
  impl->ws.handshake("127.0.0.1", target, ec);
  if (ec) {
    return nullptr;
  }
  impl->ws.text(true);
  return std::unique_ptr<SilentClient>(new SilentClient(std::move(impl)));
}

SilentClient::SilentClient(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

SilentClient::~SilentClient() = default;

bool SilentClient::send(const std::string& text) {
  beast::error_code ec;
  impl_->ws.write(asio::buffer(text), ec);
  return !ec;
}

bool SilentClient::ping() {
  beast::error_code ec;
  impl_->ws.ping({}, ec);
  return !ec;
}

bool SilentClient::pong() {
  beast::error_code ec;
  impl_->ws.pong({}, ec);
  return !ec;
}

struct SlowClient::Impl {
  asio::io_context context;
  websocket::stream<tcp::socket> ws{context};
  std::atomic<bool> stopping{false};
  std::thread thread;

  void read_slowly(std::chrono::milliseconds gap) {
    beast::flat_buffer buffer;
    while (!stopping) {
      beast::error_code ec;
      // A blocking read. `stopping` is checked only between frames, so the destructor must end
      // this call through the socket.
      ws.read(buffer, ec);
      if (ec) {
        return;
      }
      buffer.consume(buffer.size());
      std::this_thread::sleep_for(gap);
    }
  }
};

std::unique_ptr<SlowClient> SlowClient::connect(std::uint16_t port, const std::string& target,
                                                const std::string& first,
                                                std::chrono::milliseconds gap) {
  auto impl = std::make_unique<Impl>();
  beast::error_code ec;
  auto& socket = impl->ws.next_layer();
  socket.open(tcp::v4(), ec);
  if (!ec) {
    // The small receive buffer is set before connecting, so the connection's TCP window is sized
    // by it and the server's writes stall sooner.
    socket.set_option(asio::socket_base::receive_buffer_size(16 * 1024), ec);
  }
  if (!ec) {
    socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), ec);
  }
  if (!ec) {
    impl->ws.handshake("127.0.0.1", target, ec);
  }
  if (!ec) {
    impl->ws.text(true);
    // The first text is written before the reading thread starts, so the stream is used by only
    // one thread at a time.
    impl->ws.write(asio::buffer(first), ec);
  }
  if (ec) {
    return nullptr;
  }
  impl->thread = std::thread([raw = impl.get(), gap] { raw->read_slowly(gap); });
  return std::unique_ptr<SlowClient>(new SlowClient(std::move(impl)));
}

SlowClient::SlowClient(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

SlowClient::~SlowClient() {
  // `stopping` is set first, so a read that returns with a frame still leaves the loop after its
  // sleep.
  impl_->stopping = true;
  // Ends a read in progress: a shutdown, unlike a close, may come from another thread.
  ::shutdown(impl_->ws.next_layer().native_handle(), SHUT_RDWR);
  impl_->thread.join();
}

} // namespace corvella::relay::testing
