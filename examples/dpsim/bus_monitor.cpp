// SPDX-License-Identifier: Apache-2.0
#include "bus_monitor.h"

#include <chrono>
#include <filesystem>

#include "fdl/dp_codes.h"
#include "fdl/telegram.h"
#include "fdldump/pcap_reader.h"

namespace {

constexpr auto kPoll = std::chrono::milliseconds(50);
constexpr size_t kHistory = 60;
constexpr uint8_t kFcRequest = 0x40;

// Negative answers of a responder, by the FC's code.
const struct {
  uint8_t code;
  const char* name;
} kRefusals[] = {{0x1, "UE (user error)"},
                 {0x2, "RR (no resources)"},
                 {0x3, "RS (SAP not activated)"},
                 {0x9, "NR (no response data)"},
                 {0xC, "RDL (no resources, data low)"},
                 {0xD, "RDH (no resources, data high)"}};

// Requests that want an answer: every one but SDN and the time event, to one station.
bool wants_reply(const fdl::Telegram& t) {
  const uint8_t code = t.fc & 0x0F;
  return code != 0x0 && code != 0x4 && code != 0x6 && t.da != fdl::kBroadcast;
}

uint64_t size_of(const std::string& path) {
  std::error_code ec;
  const uintmax_t size = std::filesystem::file_size(path, ec);
  return ec ? 0 : size;
}

}  // namespace

void BusMonitor::start(const std::string& path) {
  path_ = path;
  {
    std::lock_guard<std::mutex> hold(lock_);
    view_.capture = path;
  }
  thread_ = std::thread([this] { follow(); });
}

void BusMonitor::stop() {
  stop_.store(true);
  if (thread_.joinable()) thread_.join();
}

BusView BusMonitor::view() const {
  std::lock_guard<std::mutex> hold(lock_);
  return view_;
}

void BusMonitor::follow() {
  while (!stop_.load()) {
    fdldump::PcapReader reader;
    std::string error;
    if (size_of(path_) < 24 || !reader.open(path_, error)) {
      std::this_thread::sleep_for(kPoll);
      continue;
    }
    fdldump::PcapRecord record;
    while (!stop_.load()) {
      if (reader.next_written(record)) {
        take(record.bytes, record.time_us);
        continue;
      }
      if (size_of(path_) < reader.position()) break;  // a new run emptied the file
      const auto now = std::chrono::system_clock::now().time_since_epoch();
      std::lock_guard<std::mutex> hold(lock_);
      close_second(uint64_t(std::chrono::duration_cast<std::chrono::seconds>(now).count()));
      std::this_thread::sleep_for(kPoll);
    }
  }
}

// Seconds with no telegram count as seconds of silence, up to the given one.
void BusMonitor::close_second(uint64_t second) {
  if (current_.second == 0) current_.second = second;
  while (current_.second < second) {
    current_.cycle_ms = cycle_count_ != 0 ? cycle_sum_ / cycle_count_ : 0;
    view_.history.push_back(current_);
    if (view_.history.size() > kHistory) view_.history.pop_front();
    view_.per_second = current_.telegrams;
    if (current_.cycle_ms != 0) view_.cycle_ms = current_.cycle_ms;
    const uint64_t next = current_.second + 1;
    current_ = {};
    current_.second = next;
    cycle_sum_ = 0;
    cycle_count_ = 0;
  }
}

void BusMonitor::take(std::span<const uint8_t> bytes, uint64_t us) {
  fdl::Telegram t;
  const fdl::DecodeResult result = fdl::decode(bytes, t);
  std::lock_guard<std::mutex> hold(lock_);
  close_second(us / 1000000);
  ++view_.telegrams;
  ++current_.telegrams;
  if (result.status != fdl::DecodeStatus::complete) return;
  const bool reply =
      t.type == fdl::FrameType::sc || (t.type != fdl::FrameType::sd4 && (t.fc & kFcRequest) == 0);
  if (reply) {
    if (t.type == fdl::FrameType::sc && set_prm_pending_) view_.owners[asked_] = asker_;
    for (const auto& refusal : kRefusals)
      if (t.type != fdl::FrameType::sc && (t.fc & 0x0F) == refusal.code)
        ++view_.errors[refusal.name];
    awaiting_reply_ = false;
    set_prm_pending_ = false;
    return;
  }
  // A request, or the token: one still waiting for its answer got none.
  if (awaiting_reply_) {
    ++view_.errors["no reply"];
    ++current_.missed;
  }
  awaiting_reply_ = t.type != fdl::FrameType::sd4 && wants_reply(t);
  asked_ = t.da;
  asker_ = t.sa;
  set_prm_pending_ = t.has_dsap && t.dsap == fdl::dp::kSapSetPrm;
  const uint8_t code = t.fc & 0x0F;
  const bool data_exchange = !t.has_dsap && (code == 0xC || code == 0xD);
  if (!data_exchange) return;
  const auto last = last_poll_us_.find(t.da);
  if (last != last_poll_us_.end() && us > last->second) {
    cycle_sum_ += double(us - last->second) / 1000.0;
    ++cycle_count_;
  }
  last_poll_us_[t.da] = us;
}
