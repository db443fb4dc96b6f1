// SPDX-License-Identifier: Apache-2.0
// dpsim: a plant of simulated DP slaves from one file, for testing a DP master with no
// hardware. Each slave of the plant opens on a board of its own, and all the boards share the
// first one's line: a pseudo-terminal (the default on Linux), a serial device, or the in-memory
// link with the board's built-in master.
//
//   dpsim [--line memory|pty[,LINK[,BAUD]]|DEVICE,BAUD|COMn,BAUD] [--seconds N]
//         [--capture FILE] PLANT
//   dpsim --write-gsd DIR PLANT
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bxlink/bxlink_control.h"
#include "commands.h"
#include "plant.h"
#include "plant_gsd.h"
#include "slave.h"

namespace {

std::atomic<bool> stop_now{false};

extern "C" void on_signal(int) {
  stop_now.store(true);
}

const char kUsage[] =
    "usage: dpsim [--line memory|pty[,LINK[,BAUD]]|DEVICE,BAUD|COMn,BAUD] [--seconds N]\n"
    "             [--capture FILE] PLANT\n"
    "       dpsim --write-gsd DIR PLANT\n"
    "Runs every slave of the PLANT file on one bus line until Ctrl-C, SIGTERM or N seconds.\n"
    "--write-gsd writes DIR/NAME.gsd for each slave without a gsd file, and runs none.\n"
    "--line memory runs the board's built-in master (BXLINK_MASTER=default unless set).\n"
    "\n"
    "A process holds 32 slaves at most; several share one bus through fdlbus (Linux,\n"
    "fdlbus --help), each on an endpoint of its own. 126 stations from four plant files:\n"
    "  fdlbus --baud 187500 /tmp/bus-m /tmp/bus-1 /tmp/bus-2 /tmp/bus-3 /tmp/bus-4 &\n"
    "  for n in 1 2 3 4; do dpsim --line /tmp/bus-$n,187500 plant$n.ini & done\n"
    "  dpmaster --config master.ini /tmp/bus-m 187500   # or a master of your own there,\n"
    "                                                    # or on /dev/ttyUSB0,187500 in\n"
    "                                                    # fdlbus's endpoints\n";

// The reader of standard input outlives main's slaves (a read cannot be cut short), so it
// posts only while main still has them.
std::mutex slaves_lock;
std::vector<std::unique_ptr<SimSlave>>* live_slaves = nullptr;  // under slaves_lock

void post_command(const Command& command) {
  std::lock_guard<std::mutex> hold(slaves_lock);
  if (live_slaves == nullptr) return;
  bool found = false;
  for (auto& slave : *live_slaves)
    if (command.name.empty() || slave->name() == command.name) {
      slave->post(command);
      found = true;
    }
  if (!found) std::fprintf(stderr, "dpsim: no slave [%s]\n", command.name.c_str());
}

void read_commands() {
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    Command command;
    std::string why;
    if (parse_command(line, command, why))
      post_command(command);
    else
      std::fprintf(stderr, "dpsim: %s\n", why.c_str());
  }
}

struct Options {
  std::string line;
  std::string capture;
  std::string write_gsd;  // a folder: write the plant's GSD files there, run nothing
  long seconds = 0;       // 0: until a signal
  const char* plant = nullptr;
};

bool parse_options(int argc, char** argv, Options& options) {
#ifdef _WIN32
  options.line = "memory";  // the board has no pseudo-terminals on Windows
#else
  options.line = "pty";
#endif
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--help") {
      std::printf("%s%s", kUsage, kCommandHelp);
      std::exit(0);
    } else if (arg == "--line" && has_value) {
      options.line = argv[++i];
    } else if (arg == "--write-gsd" && has_value) {
      options.write_gsd = argv[++i];
    } else if (arg == "--capture" && has_value) {
      options.capture = argv[++i];
    } else if (arg == "--seconds" && has_value) {
      char* end = nullptr;
      options.seconds = std::strtol(argv[++i], &end, 10);
      if (*end != 0 || options.seconds <= 0 || options.seconds > 86400 * 365) return false;
    } else if (arg.rfind("--", 0) != 0 && options.plant == nullptr) {
      options.plant = argv[i];
    } else {
      return false;
    }
  }
  return options.plant != nullptr;
}

void set_env(const std::string& name, const std::string& value, bool overwrite = true) {
#ifdef _WIN32
  if (!overwrite && std::getenv(name.c_str()) != nullptr) return;
  _putenv_s(name.c_str(), value.c_str());
#else
  setenv(name.c_str(), value.c_str(), overwrite ? 1 : 0);
#endif
}

std::string board_name(size_t i) {
  return "PLANT" + std::to_string(i + 1);
}

// The board reads these at its first use and first start, so they are set before any
// dpslave call: board PLANT1 takes the line, every other board joins it.
void set_board_environment(const Options& options) {
  std::string boards;
  for (size_t i = 0; i < kMaxPlantSlaves; ++i) {
    boards += (i ? "," : "") + board_name(i);
    if (i > 0) set_env("BXLINK_LINE_" + board_name(i), "shared:" + board_name(0));
  }
  set_env("BXLINK_BOARDS", boards);
  set_env("BXLINK_LINE_" + board_name(0), options.line);
  if (options.line == "memory") set_env("BXLINK_MASTER", "default", false);
  if (!options.capture.empty()) set_env("BXLINK_CAPTURE_" + board_name(0), options.capture);
}

// The capture closes when the library unloads; its counts are read while it is open.
void capture_summary(const Options& options) {
  uint32_t recorded = 0, lost = 0;
  if (!options.capture.empty() && bxc_capture_counts(board_name(0).c_str(), &recorded, &lost) == 0)
    std::printf("dpsim: capture %s: %u telegrams recorded, %u lost\n", options.capture.c_str(),
                unsigned(recorded), unsigned(lost));
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parse_options(argc, argv, options)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  set_board_environment(options);
  std::vector<PlantSlave> plant;
  std::string error;
  if (!read_plant(options.plant, plant, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 2;
  }
  if (!options.write_gsd.empty()) {
    if (write_plant_gsd(options.write_gsd, plant, error)) return 0;
    std::fprintf(stderr, "dpsim: %s\n", error.c_str());
    return 1;
  }
  std::signal(SIGINT, on_signal);
  std::signal(SIGTERM, on_signal);

  std::vector<std::unique_ptr<SimSlave>> slaves;
  bool all_open = true;
  for (size_t i = 0; i < plant.size(); ++i) {
    slaves.push_back(std::make_unique<SimSlave>(plant[i], board_name(i)));
    all_open = slaves.back()->open() && all_open;
  }
  std::printf("dpsim: %zu slaves on line %s\n", plant.size(), options.line.c_str());
  std::fflush(stdout);

  std::vector<std::thread> threads;
  if (all_open)
    for (auto& slave : slaves) threads.emplace_back([&slave] { slave->serve(stop_now); });
  {
    std::lock_guard<std::mutex> hold(slaves_lock);
    live_slaves = &slaves;
  }
  std::thread(read_commands).detach();
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(options.seconds);
  while (all_open && !stop_now.load() &&
         (options.seconds == 0 || std::chrono::steady_clock::now() < end))
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  stop_now.store(true);
  {
    std::lock_guard<std::mutex> hold(slaves_lock);
    live_slaves = nullptr;
  }
  for (std::thread& t : threads) t.join();
  for (auto& slave : slaves) slave->close();
  for (auto& slave : slaves) slave->summary();
  capture_summary(options);
  return all_open ? 0 : 1;
}
