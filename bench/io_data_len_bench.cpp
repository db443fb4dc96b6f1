// SPDX-License-Identifier: Apache-2.0
// DPS_calc_io_data_len against a plain validating walk of the same grammar, one byte at a time,
// on each shape of configuration: all general identifiers, all special ones, general ones with
// a special one every 16 bytes, and a mix of random valid and invalid configurations.
#include <array>
#include <random>
#include <vector>

#include "bench_support.h"

namespace dps_bench {
namespace {

using Configuration = std::vector<uint8_t>;

// The walk the check is held against: each identifier in turn, its length bytes read as it
// goes; false when malformed.
bool validating_walk(const uint8_t* cfg, uint16_t len, uint16_t* in_total, uint16_t* out_total) {
  uint16_t in = 0, out = 0;
  auto length_byte = [](uint8_t b) {
    return static_cast<uint16_t>(((b & 0x3F) + 1) << ((b >> 6) & 1));
  };
  for (uint16_t i = 0; i < len;) {
    const uint8_t b = cfg[i];
    if (b & 0x30) {
      const uint16_t n = static_cast<uint16_t>(((b & 0x0F) + 1) << ((b >> 6) & 1));
      if (b & 0x10) in = static_cast<uint16_t>(in + n);
      if (b & 0x20) out = static_cast<uint16_t>(out + n);
      ++i;
      continue;
    }
    if ((b & 0x0F) == 15) return false;
    uint16_t at = static_cast<uint16_t>(i + 1);
    if (b & 0x80) {
      if (at >= len) return false;
      out = static_cast<uint16_t>(out + length_byte(cfg[at++]));
    }
    if (b & 0x40) {
      if (at >= len) return false;
      in = static_cast<uint16_t>(in + length_byte(cfg[at++]));
    }
    at = static_cast<uint16_t>(at + (b & 0x0F));
    if (at > len) return false;
    i = at;
  }
  if (in > DPS_MAX_DATA_LEN || out > DPS_MAX_DATA_LEN) return false;
  *in_total = in;
  *out_total = out;
  return true;
}

// 244 one-byte general identifiers, alternating input and output: 122 bytes each way.
std::vector<Configuration> all_general() {
  Configuration cfg(244);
  for (size_t i = 0; i < cfg.size(); ++i) cfg[i] = (i % 2 == 0) ? 0x10 : 0x20;
  return {cfg};
}

// 81 special identifiers of three bytes: one output and one input length byte, a byte each.
std::vector<Configuration> all_special() {
  Configuration cfg;
  for (int i = 0; i < 81; ++i) cfg.insert(cfg.end(), {0xC0, 0x00, 0x00});
  return {cfg};
}

// 244 bytes: every 16 bytes a three-byte special identifier, then 13 general ones.
std::vector<Configuration> mixed() {
  Configuration cfg;
  while (cfg.size() < 244) {
    if (cfg.size() % 16 == 0 && cfg.size() + 3 <= 244) {
      cfg.insert(cfg.end(), {0xC0, 0x00, 0x00});
    } else {
      cfg.push_back(cfg.size() % 2 == 0 ? 0x10 : 0x20);
    }
  }
  return {cfg};
}

// 64 configurations of random identifiers up to 244 bytes whose totals stay within 244, every
// other one spoilt in one random byte (most of those are then malformed somewhere along).
std::vector<Configuration> random_mix() {
  std::mt19937 random(17);
  auto below = [&](uint32_t n) { return static_cast<uint8_t>(random() % n); };
  std::vector<Configuration> configurations;
  for (int c = 0; c < 64; ++c) {
    Configuration cfg;
    const size_t length = 1 + below(244);
    unsigned in = 0, out = 0;
    while (cfg.size() < length) {
      Configuration id;
      unsigned more_in = 0, more_out = 0;
      if (below(2) == 0) {  // general: input, output or both, mostly short, now and then words
        const uint8_t count = below(4) == 0 ? below(16) : below(4);
        const uint8_t b = static_cast<uint8_t>((1 + below(3)) << 4 | count | (below(8) ? 0 : 0x40));
        const unsigned n = (count + 1u) << ((b >> 6) & 1);
        more_in = (b & 0x10) ? n : 0;
        more_out = (b & 0x20) ? n : 0;
        id = {b};
      } else {  // special: up to two length bytes and up to three manufacturer-specific bytes
        const uint8_t m = below(4);
        const uint8_t b = static_cast<uint8_t>(below(4) << 6 | m);
        id = {b};
        if (b & 0x80) id.push_back(below(4)), more_out = id.back() + 1u;
        if (b & 0x40) id.push_back(below(4)), more_in = id.back() + 1u;
        id.insert(id.end(), m, 0x55);
      }
      if (cfg.size() + id.size() > length || in + more_in > 244 || out + more_out > 244) break;
      cfg.insert(cfg.end(), id.begin(), id.end());
      in += more_in;
      out += more_out;
    }
    if (cfg.empty()) cfg.push_back(0x10);
    if (c % 2 == 1) cfg[below(static_cast<uint32_t>(cfg.size()))] = below(2) ? 0x0F : 0xC0;
    configurations.push_back(cfg);
  }
  return configurations;
}

// Both sides of one shape: each operation checks every configuration of the shape.
void add_shape(std::vector<Figure>& figures, const char* shape,
               const std::vector<Configuration>& configurations) {
  auto library = [configurations](uint64_t n) {
    uint16_t in = 0, out = 0;
    dps_error e;
    for (uint64_t i = 0; i < n; ++i) {
      for (const Configuration& cfg : configurations) {
        const uint8_t* bytes = cfg.data();
        keep(bytes);
        DPS_calc_io_data_len(static_cast<uint16_t>(cfg.size()), bytes, &in, &out, &e);
        keep(in);
        keep(out);
      }
    }
  };
  auto walk = [configurations](uint64_t n) {
    uint16_t in = 0, out = 0;
    for (uint64_t i = 0; i < n; ++i) {
      for (const Configuration& cfg : configurations) {
        const uint8_t* bytes = cfg.data();
        keep(bytes);
        bool ok = validating_walk(bytes, static_cast<uint16_t>(cfg.size()), &in, &out);
        keep(ok);
        keep(in);
        keep(out);
      }
    }
  };
  // Both must agree on every configuration, or the figure compares different work.
  for (const Configuration& cfg : configurations) {
    uint16_t in = 0, out = 0, want_in = 0, want_out = 0;
    dps_error e;
    const bool ok =
        validating_walk(cfg.data(), static_cast<uint16_t>(cfg.size()), &want_in, &want_out);
    const uint32_t result =
        DPS_calc_io_data_len(static_cast<uint16_t>(cfg.size()), cfg.data(), &in, &out, &e);
    expect(ok == (result == 0) && (!ok || (in == want_in && out == want_out)), shape);
  }
  figures.push_back({std::string("DPS_calc_io_data_len, ") + shape + " / validating walk",
                     Compare::time_ratio,
                     1.5,
                     {library},
                     {walk},
                     {},
                     {}});
}

}  // namespace

void add_io_data_len_figures(std::vector<Figure>& figures) {
  add_shape(figures, "244 general identifiers", all_general());
  add_shape(figures, "81 special identifiers", all_special());
  add_shape(figures, "a special one every 16 bytes", mixed());
  add_shape(figures, "64 random, half spoilt", random_mix());
}

}  // namespace dps_bench
