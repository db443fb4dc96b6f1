/* SPDX-License-Identifier: Apache-2.0 */
// The simulated board's state: boards with their status images, channels, slave instances, and
// what the control interface scripts and records. One lock guards all of it; each channel has
// its own condition, so what arrives on a channel wakes a receive waiting there and no other.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "bus/medium.h"
#include "bxlink/answer.h"
#include "bxlink/board_block.h"
#include "bxlink/last_requests.h"
#include "bxlink/reference_book.h"
#include "bxlink/request_log.h"
#include "bxlink/ring.h"
#include "bxlink/script.h"
#include "fdl/application_port.h"

namespace bxsim {

struct Indication {
  uint32_t ind_ref;
  uint32_t kind;
  AnswerBytes bytes;          // what fills the buffer, from rb_class on
  bool board_raised = false;  // by the slave's own engine, not by the control interface
  uint8_t stream = 0;         // a class-2 connection's number: replaces only its own
};

class SlavePort;
struct LineThreads;

struct Board {
  std::string name;
  std::unique_ptr<uint8_t[]> image;  // BX_IMAGE_SIZE bytes, never moved or freed
  uint32_t unpaired = 0;             // number of the latest channel opened, while it has no pair
  fdl::BaudRate memory_rate = fdl::BaudRate::b12m;  // the rate the in-memory link reports
  bool line_chosen = false;                         // the line setting was read since load or reset
  size_t line = 0;  // once chosen: the board whose line this one's slaves are on
  std::unique_ptr<bus::Medium> medium;  // the board's line, unless it shares another's
  // Why the line or its capture is not what the board's variables asked for (empty: it is),
  // since the line was last chosen.
  std::string line_problem;
  // Set_Slave_Add's new addresses, by the address their slave was opened at: an open at that
  // address starts at the new one, as a device keeps its address over a restart.
  std::map<uint8_t, uint8_t> moved_addresses;
};

struct Instance;

// Held by the board's table while open, and by a receive waiting on it (shared_from_this).
struct Channel : std::enable_shared_from_this<Channel> {
  uint32_t number;
  size_t board;
  bool indication;  // the second channel of its pair
  std::shared_ptr<Instance> instance;
  bool open = true;
  // What the next receive gets: on a request channel the answer to the latest request (a new
  // request replaces one not fetched); on an indication channel the filled buffers, in order.
  Ring<Answer> ready;
  // Notified once for each answer put in ready, and for all at close.
  std::condition_variable arrived;

  // Puts an answer in ready and wakes one receive waiting for it.
  void deliver(const Answer& answer);
};

struct Instance {
  size_t board;
  uint32_t req = 0;  // channel numbers; 0 while not open
  uint32_t ind = 0;
  bool open = false;
  uint32_t mask = 0;
  uint32_t posted = 0;
  Ring<Indication> pending;
  ReferenceBook outstanding;      // delivered references not answered yet, the newest few
  LastRequests last;              // the data area of the last accepted request of each opcode
  std::unique_ptr<SlavePort> dp;  // from an accepted OPC_OPEN to OPC_CLOSE

  explicit Instance(size_t on_board);
  ~Instance();
};

struct Sim {
  std::mutex mutex;
  std::vector<Board> boards;
  std::map<uint32_t, std::shared_ptr<Channel>> channels;  // open channels by number
  std::vector<std::shared_ptr<Instance>> instances;       // in the order they were opened
  uint32_t next_number = 1;
  Script script;
  RequestLog log;
  uint64_t start_count = 0;              // slaves started since load: their start order
  std::unique_ptr<LineThreads> threads;  // the board threads, made at the first start

  // The board a bx_open name names, as an index into boards.
  std::optional<size_t> board_named(const char* name) const;
  // The open channel a handle names (tag bits 24..31 either BX_HANDLE_TAG's or clear).
  Channel* find(int32_t handle) const;
  // The instance a control call names: by either channel handle, or 0 for the latest opened.
  std::shared_ptr<Instance> instance_of(int32_t handle) const;
  uint8_t* image_of(const Instance& instance) { return boards[instance.board].image.get(); }
  std::shared_ptr<Channel> indication_channel(const Instance& instance) const;
  // The running slaves on the board, in the order they started.
  std::vector<SlavePort*> running_on(size_t board) const;
  // The slave whose state, line values and I/O the board's image shows: the earliest started
  // of those running; null when none runs.
  SlavePort* image_shower(size_t board) const;
  // Stops the instance's slave if it runs, and lets the next one show in the image.
  void stop_slave(Instance& instance);

  void close(std::shared_ptr<Channel> channel);
  void reset();
};

// The one simulated board set, made at first use with the boards of README.
Sim& sim();

int32_t handle_of(uint32_t number);

}  // namespace bxsim
