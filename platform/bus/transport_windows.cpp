// SPDX-License-Identifier: Apache-2.0
// Windows: a serial port (COMn or \\.\COMn), 8E1, binary, no flow control. Pseudo-terminals
// are POSIX only.
#include <windows.h>

#include <cctype>
#include <string>
#include <string_view>

#include "bus/transport.h"
#include "bus/wire.h"

namespace bus {

namespace {

std::string os_error(const std::string& what) {
  const DWORD code = GetLastError();
  char text[256] = {};
  const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, code, 0, text, sizeof text, nullptr);
  std::string message(text, n);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                              message.back() == ' ' || message.back() == '.'))
    message.pop_back();
  if (message.empty()) message = "error " + std::to_string(code);
  return what + ": " + message;
}

// COM10 and above open only through the device namespace, so every bare COMn goes there.
std::string device_name(const std::string& path) {
  const bool bare = path.size() > 3 && (path[0] == 'C' || path[0] == 'c') &&
                    (path[1] == 'O' || path[1] == 'o') && (path[2] == 'M' || path[2] == 'm');
  return bare ? "\\\\.\\" + path : path;
}

constexpr DWORD kLineErrors = CE_RXPARITY | CE_FRAME | CE_OVERRUN | CE_BREAK | CE_RXOVER;

class WindowsTransport final : public Transport {
 public:
  explicit WindowsTransport(HANDLE port) : port_(port) {}
  ~WindowsTransport() override { CloseHandle(port_); }

  // The port tells that a character was damaged, not which: the whole read is dropped, which
  // drops the half telegram it belonged to as the other lines do.
  Chunk read(uint8_t* bytes, size_t room, int timeout_ms) override {
    DWORD n = 0;
    if ((timeout_ms != timeout_ms_ && !wait_at_most(timeout_ms)) ||
        !ReadFile(port_, bytes, static_cast<DWORD>(room), &n, nullptr)) {
      Sleep(static_cast<DWORD>(timeout_ms));  // a failing port is not polled in a busy loop
      return {};
    }
    DWORD errors = 0;
    if (ClearCommError(port_, &errors, nullptr) && (errors & kLineErrors) != 0) return {0, true};
    return {n, false};
  }

  void discard_input() override { PurgeComm(port_, PURGE_RXCLEAR); }

  bool write(std::span<const uint8_t> bytes) override {
    size_t done = 0;
    while (done < bytes.size()) {
      DWORD n = 0;
      if (!WriteFile(port_, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &n,
                     nullptr) ||
          n == 0)
        return false;
      done += n;
    }
    return true;
  }

  // A read returns at once with what has come, waits for the first character when nothing has,
  // and gives up after timeout_ms.
  bool wait_at_most(int timeout_ms) {
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = MAXDWORD;
    timeouts.ReadTotalTimeoutMultiplier = MAXDWORD;
    timeouts.ReadTotalTimeoutConstant = static_cast<DWORD>(timeout_ms);
    timeouts.WriteTotalTimeoutConstant = 1000;  // a stuck port does not hold the reader
    if (!SetCommTimeouts(port_, &timeouts)) return false;
    timeout_ms_ = timeout_ms;
    return true;
  }

 private:
  HANDLE port_;
  int timeout_ms_ = -1;
};

bool set_8e1(HANDLE port, uint32_t baud) {
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  if (!GetCommState(port, &dcb)) return false;
  dcb.BaudRate = baud;  // any rate, also those without a CBR_ constant
  dcb.ByteSize = 8;
  dcb.Parity = EVENPARITY;
  dcb.StopBits = ONESTOPBIT;
  dcb.fBinary = TRUE;
  dcb.fParity = TRUE;
  dcb.fOutxCtsFlow = FALSE;
  dcb.fOutxDsrFlow = FALSE;
  dcb.fDtrControl = DTR_CONTROL_ENABLE;
  dcb.fDsrSensitivity = FALSE;
  dcb.fOutX = FALSE;
  dcb.fInX = FALSE;
  dcb.fErrorChar = FALSE;
  dcb.fNull = FALSE;
  dcb.fRtsControl = RTS_CONTROL_ENABLE;
  dcb.fAbortOnError = FALSE;
  return SetCommState(port, &dcb) != 0;
}

}  // namespace

std::string device_identity(const std::string& path) {
  const std::string_view kNamespace = "\\\\.\\";
  std::string name = path.rfind(kNamespace, 0) == 0 ? path.substr(kNamespace.size()) : path;
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name;
}

std::unique_ptr<Transport> open_transport(const LineSetting& setting, const std::string&,
                                          std::string& error) {
  if (setting.kind == LineSetting::Kind::pty) {
    error = "pseudo-terminals are not available on Windows (use COMn,BAUD)";
    return nullptr;
  }
  const std::string name = device_name(setting.path);
  const HANDLE port = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
  if (port == INVALID_HANDLE_VALUE) {
    error = os_error(setting.path);
    return nullptr;
  }
  if (!set_8e1(port, setting.baud)) {
    error = os_error(setting.path + " at " + std::to_string(setting.baud) + " Bd");
    CloseHandle(port);
    return nullptr;
  }
  auto line = std::make_unique<WindowsTransport>(port);
  if (!line->wait_at_most(idle_gap_ms(setting.baud))) {
    error = os_error(setting.path + ": time-outs");
    return nullptr;
  }
  PurgeComm(port, PURGE_RXCLEAR | PURGE_TXCLEAR);
  return line;
}

}  // namespace bus
