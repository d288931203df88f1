/*
 * Implements BenchClient over a Beast WebSocket bound to a strand. connect makes the TCP
 * connection and the handshake synchronously, and only then builds the shared client.
 * start_reading, send and close post their work to that strand, so the stream and the write queue
 * are used from one handler at a time. Reads repeat until an error sets ended_, and writes drain
 * the deque one at a time. Each pending handler holds a shared_ptr locked from self, which keeps
 * the client alive until the operation completes.
 */
#include "bench_client.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <deque>

namespace corvella::relay::bench {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

// owner is a plain back pointer used to set ended_, and self is weak because the client owns this
// Impl.
struct BenchClient::Impl {
  Impl(asio::io_context& context, OnText on)
      : ws(asio::make_strand(context)), on_text(std::move(on)) {}

  websocket::stream<beast::tcp_stream> ws;
  OnText on_text;
  beast::flat_buffer buffer;
  std::deque<std::string> queue; // strand only
  BenchClient* owner = nullptr;
  std::weak_ptr<BenchClient> self;

  void read_next() {
    ws.async_read(buffer, [this, keep = self.lock()](beast::error_code ec, std::size_t) {
      if (ec) {
        owner->ended_ = true;
        return;
      }
      // The frame's view is valid only during on_text, because the buffer is emptied right after.
      const auto data = buffer.cdata();
      on_text(std::string_view(static_cast<const char*>(data.data()), data.size()));
      buffer.consume(buffer.size());
      read_next();
    });
  }

  // Requires a non-empty queue. The front element stays in place until the write completes, since
  // the buffer refers to its bytes.
  void write_next() {
    ws.async_write(asio::buffer(queue.front()),
                   [this, keep = self.lock()](beast::error_code ec, std::size_t) {
                     queue.pop_front();
                     if (!ec && !queue.empty()) {
                       write_next();
                     }
                   });
  }
};

std::shared_ptr<BenchClient> BenchClient::connect(asio::io_context& context, std::uint16_t port,
                                                  const std::string& target, OnText on_text) {
  auto impl = std::make_unique<Impl>(context, std::move(on_text));
  beast::error_code ec;
  beast::get_lowest_layer(impl->ws).socket().connect(
      tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), ec);
  if (ec) {
    return nullptr;
  }
  // Turns off Nagle's delay so that small frames leave at once.
  beast::get_lowest_layer(impl->ws).socket().set_option(tcp::no_delay(true), ec);
  impl->ws.handshake("127.0.0.1", target, ec);
  if (ec) {
    return nullptr;
  }
  impl->ws.text(true);
  // Messages are capped at 16 * 1024 * 1024 = 16,777,216 bytes.
  impl->ws.read_message_max(16 * 1024 * 1024);
  // The constructor is private, so make_shared cannot reach it.
  std::shared_ptr<BenchClient> client(new BenchClient(std::move(impl)));
  client->impl_->owner = client.get();
  client->impl_->self = client;
  return client;
}

BenchClient::BenchClient(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
BenchClient::~BenchClient() = default;

void BenchClient::start_reading() {
  asio::post(impl_->ws.get_executor(), [impl = impl_.get()] { impl->read_next(); });
}

void BenchClient::send(std::string text) {
  asio::post(impl_->ws.get_executor(),
             [impl = impl_.get(), keep = impl_->self.lock(), text = std::move(text)]() mutable {
               impl->queue.push_back(std::move(text));
               // A size of one means no write is in flight, so a new chain starts; otherwise the
               // running chain reaches this text.
               if (impl->queue.size() == 1) {
                 impl->write_next();
               }
             });
}

void BenchClient::close() {
  asio::post(impl_->ws.get_executor(), [impl = impl_.get(), keep = impl_->self.lock()] {
    beast::error_code ignored;
    // This closes the socket without a WebSocket close, so the pending read fails and marks the
    // client ended.
    beast::get_lowest_layer(impl->ws).socket().close(ignored);
  });
}

} // namespace corvella::relay::bench
