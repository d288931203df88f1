/*
 * A broadcast server. FloorServer binds loopback and keeps accepting, with each socket on its own
 * strand. A Session completes the WebSocket handshake, registers in the Registry that all sessions
 * share, and reads frames. Each frame is broadcast to every registered session, the sender
 * included; a read error unregisters the session and broadcasts kLeft to the rest. deliver posts
 * onto the receiving session's strand, where its queue keeps one write in flight.
 */
#include "floor_server.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

namespace corvella::relay::bench {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

namespace {

class Session;

// What every remaining socket receives when one leaves.
const auto kLeft = std::make_shared<const std::string>(R"({"type":"left"})");

struct Registry {
  std::mutex mutex;
  std::unordered_set<Session*> sessions; // guarded by mutex
};

class Session : public std::enable_shared_from_this<Session> {
public:
  Session(tcp::socket socket, std::shared_ptr<Registry> registry)
      : ws_(std::move(socket)), registry_(std::move(registry)) {}

  void run() {
    ws_.text(true);
    // The handler holds self, so the session outlives the pending handshake; a failed handshake
    // leaves it unregistered.
    ws_.async_accept([self = shared_from_this()](beast::error_code ec) {
      if (ec) {
        return;
      }
      {
        std::lock_guard lock(self->registry_->mutex);
        self->registry_->sessions.insert(self.get());
      }
      self->read_next();
    });
  }

  void deliver(std::shared_ptr<const std::string> text) {
    asio::post(ws_.get_executor(), [self = shared_from_this(), text] {
      self->queue_.push_back(text);
      // A queue of one means no write was in flight, so this starts one; otherwise write_next's
      // completion picks it up.
      if (self->queue_.size() == 1) {
        self->write_next();
      }
    });
  }

private:
  void read_next() {
    ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec) {
        {
          std::lock_guard lock(self->registry_->mutex);
          // Erased before broadcasting, so kLeft reaches only the other sessions.
          self->registry_->sessions.erase(self.get());
        }
        self->broadcast(kLeft);
        return;
      }
      self->broadcast(
          std::make_shared<const std::string>(beast::buffers_to_string(self->buffer_.data())));
      // Empties the buffer so the next read does not append to this frame.
      self->buffer_.consume(self->buffer_.size());
      self->read_next();
    });
  }

  // Delivers `text` to every registered session, sending outside the registry's lock.
  void broadcast(const std::shared_ptr<const std::string>& text) {
    std::vector<std::weak_ptr<Session>> targets;
    {
      std::lock_guard lock(registry_->mutex);
      targets.reserve(registry_->sessions.size());
      for (Session* s : registry_->sessions) {
        // Weak pointers, so lock() below skips a session whose last owner is gone by send time.
        targets.push_back(s->weak_from_this());
      }
    }
    for (auto& weak : targets) {
      if (auto s = weak.lock()) {
        s->deliver(text);
      }
    }
  }

  void write_next() {
    ws_.async_write(asio::buffer(*queue_.front()),
                    [self = shared_from_this()](beast::error_code ec, std::size_t) {
                      // Pops only after the write completes, which keeps the front string alive
                      // while Beast writes it; the same string sits in other sessions' queues.
                      self->queue_.pop_front();
                      if (!ec && !self->queue_.empty()) {
                        self->write_next();
                      }
                    });
  }

  websocket::stream<beast::tcp_stream> ws_;
  std::shared_ptr<Registry> registry_;
  beast::flat_buffer buffer_;
  std::deque<std::shared_ptr<const std::string>> queue_;
};

} // namespace

struct FloorServer::Impl : std::enable_shared_from_this<FloorServer::Impl> {
  explicit Impl(asio::io_context& c) : context(c), acceptor(asio::make_strand(c)) {}

  void accept_next() {
    acceptor.async_accept(asio::make_strand(context),
                          [self = shared_from_this()](beast::error_code ec, tcp::socket socket) {
                            if (ec) {
                              return;
                            }
                            std::make_shared<Session>(std::move(socket), self->registry)->run();
                            self->accept_next();
                          });
  }

  asio::io_context& context;
  tcp::acceptor acceptor;
  std::shared_ptr<Registry> registry = std::make_shared<Registry>();
};

FloorServer::FloorServer(asio::io_context& context) : impl_(std::make_shared<Impl>(context)) {
  const tcp::endpoint at(asio::ip::make_address("127.0.0.1"), 0);
  impl_->acceptor.open(at.protocol());
  impl_->acceptor.bind(at);
  impl_->acceptor.listen();
  impl_->accept_next();
}

FloorServer::~FloorServer() {
  // The close is posted onto the acceptor's strand, so it does not run at the same time as an
  // accept handler there; the lambda keeps impl alive until it runs.
  asio::post(impl_->acceptor.get_executor(), [impl = impl_] {
    beast::error_code ignored;
    impl->acceptor.close(ignored);
  });
}

std::uint16_t FloorServer::port() const {
  return impl_->acceptor.local_endpoint().port();
}

std::size_t FloorServer::connections() const {
  std::lock_guard lock(impl_->registry->mutex);
  return impl_->registry->sessions.size();
}

} // namespace corvella::relay::bench
