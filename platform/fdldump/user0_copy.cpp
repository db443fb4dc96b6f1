// SPDX-License-Identifier: Apache-2.0
#include "fdldump/user0_copy.h"

#include <fstream>
#include <iterator>
#include <vector>

#include "fdldump/pcap_reader.h"

namespace fdldump {
namespace {

constexpr size_t kLinkTypeAt = 20;  // in the 24-byte file header

}  // namespace

bool write_user0(const std::string& in, const std::string& out, std::string& error) {
  {
    PcapReader reader;
    if (!reader.open(in, error)) return false;
    if (reader.link_type() != kLinkTypeProfibusDl && reader.link_type() != kLinkTypeUser0) {
      error = in + ": link type " + std::to_string(reader.link_type()) + ", not 257 (PROFIBUS DL)";
      return false;
    }
  }
  std::ifstream source(in, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(source)),
                          std::istreambuf_iterator<char>());
  // The header's byte order is the file's: the magic number's first byte tells it.
  const bool little =
      static_cast<unsigned char>(bytes[0]) == 0xD4 || static_cast<unsigned char>(bytes[0]) == 0x4D;
  for (size_t i = 0; i < 4; ++i)
    bytes[kLinkTypeAt + i] = static_cast<char>(kLinkTypeUser0 >> (8 * (little ? i : 3 - i)) & 0xFF);
  std::ofstream target(out, std::ios::binary | std::ios::trunc);
  target.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  target.close();
  if (!target) {
    error = out + ": cannot be written";
    return false;
  }
  return true;
}

}  // namespace fdldump
