/* SPDX-License-Identifier: Apache-2.0 */
// A DP master and a slave application around the simulated board. The master sends telegrams
// built by fdl::DpMaster over a line (the in-memory link or a pseudo-terminal) and decodes the
// replies; the application opens, starts and serves its slave through the channel operations,
// as the library does (indication buffers, OPC_RESPONSE, OPC_DIAG).
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>
#include <vector>

#include "bxlink/board.h"
#include "fdl/application_port.h"
#include "fdl/dp_master.h"

namespace bus_test {

using board_test::Pair;
using board_test::request;
using board_test::verdict;
using fdl::Bytes;
using namespace dps;

inline constexpr uint8_t kMaster = 1;
inline constexpr uint16_t kIdent = 0x1234;
inline const Bytes kCfg = {0x13, 0x23};  // 4 input bytes, 4 output bytes

// Sets an environment variable that the board reads, on both targets; an empty value is what
// the board takes for an unset one.
inline void set_environment(const char* name, const char* value) {
#ifdef _WIN32
  _putenv_s(name, value);
#else
  ::setenv(name, value, 1);
#endif
}

// Where the master's telegrams go: one request out, the slave's reply (if any) back.
class Line {
 public:
  virtual ~Line() = default;
  virtual Bytes transfer(const Bytes& request, bool reply_expected) = 0;
  // Bytes that want no reply, then the line falls idle; returns whatever came back meanwhile.
  virtual Bytes send_idle(const Bytes& bytes) = 0;
};

class MemoryLine final : public Line {
 public:
  explicit MemoryLine(const char* board) : board_(board) {}
  Bytes transfer(const Bytes& request, bool) override {
    uint8_t reply[255];
    uint16_t len = 0;
    EXPECT_EQ(bxc_line_transfer(board_, request.data(), static_cast<uint16_t>(request.size()),
                                reply, sizeof reply, &len),
              0u);
    return Bytes(reply, reply + len);
  }
  // Each transfer ends with the line idle.
  Bytes send_idle(const Bytes& bytes) override { return transfer(bytes, false); }

 private:
  const char* board_;
};

struct Indication {
  uint32_t ref = 0;
  uint32_t kind = 0;
  Bytes data;
};

// The application's side of one instance.
class App {
 public:
  App(const char* board, uint8_t station, bool addr_change = false, const Bytes& cfg = kCfg) {
    pair_ = board_test::open_pair(board);
    RequestBlock open = request(OPC_OPEN, pair_.req);
    open.put_u32(0x48, 1);
    open.put_u16(0x4C, station);
    open.put_u16(0x4E, addr_change ? 1 : 0);
    open.put_u16(0x50, kIdent);
    open.put_u16(0x56, static_cast<uint16_t>(cfg.size()));
    std::memcpy(open.bytes + 0x58, cfg.data(), cfg.size());
    EXPECT_EQ(verdict(open), 0u);
    set_mask(0xFFFFFFFF);
    EXPECT_EQ(board_test::post_buffer(pair_.ind), 0u);
  }

  const Pair& pair() const { return pair_; }
  void start() { EXPECT_EQ(verdict(request(OPC_START, pair_.req)), 0u); }
  void stop() { EXPECT_EQ(verdict(request(OPC_STOP, pair_.req)), 0u); }
  void set_mask(uint32_t mask) {
    RequestBlock block = request(OPC_IND_MASK, pair_.req);
    block.put_u32(kRbData, mask);
    EXPECT_EQ(verdict(block), 0u);
  }

  // The next indication within timeout_ms; the next buffer is posted, as the library does.
  std::optional<Indication> next(uint32_t timeout_ms = 2000) {
    RequestBlock block;
    if (board_test::wait_indication(block, pair_.ind, timeout_ms) != 1) return std::nullopt;
    EXPECT_EQ(board_test::post_buffer(pair_.ind), 0u);
    Indication ind{block.get_u32(0x48), block.get_u32(0x50), {}};
    const uint16_t n = block.get_u16(0x54);
    ind.data.assign(block.bytes + 0x56, block.bytes + 0x56 + n);
    return ind;
  }
  // Nothing is waiting for the application.
  bool quiet() { return board_test::info_of(pair_.req).pending == 0 && !next(0); }

