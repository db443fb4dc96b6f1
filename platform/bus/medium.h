/* SPDX-License-Identifier: Apache-2.0 */
// One bus line as one medium: the stations attached to it hear every telegram on it, and the
// reply of the station a telegram is for goes back, with the taps every line shares applied
// (the capture records it, a test's reply faults make it late or corrupt). A medium carries the
// in-memory line, where its master hands requests in (carry), or a transport it opened, where a
// reader thread hears the line and a sender lets each reply go when it is due while the reader
// goes on hearing.
// The owner's lock (guard) guards the medium and its stations: everything not marked otherwise
// is called under it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "bus/capture.h"
#include "bus/line_setting.h"
#include "bus/station.h"
#include "bus/transport.h"

namespace bus {

// Milliseconds of the monotonic clock the stations count in.
uint64_t now_ms();

struct Heard {
  std::vector<uint8_t> bytes;  // empty: nothing to send
  uint8_t min_tsdr = 0;        // bit times the replying station waits before it sends
  uint32_t late_ms = 0;        // how much later than that a test made it (ReplyFaults)
};

class Medium {
 public:
  // who names the medium in its messages ("bxlink: board SIM1").
  // A medium that opened a transport is stopped (begin_stop, join, close) before it goes.
  Medium(std::mutex& guard, std::string who);
  Medium(const Medium&) = delete;
  Medium& operator=(const Medium&) = delete;

  // Stations hear in the order they attached; of two that reply, the first is heard.
  void attach(Station& station);
  void detach(Station& station);

  // Opens the setting's device or pseudo-terminal and starts the medium's threads; false, with
  // a text for error, when it does not open (the medium stays the in-memory line).
  bool open(const LineSetting& setting, std::string& error);
  // The open transport's setting, or the in-memory line's.
  const LineSetting& setting() const { return setting_; }
  // The in-memory line's rate and whether the medium keeps its wire times.
  void set_memory_line(uint32_t baud, bool timed);
  bool opened() const { return transport_ != nullptr; }

  void set_capture(std::shared_ptr<Capture> capture) { capture_ = std::move(capture); }
  Capture* capture() const { return capture_.get(); }

  // Characters on the line: every station hears them, the capture records them and the reply
  // unless it is late (late_reply records that when it leaves).
  Heard hear(std::span<const uint8_t> bytes);
  void late_reply(std::span<const uint8_t> bytes);
  // The line fell idle, or a character arrived damaged: half a telegram is dropped.
  void idle();

  // Not under the guard: a master's request on the in-memory line, and the reply it hears
  // within slot_ms (a late one comes after its delay; one later than the slot is none).
  std::vector<uint8_t> carry(std::span<const uint8_t> request, uint32_t slot_ms);
  // Not under the guard: lets ms pass; false when the medium is stopping.
  bool pause_ms(uint32_t ms);

  // Stopping: begin_stop under the guard tells the threads and waiting masters; join without
  // it waits for the medium's threads; close under it closes the transport and the capture.
  void begin_stop();
  void join();
  void close();
  bool stopping() const { return stopping_; }

 private:
  using Clock = std::chrono::steady_clock;

  // Characters of a reply waiting for the sender; a late one is recorded as it leaves.
  struct Outgoing {
    Clock::time_point due;
    std::vector<uint8_t> bytes;
    bool late = false;
  };

  // When a reply's first character is whole at the master and when its last one is.
  struct Due {
    Clock::time_point first;
    Clock::time_point last;
  };

  // Whether the medium keeps the wire's times itself: on the in-memory line and a
  // pseudo-terminal unless free; a serial device's UART keeps them on its own.
  bool times_wire() const;
  // The start of a request heard at heard_at: TSYN after the medium was last busy.
  Clock::time_point request_start(Clock::time_point heard_at) const;
  // The last bit of a request of size characters that started at start.
  Clock::time_point request_end(Clock::time_point start, size_t size) const;
  // When the reply to a request that ended at request_end is due, and the medium busy until
  // then. Under the guard.
  Due schedule(Clock::time_point request_end, const Heard& heard);
  // Waits until the time point; false when the medium is stopping. Not under the guard.
  bool wait_until(Clock::time_point until);

  // hear, with the request stamped at its last bit and the reply not recorded yet.
  Heard answer(std::span<const uint8_t> bytes, Clock::time_point last_bit);
  // The capture records a reply that is not late, stamped at its last bit.
  void record_reply(const Heard& heard, Clock::time_point last_bit);

  void read_line();
  void send_replies();
  void hold(std::vector<uint8_t> bytes, Clock::time_point due, bool late);
  void hold_reply(Heard& heard, const Due& due);
  void write_telegram(std::span<const uint8_t> bytes);

  std::mutex& guard_;
  std::string who_;
  LineSetting setting_;
  std::vector<Station*> stations_;
  std::shared_ptr<Capture> capture_;
  std::unique_ptr<Transport> transport_;
  std::thread reader_;
  std::thread sender_;
  // The sender's queue has a lock of its own, so that a reply never waits for the owner's lock
  // (the application's calls hold it) to leave; taken after the guard, never before it.
  std::mutex queue_;
  std::condition_variable queued_;
  std::deque<Outgoing> outgoing_;   // in the order they fall due; under queue_
  bool sender_stopping_ = false;    // under queue_
  Clock::time_point busy_until_{};  // the end of the last telegram on the wire
  std::condition_variable wake_;
  bool stopping_ = false;
  bool told_full_ = false;  // a dropped reply was reported (once per line); the sender's
};

}  // namespace bus
