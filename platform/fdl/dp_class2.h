/* SPDX-License-Identifier: Apache-2.0 */
// The slave's class-2 connections (MSAC_C2): the resource manager at SAP 49 hands a class-2
// master a connection SAP, Initiate opens the connection there, Read, Write and
// Data_Transport go to the application, Idle keeps the connection, Abort or the send timeout
// closes it. Independent of the DP state machine: a connection works in every state and with
// or without a class-1 master.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "fdl/application_port.h"
#include "fdl/class2_codes.h"
#include "fdl/fdl_station.h"

namespace fdl {

class Class2Connections {
 public:
  explicit Class2Connections(ApplicationPort& port) : port_(port) {}

  // The number of connections offered from now on (1 to c2::kMaxConnections); all are free.
  void start(uint8_t count);
  // Every connection free, without telling the application.
  void stop();

  // Whether the SAP is the resource manager's or one of the connections'.
  bool serves(uint8_t dsap) const;
  // A request for one of those SAPs; the reply to send.
  Reply serve(const Request& request, uint64_t now_ms);
  // Closes the connections whose time ran out.
  void poll(uint64_t now_ms);

  // The application's answers to c2_request; one for a connection with no request pending is
  // ignored.
  void answer(uint8_t connection, std::span<const uint8_t> data);
  void refuse(uint8_t connection, uint8_t error_decode, uint8_t error_code_1, uint8_t error_code_2);
  // The application closes an open connection: its master reads the Abort with the user's
  // reason code at its next request.
  void abort(uint8_t connection, uint8_t reason_code);

  uint8_t count() const { return count_; }
  uint8_t open_count() const;

 private:
  enum class State : uint8_t {
    free,
    reserved,  // handed to a master by the resource manager, waiting for its Initiate
    open,
    closing,  // an Abort waits for the master's next request
  };
  struct Connection {
    State state = State::free;
    uint8_t master = 0;
    uint8_t master_sap = 0;
    uint32_t timeout_ms = 0;  // the Initiate's Send_Timeout
    uint64_t deadline_ms = 0;
    bool pending = false;                          // a request is with the application
    bool ready = false;                            // a response waits for the master's poll
    std::array<uint8_t, c2::kHeaderLen> header{};  // of the request being served
    uint8_t response_len = 0;
    std::array<uint8_t, kMaxDu> response{};
  };

  Connection* connection(uint8_t number);
  Reply resource_manager(const Request& request);
  Reply on_connection(uint8_t number, const Request& request);
  Reply initiate(uint8_t number, Connection& c, const Request& request);
  Reply open_service(uint8_t number, Connection& c, const Request& request);
  Reply take_request(uint8_t number, Connection& c, std::span<const uint8_t> pdu);
  void respond(Connection& c, std::span<const uint8_t> pdu);
  // The connection answers its master's next request with an Abort, then it is free.
  void close_with(Connection& c, uint8_t instance_reason);
  void tell_abort(uint8_t number, const Connection& c, uint8_t subnet, uint8_t instance_reason,
                  bool by_master);

  ApplicationPort& port_;
  uint8_t count_ = 0;
  uint64_t now_ms_ = 0;  // of the latest serve or poll: the application's abort counts from it
  std::array<Connection, c2::kMaxConnections> connections_{};
};

}  // namespace fdl
