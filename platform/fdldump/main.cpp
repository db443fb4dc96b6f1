// SPDX-License-Identifier: Apache-2.0
// fdldump: prints the telegrams of a bus capture (pcap, link type 257), one line each.
#include <cstdio>
#include <cstring>
#include <string>

#include "fdldump/pcap_reader.h"
#include "fdldump/telegram_text.h"
#include "fdldump/time_text.h"

namespace {

constexpr uint32_t kLinkTypeProfibusDl = 257;

int usage() {
  std::fprintf(stderr,
               "usage: fdldump [-v] FILE\n"
               "  prints each telegram of the capture FILE (pcap, link type 257): time since the\n"
               "  first, direction, frame, addresses, FC, SAPs, DP service, data; -v also the\n"
               "  fields of Set_Prm, the configuration and the diagnosis\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  bool verbose = false;
  const char* path = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-v") == 0)
      verbose = true;
    else if (path == nullptr && argv[i][0] != '-')
      path = argv[i];
    else
      return usage();
  }
  if (path == nullptr) return usage();

  fdldump::PcapReader reader;
  std::string error;
  if (!reader.open(path, error)) {
    std::fprintf(stderr, "fdldump: %s\n", error.c_str());
    return 1;
  }
  if (reader.link_type() != kLinkTypeProfibusDl) {
    std::fprintf(stderr, "fdldump: %s: link type %u, not 257 (PROFIBUS DL)\n", path,
                 static_cast<unsigned>(reader.link_type()));
    return 1;
  }
  fdldump::TelegramText text;
  fdldump::PcapRecord record;
  uint64_t first = 0;
  for (bool any = false; reader.next(record); any = true) {
    if (!any) first = record.time_us;
    std::printf("%s  %s\n", fdldump::time_since(first, record.time_us).c_str(),
                text.line(record.bytes).c_str());
    if (verbose)
      for (const std::string& detail : text.details()) std::printf("%s\n", detail.c_str());
  }
  if (reader.truncated()) std::printf("(the last record is cut short)\n");
  return 0;
}
