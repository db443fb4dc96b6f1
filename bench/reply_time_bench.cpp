// SPDX-License-Identifier: Apache-2.0
// The reply time of the board's slaves on a pseudo-terminal at 187.5 kBd, beside the floor of
// this machine, in one run: dpsim answers 1, 8 and 32 slaves on a timed pseudo-terminal, and a
// master here sends Data_Exchange round the slaves and times each reply from its request's
// write to its last byte. What the wire needs (the request's and the reply's 11 bits a
// character and min TSDR) is taken off; the rest is what the simulator adds. The floor is a bare
// pseudo-terminal echo: a thread that answers each write with one read and one write of the
// same reply, so the figure lies beside what any user-space slave could do here. Each exchange
// with the slaves alternates with one with the echo, so both answer at the same pace and under
// the same load. Fails when p99 is above 1.3 times the echo's p99 or p99.9 above 1.5 times the
// echo's p99.9. Also prints the share of replies that began later than the default slot time,
// the echo's beside it, and for comparison the echo timed back to back and an echo that keeps
// the wire's times as the medium does, its reply in two writes at the moments of its first and
// last characters: an exchange that takes the wire's 1.6 ms is caught by more of a busy host's
// stalls than one of 0.1 ms, whoever answers it. The master here and the echoes run as
// punctually as the line's own threads (real-time priority where the user may have it), so the
// floor is what a slave of the same standing could do.
//   dps_reply_bench DPSIM
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bus/line_setting.h"
#include "bus/precise_wait.h"
#include "bus/transport.h"
#include "bus/wire.h"
#include "fdl/dp_codes.h"
#include "fdl/dp_master.h"
#include "fdl/telegram_length.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t kBaud = 187500;
constexpr uint8_t kMinTsdr = 11;     // bit times, the slave's default
constexpr uint32_t kSlotBits = 100;  // the default slot time
constexpr int kExchanges = 20000;    // per figure, and as many of the echo
constexpr uint8_t kFirstStation = 5;

double us(Clock::duration d) {
  return std::chrono::duration<double, std::micro>(d).count();
}

double bits_us(uint64_t bits) {
  return static_cast<double>(bits) * 1e6 / kBaud;
}

// The reply of one request: its bytes, read until the telegram's length says it is whole.
Bytes read_reply(bus::Transport& line) {
  Bytes reply;
  uint8_t bytes[fdl::kMaxTelegram];
  const Clock::time_point give_up = Clock::now() + std::chrono::milliseconds(200);
  for (;;) {
    const size_t length = fdl::telegram_length(reply);
    if (length == fdl::kNoTelegram) return reply;
    if (length != 0 && reply.size() >= length) return Bytes(reply.begin(), reply.begin() + length);
    if (Clock::now() > give_up) return reply;
    const bus::Chunk chunk = line.read(bytes, sizeof bytes, 2);
    reply.insert(reply.end(), bytes, bytes + chunk.size);
  }
}

struct Figures {
  std::vector<double> extra_us;  // reply time less what the wire needs
  int late = 0;                  // replies that began later than the slot time
};

// The dpsim being timed, which a lost reply may mean has ended: then the run ends too, rather
// than timing the give-up of every request after.
std::atomic<pid_t> timed_dpsim{0};  // read by the signal handler too

// Stopped itself, the bench takes its dpsim along rather than leaving it on the link.
extern "C" void on_stop(int signal) {
  if (timed_dpsim != 0) ::kill(timed_dpsim, SIGKILL);
  ::_exit(128 + signal);
}

void stop_if_gone() {
  int status = 0;
  const pid_t pid = timed_dpsim;
  if (pid == 0 || ::waitpid(pid, &status, WNOHANG) != pid) return;
  std::fprintf(stderr, "dpsim ended during the run (status 0x%X)\n", static_cast<unsigned>(status));
  std::exit(1);
}

// Data_Exchange on one line, each timed into figures; TSYN of quiet comes before each request.
class Exchanges {
 public:
  Exchanges(bus::Transport& line, bool wire_times) : line_(line), wire_times_(wire_times) {}

  void time(uint8_t station, Figures& figures) {
    const Bytes request = master_.data_exchange(station, kOutputs);
    while (Clock::now() < quiet_ + kTsyn) {
    }
    const Clock::time_point sent = Clock::now();
    line_.write(request);
    const Bytes reply = read_reply(line_);
    if (reply.empty()) stop_if_gone();
    const Clock::time_point got = Clock::now();
    quiet_ = got;
    const double wire =
        wire_times_ ? bits_us(bus::kBitsPerCharacter * (request.size() + reply.size()) + kMinTsdr)
                    : 0;
    const double extra = us(got - sent) - wire;
    figures.extra_us.push_back(extra);
    if (extra + bits_us(kMinTsdr) > bits_us(kSlotBits)) ++figures.late;
  }

