// SPDX-License-Identifier: Apache-2.0
// fdlbus: a virtual RS-485 segment joining several pseudo-terminals, one endpoint for each
// program on the bus (dpsim, dpmaster, a user's master); runs until Ctrl-C or SIGTERM.
//   fdlbus [--baud BAUD] ENDPOINT ENDPOINT...     (fdlbus --help tells more)
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bus/capture.h"
#include "bus/transport.h"
#include "bus/wire.h"
#include "cli/command_line.h"
#include "fdlbus/segment.h"

namespace {

// Opens one transport for each endpoint named on the command line and runs a reader thread for
// each, plus one delivery thread. Readers put the bytes they read on a shared Segment, which
// schedules them as characters on a wire; the delivery thread sleeps until the first run is due,
// then writes it to the endpoints and feeds the capture. One mutex guards the Segment, and one
// condition variable wakes both kinds of thread. The main thread waits for a stop signal, then
// stops and joins the others before it prints the final count.
const char kUsage[] =
    "usage: fdlbus [--baud BAUD] [--capture FILE] ENDPOINT ENDPOINT...\n"
    "       fdlbus --help | --version\n"
    "\n"
    "A virtual RS-485 segment joining its endpoints, each the line of one program on the\n"
    "bus: a pseudo-terminal per LINK (a symlink to it, made and removed by fdlbus), or a\n"
    "serial device (DEVICE,BAUD at the segment's BAUD). What one endpoint sends\n"
    "reaches all the others as a wire carries it (11 bits a character at BAUD); two that\n"
    "send at once garble each other's characters (they arrive as 0x00). A program may close\n"
    "its endpoint and open it again. Runs until Ctrl-C or SIGTERM.\n"
    "\n"
    "  --baud BAUD  9600, 19200 (the default), 45450, 93750, 187500, 500000, 1500000,\n"
    "               3000000, 6000000 or 12000000; the programs open their LINK at the same\n"
    "  --capture FILE  every telegram on the segment into FILE, a pcap file (fdldump FILE\n"
    "               decodes it); garbled ones are not telegrams and are passed over\n"
    "  ENDPOINT     LINK, a path for the symlink of a pseudo-terminal fdlbus makes; or\n"
    "               DEVICE,BAUD, a serial device (or another program's pseudo-terminal)\n"
    "               whose own UART keeps its times; at least two endpoints\n"
    "\n"
    "A plant of 126 stations from four plant files of up to 32 slaves each, with dpmaster\n"
    "(or a master of your own on /tmp/bus-m, or on a serial port: /dev/ttyUSB0,187500):\n"
    "  fdlbus --baud 187500 /tmp/bus-m /tmp/bus-1 /tmp/bus-2 /tmp/bus-3 /tmp/bus-4 &\n"
    "  for n in 1 2 3 4; do dpsim --line /tmp/bus-$n,187500 plant$n.ini & done\n"
    "  dpmaster --config master.ini /tmp/bus-m 187500\n"
    "(scripts/lib/bus_plant.sh of the sources writes such plant files; a master of your own\n"
    "on a serial port: /dev/ttyUSB0,187500 in place of /tmp/bus-m. Give it a slot time of\n"
    "some milliseconds: the slaves answer from user space.)\n"
    "\n"
    "Exit status: 0 when stopped, 2 a wrong argument or an endpoint that cannot be made.\n";

struct Options {
  uint32_t baud = 19200;
  std::string capture;
  std::vector<std::string> endpoints;  // as given
};

int refuse(const std::string& why) {
  return cli::refuse("fdlbus", why);
}

// Empty when TEXT is a DP rate, else why not.
std::string dp_rate(const std::string& text) {
  char* end = nullptr;
  const unsigned long value = std::strtoul(text.c_str(), &end, 10);
  // strtoul alone is too lenient: on empty text it also leaves end at the terminator, and a minus
  // sign it turns into a large unsigned value. Text such as "19200x" fails because end stops at
  // the x.
  if (!text.empty() && *end == '\0' && text[0] != '-' && bus::rate_of(value)) return "";
  return text + " is no DP rate (" + bus::rate_list() + ")";
}

// An endpoint as given: LINK (no comma) or DEVICE,BAUD at the segment's rate; false, told.
bool endpoint_setting(const std::string& word, uint32_t baud, bus::LineSetting& setting) {
  // The comma alone decides the form, so the path of a LINK cannot contain one.
  if (word.find(',') == std::string::npos) {
    setting.kind = bus::LineSetting::Kind::pty;
    setting.path = word;
    setting.baud = baud;
    return true;
  }
  std::string error;
  setting = bus::parse_line_setting(word.c_str(), error);
  // refuse is called for its message only: the comma operator drops its status and yields false,
  // which main turns into exit status 2.
  if (setting.kind != bus::LineSetting::Kind::device)
    return refuse(word + " is neither a LINK nor DEVICE,BAUD"), false;
  // The Segment has a single character time for all endpoints. At 19200 Bd a character of 11 bits
  // takes about 573 us, while a device at 9600 Bd would need twice that and fall behind.
  if (setting.baud != baud)
    return refuse(setting.path + " at " + std::to_string(setting.baud) + " Bd on a segment at " +
                  std::to_string(baud) + " Bd"),
           false;
  return true;
}

// The segment shared by the endpoints' readers and the thread that delivers the characters.
class Bus {
 public:
  Bus(uint32_t baud, std::vector<std::unique_ptr<bus::Transport>> endpoints,
      std::shared_ptr<bus::Capture> capture)
      : segment_(baud, endpoints.size()),
        endpoints_(std::move(endpoints)),
        capture_(std::move(capture)) {}

