// SPDX-License-Identifier: Apache-2.0
// fdldump: prints the telegrams of a bus capture (pcap, link type 257 or 147), one line each;
// with --follow, as the capture grows.
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "cli/command_line.h"
#include "fdldump/pcap_reader.h"
#include "fdldump/telegram_text.h"
#include "fdldump/time_text.h"
#include "fdldump/user0_copy.h"

#ifndef FDLDUMP_VERSION
#define FDLDUMP_VERSION "unknown"
#endif

namespace {

const char kUsage[] =
    "usage: fdldump [-v] FILE\n"
    "       fdldump [-v] --follow FILE\n"
    "       fdldump --write-user0 IN OUT\n"
    "       fdldump --help | --version\n"
    "  prints each telegram of the capture FILE (pcap, link type 257, or 147 as --write-user0\n"
    "  writes it): time since the first, direction, frame, addresses, FC, SAPs, DP service,\n"
    "  data; -v also the fields of each DP service.\n"
    "  --follow     prints the telegrams of a capture still being written as they come, until\n"
    "               Ctrl-C or SIGTERM (it waits for FILE to appear)\n"
    "  --write-user0 IN OUT\n"
    "               copies the capture IN to OUT with link type 147 (USER0) in its header, for\n"
    "               a Wireshark that knows no link type 257\n"
    "Exit status: 0; 1 when FILE is no such capture or ends inside a record; 2 for a wrong\n"
    "command line.\n";

constexpr auto kPoll = std::chrono::milliseconds(50);

std::atomic<bool> stop_now{false};

extern "C" void on_signal(int) {
  stop_now.store(true);
}

struct Options {
  bool verbose = false;
  bool follow = false;
  std::string path;
  std::vector<std::string> user0;  // --write-user0's IN and OUT
};

class Printer {
 public:
  explicit Printer(bool verbose) : verbose_(verbose) {}
  void print(const fdldump::PcapRecord& record) {
    if (!any_) first_ = record.time_us;
    any_ = true;
    std::printf("%s  %s\n", fdldump::time_since(first_, record.time_us).c_str(),
                text_.line(record.bytes).c_str());
    if (verbose_)
      for (const std::string& detail : text_.details()) std::printf("%s\n", detail.c_str());
  }

 private:
  bool verbose_;
  bool any_ = false;
  uint64_t first_ = 0;
  fdldump::TelegramText text_;
};

bool open_capture(const std::string& path, fdldump::PcapReader& reader) {
  std::string error;
  if (!reader.open(path, error)) {
    std::fprintf(stderr, "fdldump: %s\n", error.c_str());
    return false;
  }
  if (reader.link_type() != fdldump::kLinkTypeProfibusDl &&
      reader.link_type() != fdldump::kLinkTypeUser0) {
    std::fprintf(stderr, "fdldump: %s: link type %u, not 257 (PROFIBUS DL) or 147 (USER0)\n",
                 path.c_str(), static_cast<unsigned>(reader.link_type()));
    return false;
  }
  return true;
}

int dump(const Options& options) {
  fdldump::PcapReader reader;
  if (!open_capture(options.path, reader)) return 1;
  Printer printer(options.verbose);
  fdldump::PcapRecord record;
  while (reader.next(record)) printer.print(record);
  if (!reader.truncated()) return 0;
  std::fflush(stdout);
  std::fprintf(stderr, "fdldump: %s: the file ends inside a record (cut short)\n",
               options.path.c_str());
  return 1;
}

uint64_t size_of(const std::string& path) {
  std::error_code ec;
  const uintmax_t size = std::filesystem::file_size(path, ec);
  return ec ? 0 : size;
}

// A capture still being written: its header may not be there yet, a record may be half
// written, and a new run of the writer may start the file over.
int follow(const Options& options) {
  std::signal(SIGINT, on_signal);
  std::signal(SIGTERM, on_signal);
  constexpr uint64_t kHeader = 24;
  while (!stop_now.load()) {
    while (!stop_now.load() && size_of(options.path) < kHeader) std::this_thread::sleep_for(kPoll);
    if (stop_now.load()) break;
    fdldump::PcapReader reader;
    if (!open_capture(options.path, reader)) return 1;
    Printer printer(options.verbose);
    fdldump::PcapRecord record;
    while (!stop_now.load()) {
      if (reader.next_written(record)) {
        printer.print(record);
        continue;
      }
      std::fflush(stdout);
      if (size_of(options.path) < reader.position()) {
        std::fprintf(stderr, "fdldump: %s: the file starts over\n", options.path.c_str());
        break;
      }
      std::this_thread::sleep_for(kPoll);
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  CLI::App app("", "fdldump");
  app.add_flag("-v", options.verbose);
  CLI::Option* follows = app.add_flag("--follow", options.follow);
  app.add_option("--write-user0", options.user0)
      ->expected(2)
      ->type_name("IN OUT")
      ->excludes(follows);
  app.add_option("FILE", options.path);
  if (const int status = cli::parse(app, argc, argv, kUsage, FDLDUMP_VERSION); status >= 0)
    return status;
  if (options.user0.empty() == options.path.empty())
    return cli::refuse(
        "fdldump", options.path.empty() ? "no FILE given" : "--write-user0 IN OUT takes no FILE");
  if (!options.user0.empty()) {
    std::string error;
    if (fdldump::write_user0(options.user0[0], options.user0[1], error)) return 0;
    std::fprintf(stderr, "fdldump: %s\n", error.c_str());
    return 1;
  }
  return options.follow ? follow(options) : dump(options);
}