 private:
  static inline const Bytes kOutputs{1, 2, 3, 4};
  static inline const Clock::duration kTsyn =
      std::chrono::duration_cast<Clock::duration>(bus::bit_times(bus::kTsynBits, kBaud));

  bus::Transport& line_;
  bool wire_times_;
  fdl::DpMaster master_{1};
  Clock::time_point quiet_ = Clock::now();
};

double quantile(std::vector<double> values, double q) {
  std::sort(values.begin(), values.end());
  return values[static_cast<size_t>(q * static_cast<double>(values.size() - 1) + 0.5)];
}

// A pseudo-terminal pair whose slave side answers each read with a reply of the length of a
// Data_Exchange reply: at once with one write (the floor), or at the wire's times. It runs for
// the whole run.
class Echo {
 public:
  explicit Echo(bool wire_times) : wire_times_(wire_times) {
    fd_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    ::grantpt(fd_);
    ::unlockpt(fd_);
    const std::string path = ::ptsname(fd_);
    termios tio{};
    ::tcgetattr(fd_, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(fd_, TCSANOW, &tio);
    thread_ = std::thread([this] { answer(); });
    bus::LineSetting setting;
    std::string error;
    bus::device_setting(path, kBaud, setting, error);
    line_ = bus::open_transport(setting, "bench", error);
    if (!line_) {
      std::fprintf(stderr, "echo: %s\n", error.c_str());
      std::exit(1);
    }
  }
  ~Echo() {
    stop_ = true;
    thread_.join();
    line_.reset();
    ::close(fd_);
  }
  bus::Transport& line() { return *line_; }

 private:
  void answer() {
    bus::make_this_thread_punctual();
    fdl::DpMaster slave_side(5);
    const Bytes reply = slave_side.data_exchange(1, Bytes{4, 3, 2, 1});
    uint8_t bytes[256];
    while (!stop_) {
      pollfd ready{fd_, POLLIN, 0};
      if (::poll(&ready, 1, 100) <= 0) continue;
      const Clock::time_point heard = Clock::now();
      const ssize_t size = ::read(fd_, bytes, sizeof bytes);
      if (size <= 0) continue;
      if (!wire_times_) {
        if (::write(fd_, reply.data(), reply.size()) < 0) return;
        continue;
      }
      const Clock::time_point request_end = heard + wire(static_cast<size_t>(size));
      bus::wait_precisely_until(request_end + kTsdr + wire(1));
      if (::write(fd_, reply.data(), reply.size() - 1) < 0) return;
      bus::wait_precisely_until(request_end + kTsdr + wire(reply.size()));
      if (::write(fd_, &reply.back(), 1) < 0) return;
    }
  }

  static Clock::duration wire(size_t characters) {
    return std::chrono::duration_cast<Clock::duration>(bus::wire_time(characters, kBaud));
  }
  static inline const Clock::duration kTsdr =
      std::chrono::duration_cast<Clock::duration>(bus::bit_times(kMinTsdr, kBaud));

  bool wire_times_;
  int fd_ = -1;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::unique_ptr<bus::Transport> line_;
};

// dpsim with the slaves on a timed pseudo-terminal at LINK.
pid_t start_dpsim(const char* dpsim, int slaves, const std::string& link) {
  const std::string plant = "reply_bench_" + std::to_string(slaves) + ".ini";
  std::ofstream file(plant);
  for (int n = 0; n < slaves; ++n)
    file << "[s" << n << "]\nstation = " << kFirstStation + n
         << "\nident = 0x1234\nconfig = 13 23\ninputs = echo\n\n";
  file.close();
  const std::string line = "pty," + link + "," + std::to_string(kBaud);
  const char* argv[] = {dpsim, "--line", line.c_str(), plant.c_str(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  ::unlink(link.c_str());
  pid_t pid = 0;
  ::setenv("BXLINK_TIMING", "wire", 1);
  if (posix_spawn(&pid, dpsim, &actions, nullptr, const_cast<char**>(argv), environ) != 0) {
    std::perror("dpsim");
    std::exit(1);
  }
  for (int i = 0; i < 100 && ::access(link.c_str(), F_OK) != 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return pid;
}

// Takes each slave to Data_Exch: Set_Prm and Chk_Cfg, then Slave_Diag until it is ready.
void start_up(bus::Transport& line, int slaves) {
  fdl::DpMaster master(1);
  fdl::PrmHeader prm;
  prm.ident_number = 0x1234;
  for (int n = 0; n < slaves; ++n) {
    const uint8_t station = static_cast<uint8_t>(kFirstStation + n);
    bool ready = false;
    for (int tries = 0; tries < 100 && !ready; ++tries) {
      line.write(master.set_prm(station, prm));
      read_reply(line);
      line.write(master.chk_cfg(station, Bytes{0x13, 0x23}));
      read_reply(line);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      line.write(master.data_exchange(station, Bytes{0, 0, 0, 0}));
      const fdl::SlaveReply reply = master.decode_reply(read_reply(line));
      ready = reply.present && reply.code != fdl::ResponseCode::rs;
    }
    if (!ready) {
      std::fprintf(stderr, "station %u never reached Data_Exch\n", station);
      std::exit(1);
    }
  }
}

void print(const char* name, const Figures& f) {
  const double late = 100.0 * f.late / static_cast<double>(f.extra_us.size());
  std::printf(
      "%-20s p50 %6.1f us  p99 %6.1f us  p99.9 %6.1f us  later than the slot time %5.2f %%\n", name,
      quantile(f.extra_us, 0.5), quantile(f.extra_us, 0.99), quantile(f.extra_us, 0.999), late);
}

// The figure of the slaves beside the echo's, timed in turn with them; the echo back to back
// and the echo at the wire's times for comparison.
bool report(int slaves, const Figures& f, const Figures& echo, const Figures& back_to_back,
            const Figures& wire_timed) {
  std::printf("%d slave%s on the line:\n", slaves, slaves == 1 ? "" : "s");
  print("  slaves", f);
  print("  echo", echo);
  print("  echo, back to back", back_to_back);
  print("  echo, wire's times", wire_timed);
  const double r99 = quantile(f.extra_us, 0.99) / quantile(echo.extra_us, 0.99);
  const double r999 = quantile(f.extra_us, 0.999) / quantile(echo.extra_us, 0.999);
  const bool met = r99 <= 1.3 && r999 <= 1.5;
  std::printf("  p99 %.2f x the echo's (target <= 1.3), p99.9 %.2f x (target <= 1.5): %s\n", r99,
              r999, met ? "met" : "MISSED");
  std::printf("  p99 %.2f x, p99.9 %.2f x the echo's at the wire's times (for comparison)\n",
              quantile(f.extra_us, 0.99) / quantile(wire_timed.extra_us, 0.99),
              quantile(f.extra_us, 0.999) / quantile(wire_timed.extra_us, 0.999));
  return met;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: dps_reply_bench DPSIM\n");
    return 2;
  }
  std::printf(
      "reply time at %u Bd, less the wire's times and min TSDR (%u bit times); slot "
      "time %u bit times = %.0f us\n",
      kBaud, kMinTsdr, kSlotBits, bits_us(kSlotBits));
  ::signal(SIGINT, on_stop);
  ::signal(SIGTERM, on_stop);
  bus::make_this_thread_punctual();  // the master that times the replies
  Echo echo(false);
  Echo wire_timed_echo(true);
  bool met = true;
  for (const int slaves : {1, 8, 32}) {
    const std::string link = "reply_bench_line";
    const pid_t dpsim = start_dpsim(argv[1], slaves, link);
    timed_dpsim = dpsim;
    bus::LineSetting setting;
    std::string error;
    bus::device_setting(link, kBaud, setting, error);
    std::unique_ptr<bus::Transport> line = bus::open_transport(setting, "bench", error);
    if (!line) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
    start_up(*line, slaves);
    Exchanges with_slaves(*line, true);
    Exchanges with_echo(echo.line(), false);
    Exchanges with_wire_timed_echo(wire_timed_echo.line(), true);
    Figures figures;
    Figures floor;
    Figures wire_timed;
    for (int i = 0; i < kExchanges; ++i) {
      with_echo.time(kFirstStation, floor);
      with_slaves.time(static_cast<uint8_t>(kFirstStation + i % slaves), figures);
      with_wire_timed_echo.time(kFirstStation, wire_timed);
    }
    Figures back_to_back;
    for (int i = 0; i < kExchanges; ++i) with_echo.time(kFirstStation, back_to_back);
    met = report(slaves, figures, floor, back_to_back, wire_timed) && met;
    line.reset();
    timed_dpsim = 0;
    ::kill(dpsim, SIGINT);
    ::waitpid(dpsim, nullptr, 0);
  }
  return met ? 0 : 1;
}