  void run_reader(size_t from) {
    // Some characters ahead at most, so a flood is held up by the wire as on a UART.
    const fdlbus::Clock::duration most = segment_.character_time() * 64;
    uint8_t bytes[256];
    while (!stopping_) {
      {
        std::unique_lock lock(guard_);
        // The backlog shrinks as time passes, without any notification, so the wait is timed and
        // the test repeated. At 19200 Bd the limit of 64 characters is about 37 ms and each wait
        // at most about 9 ms.
        while (!stopping_ && segment_.backlog(from, fdlbus::Clock::now()) > most)
          changed_.wait_for(lock, segment_.character_time() * 16);
      }
      // Reads without the lock, so a quiet endpoint holds up neither the other readers nor the
      // delivery. One byte of the buffer is kept back: after a full read of 255, bytes[255] is
      // still free for the garbled mark.
      bus::Chunk chunk = endpoints_[from]->read(bytes, sizeof bytes - 1, 50);
      // A character a serial device read damaged goes on garbled.
      if (chunk.damaged) bytes[chunk.size++] = fdlbus::kGarbled;
      if (chunk.size == 0) continue;
      std::lock_guard lock(guard_);
      segment_.send(from, {bytes, chunk.size}, fdlbus::Clock::now());
      // The delivery thread may be asleep on an idle wire or until a later time, and must look at
      // the schedule again.
      changed_.notify_all();
    }
  }

  void run_delivery() {
    // Only this thread touches these buffers, which is why they can be written out after the lock
    // is released.
    std::vector<std::vector<uint8_t>> out(endpoints_.size());
    std::unique_lock lock(guard_);
    while (!stopping_) {
      const auto next = segment_.next_due();
      if (!next) {
        changed_.wait_for(lock, std::chrono::milliseconds(50));
        continue;
      }
      if (fdlbus::Clock::now() < *next) {
        // After waking, the loop asks for next_due again instead of delivering at once: meanwhile
        // the first run may have grown, which moves its due time.
        changed_.wait_until(lock, *next);
        continue;
      }
      for (const fdlbus::Character& c : segment_.take_due(fdlbus::Clock::now())) {
        // With three endpoints, a good character from 1 goes to 0 and 2, but a garbled one goes to
        // all three, its senders included.
        for (size_t to = 0; to < out.size(); ++to)
          if (c.garbled || to != c.from) out[to].push_back(c.byte);
        if (capture_) record(c);
      }
      changed_.notify_all();
      // Readers can go on putting characters on the wire while the writes are made.
      lock.unlock();
      // A write never waits: what an endpoint nobody reads has no room for is lost.
      for (size_t to = 0; to < out.size(); ++to) {
        if (!out[to].empty()) static_cast<void>(endpoints_[to]->write(out[to]));
        out[to].clear();
      }
      lock.lock();
    }
  }

