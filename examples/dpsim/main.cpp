// SPDX-License-Identifier: Apache-2.0
// dpsim: a plant of simulated DP slaves from one file, for testing a DP master with no
// hardware. Each slave of the plant opens on a board of its own, and all the boards share the
// first one's line: a pseudo-terminal (the default on Linux), a serial device, or the in-memory
// link with the board's built-in master.
//
//   dpsim [--line memory|pty[,LINK[,BAUD]]|DEVICE,BAUD|COMn,BAUD] [--seconds N]
//         [--capture FILE] [--http [ADDRESS:]PORT] [--quiet] PLANT
//   dpsim --write-gsd DIR PLANT
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bus_monitor.h"
#include "bxlink/bxlink_control.h"
#include "cli/command_line.h"
#include "commands.h"
#include "dpslave.h"
#include "live_plant.h"
#include "plant.h"
#include "plant_gsd.h"
#include "slave.h"
#include "web_api.h"
#include "web_server.h"

namespace {

std::atomic<bool> stop_now{false};

extern "C" void on_signal(int) {
  stop_now.store(true);
}

const char kUsage[] =
    "usage: dpsim [--line memory|pty[,LINK[,BAUD]]|DEVICE,BAUD|COMn,BAUD] [--seconds N]\n"
    "             [--capture FILE] [--http [ADDRESS:]PORT] [--quiet] PLANT\n"
    "       dpsim --write-gsd DIR PLANT\n"
    "       dpsim --help | --version\n"
    "Runs every slave of the PLANT file on one bus line until Ctrl-C, SIGTERM or N seconds.\n"
    "--write-gsd writes DIR/NAME.gsd for each slave without a gsd file, and runs none.\n"
    "--line memory runs the board's built-in master (BXLINK_MASTER=default unless set).\n"
    "--http serves a live web view of the plant on ADDRESS (127.0.0.1 unless given):PORT\n"
    "(0: a free port, printed), with a JSON API; --quiet prints only state changes, faults\n"
    "and the summary.\n"
    "\n"
    "A process holds 32 slaves at most; several share one bus through fdlbus (Linux,\n"
    "fdlbus --help), each on an endpoint of its own. 126 stations from four plant files:\n"
    "  fdlbus --baud 187500 /tmp/bus-m /tmp/bus-1 /tmp/bus-2 /tmp/bus-3 /tmp/bus-4 &\n"
    "  for n in 1 2 3 4; do dpsim --line /tmp/bus-$n,187500 plant$n.ini & done\n"
    "  dpmaster --config master.ini /tmp/bus-m 187500   # or a master of your own there,\n"
    "                                                    # or on /dev/ttyUSB0,187500 in\n"
    "                                                    # fdlbus's endpoints\n";

// The reader of standard input outlives main's slaves (a read cannot be cut short); the plant
// takes its commands only while main still has them.
LivePlant live_plant;

void read_commands() {
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    const LivePlant::Result result = live_plant.run(line);
    if (result.outcome != LivePlant::Outcome::posted &&
        result.outcome != LivePlant::Outcome::printed)
      std::fprintf(stderr, "dpsim: %s\n", result.message.c_str());
  }
}

struct Options {
  std::string line;
  std::string capture;
  std::string write_gsd;  // a folder: write the plant's GSD files there, run nothing
  long seconds = 0;       // 0: until a signal
  std::string plant;
  bool quiet = false;
  std::string http_address;  // empty: no web view
  uint16_t http_port = 0;
  bool own_capture = false;  // made for the web view's bus panel, removed at the end
};

// --http [ADDRESS:]PORT; the address is this host's own unless one is given. Empty when the
// value is one, else why not.
std::string parse_http(const std::string& value, Options& options) {
  const size_t colon = value.rfind(':');
  std::string address = colon == std::string::npos ? "127.0.0.1" : value.substr(0, colon);
  const std::string port = colon == std::string::npos ? value : value.substr(colon + 1);
  if (address.size() > 2 && address.front() == '[' && address.back() == ']')
    address = address.substr(1, address.size() - 2);  // [::1]:8080
  char* end = nullptr;
  const long number = std::strtol(port.c_str(), &end, 10);
  if (port.empty() || *end != 0 || number < 0 || number > 65535 || address.empty())
    return value + ": [ADDRESS:]PORT wanted, PORT 0 to 65535";
  options.http_address = address;
  options.http_port = uint16_t(number);
  return "";
}

// The options in any order: -1 to run on, else the status to exit with.
int parse_options(int argc, char** argv, Options& options) {
#ifdef _WIN32
  options.line = "memory";  // the board has no pseudo-terminals on Windows
#else
  options.line = "pty";
#endif
  CLI::App app("", "dpsim");
  app.add_option("--line", options.line)->type_name("LINE");
  app.add_option("--seconds", options.seconds)->type_name("N")->check(CLI::Range(1L, 86400L * 365));
  app.add_option("--capture", options.capture)->type_name("FILE");
  std::string http;  // its check keeps the address and port in options
  app.add_option("--http", http)->check([&options](const std::string& value) {
    return parse_http(value, options);
  });
  app.add_flag("--quiet", options.quiet);
  app.add_option("--write-gsd", options.write_gsd)->type_name("DIR");
  app.add_option("PLANT", options.plant)->required();
  const std::string usage = std::string(kUsage) + kCommandHelp;
  return cli::parse(app, argc, argv, usage.c_str(),
                    std::to_string(DPS_VERSION_MAJOR) + "." + std::to_string(DPS_VERSION_MINOR) +
                        "." + std::to_string(DPS_VERSION_PATCH));
}