  // OPC_RESPONSE: the verdict byte and the answer bytes, as DPS_set_resp sends them.
  void answer(uint32_t ref, uint8_t verdict_byte, const Bytes& bytes = {}) {
    RequestBlock block = request(OPC_RESPONSE, pair_.req);
    block.put_u32(0x48, ref);
    block.bytes[0x4E] = verdict_byte;
    block.put_u16(0x4F, static_cast<uint16_t>(bytes.size()));
    if (!bytes.empty()) std::memcpy(block.bytes + 0x51, bytes.data(), bytes.size());
    EXPECT_EQ(verdict(block), 0u);
  }
  // Fetches the next indication, which must be of the kind, and answers it with the verdict.
  Indication expect_and_answer(uint32_t kind, uint8_t verdict_byte) {
    std::optional<Indication> ind = next();
    EXPECT_TRUE(ind.has_value());
    if (!ind) return {};
    EXPECT_EQ(ind->kind, kind);
    answer(ind->ref, verdict_byte);
    return *ind;
  }

  void set_diag(uint16_t diag_state, const Bytes& blocks) {
    RequestBlock block = request(OPC_DIAG, pair_.req);
    block.put_u16(0x48, diag_state);
    block.put_u16(0x4A, static_cast<uint16_t>(blocks.size()));
    block.put_u16(0x4C, 0xFF);
    std::memcpy(block.bytes + 0x4E, blocks.data(), blocks.size());
    EXPECT_EQ(verdict(block), 0u);
  }

  uint16_t image(uint32_t offset) const { return board_test::image_u16(pair_.req, offset); }
  // The board's I/O calls, as an application moves its I/O.
  void write_inputs(const Bytes& inputs) {
    ASSERT_EQ(bx_write_inputs(pair_.req, inputs.data(), static_cast<uint16_t>(inputs.size())), 0u);
  }
  Bytes outputs(size_t n) const {
    Bytes out(n);
    EXPECT_EQ(bx_read_outputs(pair_.req, out.data(), static_cast<uint16_t>(n)), 0u);
    return out;
  }

 private:
  Pair pair_;
};

// The master's side: requests through the line, replies decoded.
class Master {
 public:
  Master(Line& line, uint8_t slave, uint8_t address = kMaster)
      : line_(line), slave_(slave), dp_(address) {}
  fdl::DpMaster& dp() { return dp_; }

  fdl::SlaveReply ask(const Bytes& telegram) {
    return dp_.decode_reply(line_.transfer(telegram, true));
  }
  void tell(const Bytes& telegram) { EXPECT_TRUE(line_.transfer(telegram, false).empty()); }

  fdl::SlaveDiag diag() {
    const fdl::SlaveReply reply = ask(dp_.slave_diag(slave_));
    fdl::SlaveDiag parsed;
    EXPECT_TRUE(reply.present && fdl::parse_diag(reply.data, parsed));
    return parsed;
  }
  // Set_Prm with the slave's ident; acknowledged at once whatever the application says.
  void set_prm(const Bytes& user_prm, uint8_t status = fdl::dp::kPrmLockReq, uint8_t wd = 1) {
    fdl::PrmHeader header;
    header.station_status = status;
    header.wd_fact_1 = wd;
    header.wd_fact_2 = wd;
    header.ident_number = kIdent;
    expect_ack(ask(dp_.set_prm(slave_, header, user_prm)));
  }
  void chk_cfg(const Bytes& cfg) { expect_ack(ask(dp_.chk_cfg(slave_, cfg))); }
  Bytes rd_outp() { return ask(dp_.rd_outp(slave_)).data; }
  fdl::SlaveReply exchange(const Bytes& outputs) { return ask(dp_.data_exchange(slave_, outputs)); }

  static void expect_ack(const fdl::SlaveReply& reply) {
    EXPECT_TRUE(reply.present);
    EXPECT_TRUE(reply.short_ack);
  }

  uint8_t slave() const { return slave_; }

 private:
  Line& line_;
  uint8_t slave_;
  fdl::DpMaster dp_;
};

// Waits (up to 5 s) until the image's dps_state reads the state; false when it never does.
inline bool reaches_state(const App& app, uint16_t state) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (app.image(BX_IMAGE_DPS_STATE) != state) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Wait_Prm to Data_Exch, with the application accepting both indications.
inline void parameterise(Master& master, App& app, const Bytes& user_prm = {0xAB}) {
  master.set_prm(user_prm);
  const Indication prm = app.expect_and_answer(BX_IND_PRM, 1);
  EXPECT_EQ(prm.data, user_prm);
  master.chk_cfg(kCfg);
  const Indication cfg = app.expect_and_answer(BX_IND_CFG, 1);
  EXPECT_EQ(cfg.data, kCfg);
  EXPECT_TRUE(reaches_state(app, BX_DPS_DATA_EXCH));
}

}  // namespace bus_test