  // A pause longer than a character between two drops half a telegram, as a reader's gap does.
  void record(const fdlbus::Character& c) {
    // If a character lasts 10 and the last one ended at 100, a start at 110 still continues the
    // telegram, and a start at 111 does not.
    if (c.start > wire_free_ + segment_.character_time()) capture_->idle();
    capture_->incoming({&c.byte, 1});
    wire_free_ = c.start + segment_.character_time();
  }

  void stop() {
    // The flag is set under the lock although it is atomic: otherwise a thread that has just
    // tested it and is about to wait would miss the notification.
    std::lock_guard lock(guard_);
    stopping_ = true;
    changed_.notify_all();
  }

  uint64_t garbled() {
    std::lock_guard lock(guard_);
    return segment_.garbled();
  }

 private:
  std::mutex guard_;
  std::condition_variable changed_;
  // Atomic because run_reader tests it in its outer loop without the lock.
  std::atomic<bool> stopping_{false};
  // Must stay declared before endpoints_: members are initialised in this order, and the
  // constructor takes endpoints.size() for this one before the vector is moved away.
  fdlbus::Segment segment_;
  std::vector<std::unique_ptr<bus::Transport>> endpoints_;
  std::shared_ptr<bus::Capture> capture_;  // the delivering thread's alone
  fdlbus::Clock::time_point wire_free_{};  // when the last character recorded ended
};

}  // namespace

int main(int argc, char** argv) {
  Options options;
  CLI::App app("", "fdlbus");
  app.add_option("--baud", options.baud)->type_name("BAUD")->check(dp_rate);
  app.add_option("--capture", options.capture)->type_name("FILE");
  app.add_option("ENDPOINT", options.endpoints);
  // A negative status means go on; any other ends the program as its exit status.
  if (const int status = cli::parse(app, argc, argv, kUsage, FDLBUS_VERSION); status >= 0)
    return status;
  if (options.endpoints.size() < 2) return refuse("a segment needs at least two endpoints");
  // All endpoints are checked before the first is opened, so a wrong argument is refused before
  // any pseudo-terminal is made.
  std::vector<bus::LineSetting> settings(options.endpoints.size());
  for (size_t i = 0; i < settings.size(); ++i)
    if (!endpoint_setting(options.endpoints[i], options.baud, settings[i])) return 2;

  // Ctrl-C and SIGTERM are taken by sigwait below, in no other thread.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  // Threads inherit the mask of their creator, so this has to come before the first is started. A
  // signal that arrives while the endpoints are being opened stays pending until sigwait takes it.
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  std::shared_ptr<bus::Capture> capture;
  if (!options.capture.empty()) {
    std::string error;
    capture = bus::Capture::open(options.capture, error);
    if (!capture) {
      std::fprintf(stderr, "fdlbus: %s\n", error.c_str());
      return 2;
    }
  }
  std::vector<std::unique_ptr<bus::Transport>> endpoints;
  for (size_t i = 0; i < settings.size(); ++i) {
    std::string error;
    std::unique_ptr<bus::Transport> endpoint =
        bus::open_transport(settings[i], "fdlbus: endpoint " + std::to_string(i + 1), error);
    if (!endpoint) {
      std::fprintf(stderr, "fdlbus: %s\n", error.c_str());
      return 2;
    }
    endpoints.push_back(std::move(endpoint));
  }
  // Taken now, because the vector is moved into the Bus on the next line.
  const size_t count = endpoints.size();
  Bus segment(options.baud, std::move(endpoints), capture);
  std::vector<std::thread> threads;
  // i is captured by value since the loop changes it; segment may go by reference because the
  // threads are joined before main returns.
  for (size_t i = 0; i < count; ++i) threads.emplace_back([&segment, i] { segment.run_reader(i); });
  threads.emplace_back([&segment] { segment.run_delivery(); });
  std::printf("fdlbus: %zu endpoints at %u Bd\n", count, static_cast<unsigned>(options.baud));
  // Into a pipe or file stdout is fully buffered, and without the flush the line would not show
  // until the program ends.
  std::fflush(stdout);

  int signal = 0;
  sigwait(&stop_signals, &signal);
  segment.stop();
  for (std::thread& thread : threads) thread.join();
  std::printf("fdlbus: stopped; %llu characters garbled by senders at once\n",
              static_cast<unsigned long long>(segment.garbled()));
  return 0;
}
