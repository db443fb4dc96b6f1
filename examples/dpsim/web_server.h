// SPDX-License-Identifier: Apache-2.0
// A small HTTP/1.1 server on one thread of its own: every request goes to one handler, which
// answers it whole. Boost.Beast does the HTTP, so no other file of dpsim sees the library.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

struct WebReply {
  int status = 200;
  std::string content_type = "application/json";
  std::string body;
};

class WebServer {
 public:
  using Handler = std::function<WebReply(const std::string& method, const std::string& target,
                                         const std::string& body)>;
  WebServer();
  ~WebServer();
  WebServer(const WebServer&) = delete;
  WebServer& operator=(const WebServer&) = delete;

  // Listens on ADDRESS:PORT (PORT 0: one the system picks); false, with ERROR saying why, when
  // it cannot listen there (an address taken, or not this host's). Requests wait until serve().
  bool listen(const std::string& address, uint16_t port, std::string& error);
  // Answers the requests with HANDLER on a thread of its own.
  void serve(Handler handler);
  // The port it listens on.
  uint16_t port() const;
  // Closes every connection and ends the thread.
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
