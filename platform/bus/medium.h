/* SPDX-License-Identifier: Apache-2.0 */
// One bus line as one medium: the stations attached to it hear every telegram on it, and the
// reply of the station a telegram is for goes back, with the taps every line shares applied
// (the capture records it, a test's reply faults make it late or corrupt). A medium carries the
// in-memory line, where its master hands requests in (carry), or a transport it opened, where a
// reader thread hears the line and a late sender lets late replies go while the reader goes on.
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
  struct LateReply {
    std::chrono::steady_clock::time_point due;
    std::vector<uint8_t> bytes;
  };

  void read_line();
  void send_late();
  void hold_late(Heard& heard);
  void write_telegram(std::span<const uint8_t> bytes);
  std::chrono::microseconds min_tsdr_wait(const Heard& heard) const;

  std::mutex& guard_;
  std::string who_;
  LineSetting setting_;
  std::vector<Station*> stations_;
  std::shared_ptr<Capture> capture_;
  std::unique_ptr<Transport> transport_;
  std::thread reader_;
  std::thread late_sender_;
  std::deque<LateReply> late_;  // in the order they fall due
  std::condition_variable wake_;
  bool stopping_ = false;
  std::mutex writing_;      // one telegram at a time leaves on the transport
  bool told_full_ = false;  // a dropped reply was reported (once per line); under writing_
};

}  // namespace bus
