// SPDX-License-Identifier: Apache-2.0
#include "web_server.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <optional>
#include <thread>

namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;

// A browser that keeps its connection open and says nothing is let go after this long.
constexpr auto kIdle = std::chrono::seconds(30);
constexpr uint32_t kLargestBody = 16 * 1024;  // a command's JSON is a few dozen bytes

// One connection, which alternates between read() and answer(). Each pending operation holds a
// shared_ptr to the session, so it lives as long as something is under way and goes, closing its
// socket, when a callback starts nothing new. It must therefore be made with make_shared, and the
// handler it refers to must outlive it.
class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(tcp::socket socket, const WebServer::Handler& handler)
      : stream_(std::move(socket)), handler_(handler) {}

  void read() {
    // A parser takes one message only, so each request gets a new one. The buffer is kept, as it
    // may already hold the start of the next request.
    parser_.emplace();
    parser_->body_limit(kLargestBody);
    // Set once per request; writing the answer runs under the same deadline.
    stream_.expires_after(kIdle);
    http::async_read(stream_, buffer_, *parser_,
                     [self = shared_from_this()](beast::error_code ec, size_t) {
                       // On an error, such as a timeout, a closed connection or a body over the
                       // limit, the session ends without an answer.
                       if (!ec) self->answer();
                     });
  }

 private:
  void answer() {
    const http::request<http::string_body>& request = parser_->get();
    const WebReply reply = handler_(std::string(request.method_string()),
                                    std::string(request.target()), request.body());
    // The response is a member because async_write only refers to it: it must stay alive and
    // unchanged until the callback runs.
    response_ = {};
    response_.version(request.version());
    response_.result(static_cast<unsigned>(reply.status));
    response_.set(http::field::content_type, reply.content_type);
    response_.set(http::field::cache_control, "no-store");
    response_.keep_alive(request.keep_alive());
    response_.body() = reply.body;
    // Works out Content-Length from the body, so it has to follow the body's assignment.
    response_.prepare_payload();
    http::async_write(stream_, response_,
                      [self = shared_from_this()](beast::error_code ec, size_t) {
                        if (ec) return;
                        if (self->response_.keep_alive())
                          self->read();
                        else
                          self->stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
                      });
  }

  beast::tcp_stream stream_;
  const WebServer::Handler& handler_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  http::response<http::string_body> response_;
};

}  // namespace

struct WebServer::Impl {
  // Declared before the acceptor, which is built on it and must be destroyed first.
  net::io_context context{1};
  tcp::acceptor acceptor{context};
  Handler handler;
  std::thread thread;

  // Each accepted connection starts the wait for the next; an error ends the chain.
  void accept() {
    acceptor.async_accept(net::make_strand(context), [this](beast::error_code ec, tcp::socket s) {
      if (ec) return;  // closed by stop()
      std::make_shared<Session>(std::move(s), handler)->read();
      accept();
    });
  }
};

WebServer::WebServer() : impl_(std::make_unique<Impl>()) {}

WebServer::~WebServer() {
  stop();
}

// Binds before any thread exists, so a taken port is reported to the caller directly. Call serve()
// only after this returned true.
bool WebServer::listen(const std::string& address, uint16_t port, std::string& error) {
  beast::error_code ec;
  const net::ip::address ip = net::ip::make_address(address, ec);
  if (ec) {
    error = "\"" + address + "\" is no IP address";
    return false;
  }
  const tcp::endpoint endpoint(ip, port);
  tcp::acceptor& acceptor = impl_->acceptor;
  acceptor.open(endpoint.protocol(), ec);
#ifndef _WIN32
  // On POSIX this only lets a restart reuse a port whose old connections linger; on Windows
  // the same option would let two programs listen on one port, so it stays off there.
  if (!ec) acceptor.set_option(net::socket_base::reuse_address(true), ec);
#endif
  // Each step runs only if the one before succeeded, which keeps the first error in ec.
  if (!ec) acceptor.bind(endpoint, ec);
  if (!ec) acceptor.listen(net::socket_base::max_listen_connections, ec);
  if (ec) {
    error = ec == net::error::address_in_use ? "the address is taken: another program listens there"
                                             : ec.message();
    // close() overwrites ec, so the error text has to be taken before it.
    acceptor.close(ec);
    return false;
  }
  return true;
}

void WebServer::serve(Handler handler) {
  impl_->handler = std::move(handler);
  // Queued before the thread starts, because run() returns at once when there is no work.
  impl_->accept();
  impl_->thread = std::thread([this] { impl_->context.run(); });
}

uint16_t WebServer::port() const {
  beast::error_code ec;
  // Gives the port really bound, which matters after listen() with port 0; if the acceptor is not
  // open the result is 0.
  return impl_->acceptor.local_endpoint(ec).port();
}

void WebServer::stop() {
  // Nothing to do if serve() never ran or stop() was called before, so the destructor may call it
  // again.
  if (!impl_->thread.joinable()) return;
  impl_->context.stop();
  // After the join no handler call is running any more. A handler must not call stop() itself, as
  // the thread cannot join itself.
  impl_->thread.join();
}
