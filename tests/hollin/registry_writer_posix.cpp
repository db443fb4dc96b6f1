// SPDX-License-Identifier: Apache-2.0
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "hollin/registry_writer.h"

namespace registry_writer {
namespace {

struct Value {
  bool binary;
  std::string bytes;
};

// The program's own store file, named in HOLLIN_STORE before any test runs and removed at exit.
class Store {
 public:
  Store()
      : file_(std::filesystem::temp_directory_path() /
              ("hollin_store_" + std::to_string(getpid()) + ".txt")) {
    setenv("HOLLIN_STORE", file_.c_str(), 1);
    write();
  }
  ~Store() { std::filesystem::remove(file_); }

  void set(const std::string& key, const std::string& name, Value value) {
    keys_[key][name] = value;
    write();
  }
  void remove(const std::string& key) {
    keys_.erase(key);
    write();
  }

 private:
  static std::string hex(const std::string& bytes) {
    std::string text = "hex:";
    char byte[8];
    for (size_t i = 0; i < bytes.size(); ++i) {
      std::snprintf(byte, sizeof byte, "%s%02x", i == 0 ? "" : ",",
                    static_cast<unsigned char>(bytes[i]));
      text += byte;
    }
    return text;
  }

  void write() const {
    std::ofstream out(file_, std::ios::trunc);
    for (const auto& [key, values] : keys_) {
      out << '[' << key << "]\n";
      for (const auto& [name, value] : values) {
        out << name << '=' << (value.binary ? hex(value.bytes) : value.bytes) << '\n';
      }
    }
  }

  std::filesystem::path file_;
  std::map<std::string, std::map<std::string, Value>> keys_;
};

Store store;

}  // namespace

void set_string(const std::string& key, const std::string& name, const std::string& text) {
  store.set(key, name, Value{false, text});
}

void set_binary(const std::string& key, const std::string& name, const std::string& bytes) {
  store.set(key, name, Value{true, bytes});
}

void remove_key(const std::string& key) {
  store.remove(key);
}

}  // namespace registry_writer
