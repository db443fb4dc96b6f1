// SPDX-License-Identifier: Apache-2.0
// dpmaster: the simulated class-1 DP master as a program of its own, on a serial device or a
// pseudo-terminal (for example the one the simulated board opens for BXLINK_LINE_SIM1=pty), or
// on Windows a COM port.
//   dpmaster [--config FILE] [--class2 | --cycle] [--summary FILE] DEVICE [BAUD]
//   dpmaster --check FILE
// (dpmaster --help tells more). Exit status 0 when every slave completed, 1 when one failed,
// 2 for a wrong argument, 3 when the only failures were slaves locked by another master.
#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "dpmaster/bus_line.h"
#include "dpmaster/class2_master.h"
#include "dpmaster/scenario.h"
#include "dpmaster/summary_json.h"

namespace {

const char kUsage[] =
    "usage: dpmaster [--config FILE] [--class2 | --cycle] [--summary FILE] DEVICE [BAUD]\n"
    "       dpmaster --check FILE\n"
    "       dpmaster --help | --version\n"
    "\n"
    "Takes DP slaves through the master's scenario on a serial device, pseudo-terminal or\n"
    "COM port (raw 8E1): start-up, data exchange, Sync, Freeze, Clear, DP-V1 read and\n"
    "write, diagnosis, watchdog stop. Several slaves (\"[slave NAME]\" sections) are\n"
    "polled in one cycle.\n"
    "\n"
    "  --config FILE   \"key = value\" lines over the defaults (master 1, station 5,\n"
    "                  ident 0x1234, cfg 13 23, echo_xor 0xFF, ...), one \"[slave NAME]\"\n"
    "                  section per slave when there are several, described in the\n"
    "                  archive's share/doc/dpslave/platform/dpmaster/README.md\n"
    "  --class2        a class-2 master instead (as `class = 2` in the file): opens a\n"
    "                  connection to each slave, reads dpv1_read, writes dpv1_write and reads\n"
    "                  it back, Data_Transport, Idle, the slave's send timeout, Abort; it\n"
    "                  needs no class-1 master and shares the line with no other master\n"
    "  --cycle         starts every slave up and keeps it in Data_Exch (the outputs a\n"
    "                  counter, cycle_ms apart) until Ctrl-C or SIGTERM, with a status line\n"
    "                  per slave every 5 s and a summary at the end; a slave that falls\n"
    "                  out is started up again\n"
    "  --summary FILE  writes each slave's results to FILE as JSON at the end\n"
    "  --check FILE    reads FILE as --config does and runs nothing: no output and exit\n"
    "                  status 0 when the master takes it, else its error (FILE:LINE: ...)\n"
    "                  and 2\n"
    "  DEVICE          the line, for example the pseudo-terminal of BXLINK_LINE_SIM1=pty,PATH,\n"
    "                  or COM3 on Windows\n"
    "  BAUD            9600, 19200 (the default), 45450, 93750, 187500, 500000, 1500000,\n"
    "                  3000000, 6000000 or 12000000, as far as the device takes it\n"
    "\n"
    "A slave that another master has locked (its diagnosis names that master) is asked\n"
    "again for up to start_timeout_ms (10000 by default) to come free; then the master\n"
    "reports \"station N is locked by master M\" and gives that slave up. Ctrl-C or SIGTERM\n"
    "stops a class-1 run at its next cycle, and the summary follows (a class-2 run ends at\n"
    "once).\n"
    "\n"
    "Exit status: 0 the scenario (the class-2 run, the cycle until stopped) completed for\n"
    "every slave, 1 a slave failed, 2 a usage, configuration or device error, 3 the only\n"
    "failures were slaves locked by another master.\n";

int usage(const std::string& why) {
  return cli::refuse("dpmaster", why);
}

void print(const std::string& line) {
  std::printf("master  %s\n", line.c_str());
  std::fflush(stdout);
}

volatile std::sig_atomic_t g_stop = 0;

void on_stop(int) {
  g_stop = 1;
}

// Ctrl-C and SIGTERM end the run at the next cycle; what the master saw is still told. (glibc's
// signal() restarts interrupted reads, as the line wants.)
void catch_stop() {
  std::signal(SIGINT, on_stop);
  std::signal(SIGTERM, on_stop);
}

struct Options {
  std::string config;  // empty: the defaults
  std::string check;   // a master file to check, nothing run
  bool class2 = false;
  bool cycle = false;
  std::string summary;  // the JSON file, or empty
  std::string device;
  std::string baud = "19200";
};

// The options in any order before, between or after DEVICE and BAUD: -1 to run on, else the
// status to exit with.
int parse_options(int argc, char** argv, Options& options) {
  CLI::App app("", "dpmaster");
  app.add_option("--config", options.config)->type_name("FILE");
  app.add_option("--check", options.check)->type_name("FILE");
  CLI::Option* class2 = app.add_flag("--class2", options.class2);
  app.add_flag("--cycle", options.cycle)->excludes(class2);
  app.add_option("--summary", options.summary)->type_name("FILE");
  app.add_option("DEVICE", options.device);
  app.add_option("BAUD", options.baud);
  const int status = cli::parse(app, argc, argv, kUsage, DPMASTER_VERSION);
  if (status < 0 && options.check.empty() && options.device.empty())
    return usage("no DEVICE given");
  return status;
}

// The slaves of the master file (or the defaults) as the options make them; false, told, for a
// file or a combination the master cannot run.
bool load_slaves(const Options& options, std::vector<dpmaster::MasterConfig>& slaves) {
  const std::string& path = options.check.empty() ? options.config : options.check;
  std::string error;
  if (!path.empty() && !dpmaster::load_master_plan(path, slaves, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return false;
  }
  if (options.class2)
    for (dpmaster::MasterConfig& slave : slaves) slave.master_class = 2;
  if (options.cycle && dpmaster::is_class2(slaves))
    return usage("--cycle takes a class-1 master, not `class = 2`"), false;
  if (slaves.front().ttr != 0 && slaves.front().master > slaves.front().hsa)
    return usage("master " + std::to_string(slaves.front().master) + " is above hsa " +
                 std::to_string(slaves.front().hsa) + ": the token ring would never reach it"),
           false;
  return true;
}

bool write_summary(const std::string& path, const std::string& text) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << text;
  file.close();
  if (file) return true;
  std::fprintf(stderr, "dpmaster: %s: cannot write the summary\n", path.c_str());
  return false;
}

template <class Result>
bool all_completed(const std::vector<Result>& results) {
  return std::all_of(results.begin(), results.end(), [](const Result& r) { return r.completed; });
}

int exit_status(const std::vector<dpmaster::Class2Result>& results) {
  return all_completed(results) ? 0 : 1;
}

int exit_status(const std::vector<dpmaster::MasterResult>& results) {
  using dpmaster::MasterResult;
  if (all_completed(results)) return 0;
  const bool only_locks = std::all_of(results.begin(), results.end(), [](const MasterResult& r) {
    return r.completed || r.locked_by != r.kNotLocked;
  });
  return only_locks ? 3 : 1;
}

int run_class2(const std::vector<dpmaster::MasterConfig>& slaves, dpmaster::MasterLine& line,
               const Options& options) {
  const std::vector<dpmaster::Class2Result> results =
      dpmaster::run_class2_plant(slaves, line, print);
  for (const std::string& summary : dpmaster::class2_summary_lines(slaves, results)) print(summary);
  const int status = exit_status(results);
  if (!options.summary.empty() &&
      !write_summary(options.summary, dpmaster::summary_json(status, slaves, results)))
    return 2;
  return status;
}

int run_class1(const std::vector<dpmaster::MasterConfig>& slaves, dpmaster::MasterLine& line,
               const Options& options) {
  catch_stop();
  dpmaster::CycleOptions cycle;
  cycle.stop = [] { return g_stop != 0; };
  const std::vector<dpmaster::MasterResult> results =
      options.cycle ? dpmaster::run_until_stopped(slaves, line, print, cycle)
                    : dpmaster::run_plant(slaves, line, print, cycle);
  for (const std::string& summary : options.cycle ? dpmaster::cycle_summary_lines(slaves, results)
                                                  : dpmaster::summary_lines(slaves, results))
    print(summary);
  const int status = exit_status(results);
  const std::string run = options.cycle ? "cycle" : "scenario";
  if (!options.summary.empty() &&
      !write_summary(options.summary, dpmaster::summary_json(run, status, slaves, results)))
    return 2;
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (const int status = parse_options(argc, argv, options); status >= 0) return status;
  std::vector<dpmaster::MasterConfig> slaves{dpmaster::MasterConfig{}};
  if (!load_slaves(options, slaves)) return 2;
  if (!options.check.empty()) return 0;
  const std::string& device = options.device;
  unsigned long baud = 19200;
  if (!dpmaster::parse_number(options.baud, baud))
    return usage("BAUD: \"" + options.baud + "\" is not a number");
  std::string error;
  std::unique_ptr<dpmaster::MasterLine> line = dpmaster::open_bus_line(
      device, static_cast<uint32_t>(std::min<unsigned long>(baud, UINT32_MAX)), error,
      slaves.front().ttr, slaves.front().master, slaves.front().hsa);
  if (!line) {
    std::fprintf(stderr, "dpmaster: %s\n", error.c_str());
    return 2;
  }
  std::string stations;
  for (const dpmaster::MasterConfig& slave : slaves)
    stations += (stations.empty() ? "" : ", ") + std::to_string(slave.station);
  print("on " + device + " at " + std::to_string(baud) + " Bd as master " +
        std::to_string(slaves.front().master) + ", station" + (slaves.size() > 1 ? "s " : " ") +
        stations + (dpmaster::is_class2(slaves) ? ", class 2" : "") +
        (options.cycle ? ", cycling until stopped" : ""));
  return dpmaster::is_class2(slaves) ? run_class2(slaves, *line, options)
                                     : run_class1(slaves, *line, options);
}
