// SPDX-License-Identifier: Apache-2.0
// One captured telegram as text: direction, frame type, addresses, the frame control byte, the
// SAPs and the DP service they mean, the data in hex; and, when asked, the fields of Set_Prm,
// the configuration identifiers and the diagnosis.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "fdl/telegram.h"

namespace fdldump {

class TelegramText {
 public:
  // The line for the telegram in bytes (a record of the capture).
  std::string line(std::span<const uint8_t> bytes);
  // The decoded fields of the telegram line() was last given, one per line (none for most).
  const std::vector<std::string>& details() const { return details_; }

 private:
  std::string describe(const fdl::Telegram& t);
  std::string service_of(const fdl::Telegram& t) const;

  // The latest request, whose service names the answer to it.
  bool have_request_ = false;
  fdl::Telegram request_{};
  std::string request_service_;
  std::vector<std::string> details_;
};

}  // namespace fdldump
