// SPDX-License-Identifier: Apache-2.0
// dpmaster: the simulated class-1 DP master as a program of its own, on a serial device or a
// pseudo-terminal (for example the one the simulated board opens for BXLINK_LINE_SIM1=pty), or
// on Windows a COM port.
//   dpmaster [--config FILE] [--class2] DEVICE [BAUD]     (dpmaster --help tells more)
// Exit status 0 when the scenario completed, 3 when the only failures were slaves locked by
// another master.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "dpmaster/bus_line.h"
#include "dpmaster/class2_master.h"
#include "dpmaster/scenario.h"

namespace {

const char kUsage[] =
    "usage: dpmaster [--config FILE] [--class2] DEVICE [BAUD]\n"
    "       dpmaster --help\n"
    "\n"
    "Takes DP slaves through the master's scenario on a serial device, pseudo-terminal or\n"
    "COM port (raw 8E1): start-up, data exchange, Sync, Freeze, Clear, DP-V1 read and\n"
    "write, diagnosis, watchdog stop. Several slaves (\"[slave NAME]\" sections) are\n"
    "polled in one cycle.\n"
    "\n"
    "  --config FILE  \"key = value\" lines over the defaults (master 1, station 5,\n"
    "                 ident 0x1234, cfg 13 23, echo_xor 0xFF, ...), one \"[slave NAME]\"\n"
    "                 section per slave when there are several, described in the\n"
    "                 archive's share/doc/dpslave/platform/dpmaster/README.md\n"
    "  --class2       a class-2 master instead (as `class = 2` in the file): opens a\n"
    "                 connection to each slave, reads dpv1_read, writes dpv1_write and reads\n"
    "                 it back, Data_Transport, Idle, the slave's send timeout, Abort; it\n"
    "                 needs no class-1 master and shares the line with no other master\n"
    "  DEVICE         the line, for example the pseudo-terminal of BXLINK_LINE_SIM1=pty,PATH,\n"
    "                 or COM3 on Windows\n"
    "  BAUD           9600, 19200 (the default), 45450, 93750, 187500, 500000, 1500000,\n"
    "                 3000000, 6000000 or 12000000, as far as the device takes it\n"
    "\n"
    "A slave that another master has locked (its diagnosis names that master) is asked\n"
    "again for up to start_timeout_ms (10000 by default) to come free; then the master\n"
    "reports \"station N is locked by master M\" and gives that slave up.\n"
    "\n"
    "Exit status: 0 the scenario (or the class-2 run) completed for every slave, 1 a step\n"
    "failed, 2 a usage, configuration or device error, 3 the only failures were slaves locked\n"
    "by another master.\n";

int usage(const std::string& why) {
  std::fprintf(stderr, "dpmaster: %s\n%s", why.c_str(), kUsage);
  return 2;
}

void print(const std::string& line) {
  std::printf("master  %s\n", line.c_str());
  std::fflush(stdout);
}

int run_class2(const std::vector<dpmaster::MasterConfig>& slaves, dpmaster::MasterLine& line) {
  const std::vector<dpmaster::Class2Result> results =
      dpmaster::run_class2_plant(slaves, line, print);
  for (const std::string& summary : dpmaster::class2_summary_lines(slaves, results)) print(summary);
  return std::all_of(results.begin(), results.end(),
                     [](const dpmaster::Class2Result& r) { return r.completed; })
             ? 0
             : 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<dpmaster::MasterConfig> slaves{dpmaster::MasterConfig{}};
  std::string error;
  int arg = 1;
  if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (arg < argc && std::string(argv[arg]) == "--config" && arg + 1 >= argc)
    return usage("--config wants a FILE");
  if (arg + 1 < argc && std::string(argv[arg]) == "--config") {
    if (!dpmaster::load_master_plan(argv[arg + 1], slaves, error)) {
      std::fprintf(stderr, "dpmaster: %s: %s\n", argv[arg + 1], error.c_str());
      return 2;
    }
    arg += 2;
  }
  if (arg < argc && std::string(argv[arg]) == "--class2") {
    for (dpmaster::MasterConfig& slave : slaves) slave.master_class = 2;
    ++arg;
  }
  if (arg < argc && argv[arg][0] == '-') return usage(std::string("unknown option ") + argv[arg]);
  if (argc - arg < 1) return usage("no DEVICE given");
  if (argc - arg > 2) return usage("too many arguments");
  const std::string device = argv[arg];
  unsigned long baud = 19200;
  if (argc - arg == 2 && !dpmaster::parse_number(argv[arg + 1], baud))
    return usage(std::string("BAUD: \"") + argv[arg + 1] + "\" is not a number");
  std::unique_ptr<dpmaster::MasterLine> line = dpmaster::open_bus_line(
      device, static_cast<uint32_t>(std::min<unsigned long>(baud, UINT32_MAX)), error);
  if (!line) {
    std::fprintf(stderr, "dpmaster: %s\n", error.c_str());
    return 2;
  }
  std::string stations;
  for (const dpmaster::MasterConfig& slave : slaves)
    stations += (stations.empty() ? "" : ", ") + std::to_string(slave.station);
  print("on " + device + " at " + std::to_string(baud) + " Bd as master " +
        std::to_string(slaves.front().master) + ", station" + (slaves.size() > 1 ? "s " : " ") +
        stations + (dpmaster::is_class2(slaves) ? ", class 2" : ""));
  if (dpmaster::is_class2(slaves)) return run_class2(slaves, *line);
  const std::vector<dpmaster::MasterResult> results = dpmaster::run_plant(slaves, *line, print);
  for (const std::string& summary : dpmaster::summary_lines(slaves, results)) print(summary);
  using dpmaster::MasterResult;
  const auto all = [&results](bool (*holds)(const MasterResult&)) {
    return std::all_of(results.begin(), results.end(), holds);
  };
  if (all([](const MasterResult& r) { return r.completed; })) return 0;
  const bool only_locks =
      all([](const MasterResult& r) { return r.completed || r.locked_by != r.kNotLocked; });
  return only_locks ? 3 : 1;
}