void set_env(const std::string& name, const std::string& value, bool overwrite = true) {
#ifdef _WIN32
  if (!overwrite && std::getenv(name.c_str()) != nullptr) return;
  _putenv_s(name.c_str(), value.c_str());
#else
  setenv(name.c_str(), value.c_str(), overwrite ? 1 : 0);
#endif
}

bool is_fifo(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_fifo(path, ec);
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

// The web view's bus panel reads the line from a capture: without --capture, dpsim makes one of
// its own in the temporary folder.
void capture_for_web_view(Options& options) {
  if (options.http_address.empty() || !options.capture.empty()) return;
  std::error_code ec;
  const std::filesystem::path folder = std::filesystem::temp_directory_path(ec);
  if (ec) return;
  const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  options.capture = (folder / ("dpsim-web-" + std::to_string(stamp) + ".pcap")).string();
  options.own_capture = true;
}

// Why the first board's line (which every board shares) or its capture is not as asked; empty
// when it is.
std::string line_problem() {
  char text[512] = "";
  if (bxc_line_problem(board_name(0).c_str(), text, sizeof text) != 0) return {};
  return text;
}

// The capture closes when the library unloads; its counts are read while it is open.
void capture_summary(const Options& options) {
  if (options.own_capture) return;
  uint32_t recorded = 0, lost = 0;
  if (!options.capture.empty() && bxc_capture_counts(board_name(0).c_str(), &recorded, &lost) == 0)
    std::printf("dpsim: capture %s: %u telegrams recorded, %u lost\n", options.capture.c_str(),
                unsigned(recorded), unsigned(lost));
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (const int status = parse_options(argc, argv, options); status >= 0) return status;
  capture_for_web_view(options);
  set_board_environment(options);
  std::vector<PlantSlave> plant;
  std::string error;
  if (!read_plant(options.plant.c_str(), plant, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 2;
  }
  if (!options.write_gsd.empty()) {
    if (write_plant_gsd(options.write_gsd, plant, error)) return 0;
    std::fprintf(stderr, "dpsim: %s\n", error.c_str());
    return 1;
  }
  set_quiet(options.quiet);
  // The web view listens before any slave opens: an address taken stops dpsim with nothing on
  // the bus.
  WebServer web;
  const WebApi api(live_plant, options.line);
  if (!options.http_address.empty()) {
    std::string why;
    if (!web.listen(options.http_address, options.http_port, why)) {
      std::fprintf(stderr, "dpsim: --http %s:%u: %s\n", options.http_address.c_str(),
                   unsigned(options.http_port), why.c_str());
      return 1;
    }
  }
  std::signal(SIGINT, on_signal);
  std::signal(SIGTERM, on_signal);

  std::vector<std::unique_ptr<SimSlave>> slaves;
  bool all_open = true;
  for (size_t i = 0; i < plant.size(); ++i) {
    slaves.push_back(std::make_unique<SimSlave>(plant[i], board_name(i)));
    all_open = slaves.back()->open() && all_open;
  }
  // The first start chose the line: one the board could not take as asked is refused, not
  // run on the in-memory link in its place.
  const std::string problem = line_problem();
  if (!problem.empty()) {
    std::fprintf(stderr, "dpsim: --line %s%s%s: %s\n", options.line.c_str(),
                 options.own_capture || options.capture.empty() ? "" : " --capture ",
                 options.own_capture ? "" : options.capture.c_str(), problem.c_str());
    for (auto& slave : slaves) slave->close();
    return 2;
  }
  std::printf("dpsim: %zu slaves on line %s\n", plant.size(), options.line.c_str());
  std::fflush(stdout);

  std::vector<std::thread> threads;
  if (all_open)
    for (auto& slave : slaves) threads.emplace_back([&slave] { slave->serve(stop_now); });
  live_plant.attach(&slaves);
  // The status table and the web view read the bus from the capture once the line has made it
  // (a FIFO is its reader's, not ours).
  BusMonitor bus;
  if (!options.capture.empty() && !is_fifo(options.capture)) {
    bus.start(options.capture);
    live_plant.read_bus(&bus);
  }
  // Requests that came while the slaves opened have waited for them.
  if (!options.http_address.empty()) {
    web.serve([&api](const std::string& method, const std::string& target,
                     const std::string& body) { return api.answer(method, target, body); });
    const bool v6 = options.http_address.find(':') != std::string::npos;
    std::printf("dpsim: web view on http://%s%s%s:%u/\n", v6 ? "[" : "",
                options.http_address.c_str(), v6 ? "]" : "", unsigned(web.port()));
    std::fflush(stdout);
  }
  std::thread(read_commands).detach();
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(options.seconds);
  while (all_open && !stop_now.load() &&
         (options.seconds == 0 || std::chrono::steady_clock::now() < end))
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  stop_now.store(true);
  live_plant.attach(nullptr);
  for (std::thread& t : threads) t.join();
  web.stop();
  live_plant.read_bus(nullptr);
  bus.stop();
  for (auto& slave : slaves) slave->close();
  for (auto& slave : slaves) slave->summary();
  capture_summary(options);
  if (options.own_capture) {
    std::error_code ec;
    std::filesystem::remove(options.capture, ec);  // the board may still hold it open (Windows)
  }
  return all_open ? 0 : 1;
}
