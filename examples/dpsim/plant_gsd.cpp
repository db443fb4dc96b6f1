// SPDX-License-Identifier: Apache-2.0
#include "plant_gsd.h"

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "dpslave.h"
#include "gsd/user_prm.h"
#include "gsd/writer.h"

namespace {

// The DP-V1 alarm types of the GSD's *_Alarm_supp keywords, as the plant's alarms key names
// them (a pull/plug alarm is two types).
struct AlarmSupp {
  // A pointer to the member, so that one table serves both ways: take_gsd reads the keyword's flag
  // through it and write_plant_gsd sets it.
  gsd::Alarms::Type gsd::Alarms::*type;
  std::vector<uint8_t> types;
};
const AlarmSupp kAlarmSupp[] = {{&gsd::Alarms::diagnostic, {1}},
                                {&gsd::Alarms::process, {2}},
                                {&gsd::Alarms::pull_plug, {3, 4}},
                                {&gsd::Alarms::status, {5}},
                                {&gsd::Alarms::update, {6}}};

// The rates of the board's serial lines, with what a software slave promises at each (about
// 10 ms, as in the board's own GSD file).
const gsd::BaudRate kBoardRates[] = {{9600, true, 100},
                                     {19200, true, 200},
                                     {45450, true, 500},
                                     {93750, true, 1000},
                                     {187500, true, 2000}};

// Only a relative name is put behind the folder. A second character ':' marks a Windows drive.
// FILE must not be empty, which read_gsd sees to.
std::string in_folder(const std::string& dir, const std::string& file) {
  const bool absolute =
      file.front() == '/' || file.front() == '\\' || (file.size() > 1 && file[1] == ':');
  return absolute || dir.empty() ? file : dir + "/" + file;
}

}  // namespace

bool take_gsd(PlantSlave& s, const std::string& dir, const GsdKeysGiven& given, std::string& why) {
  gsd::Gsd device;
  // The result is tested further down, so that the file's name is put right on both outcomes; a
  // failed read then skips the module selection.
  const bool read = gsd::read_gsd_file(in_folder(dir, s.gsd_file), device, why);
  device.file = s.gsd_file;  // later messages name it as the plant does
  // Must come before select_modules, so that the section's own limit is in the device when the
  // modules are chosen.
  if (given.max_modules) device.max_module = uint16_t(s.max_modules);
  std::vector<uint8_t> defaults;
  if (!read || !gsd::select_modules(device, s.gsd_module_names, s.gsd_modules, why) ||
      !gsd::build_user_prm(device, s.gsd_modules, {}, defaults, why))
    return why = "gsd: " + why, false;
  if (!given.ident) s.ident = device.ident_number;
  // A section with its own config had its lengths counted when the key was read; here they are
  // counted for the configuration the modules make.
  if (!given.config) {
    s.config = gsd::module_config(device, s.gsd_modules);
    dps_error err{};
    if (DPS_calc_io_data_len(uint16_t(s.config.size()), s.config.data(), &s.in_len, &s.out_len,
                             &err) != DPS_CLASS_SUCCESS)
      return why = "gsd: the library refuses the modules' configuration", false;
  }
  if (!given.user_prm) s.user_prm = defaults;
  // There are now parameters to compare with, the section's own or the file's defaults, so the
  // rule that accepts everything ends.
  s.any_user_prm = false;
  if (!given.fail_safe) s.fail_safe = device.fail_safe;
  // A file that supports the pull/plug alarm, for example, adds both 3 and 4.
  if (!given.alarms && device.dpv1.slave)
    for (const AlarmSupp& a : kAlarmSupp)
      if ((device.alarms.*a.type).supp)
        s.alarm_types.insert(s.alarm_types.end(), a.types.begin(), a.types.end());
  // The result stays within what the class2_connections key allows: a count of 0 becomes 1, and 8
  // becomes 3.
  if (!given.class2_connections && device.dpv1.c2_read_write_supp)
    s.class2_connections = std::clamp<uint16_t>(device.dpv1.c2_max_count_channels, 1, 3);
  s.gsd = std::move(device);
  // Comes last because diag_fits_gsd looks at s.gsd, which the line above has just filled.
  return diag_fits_gsd(s, s.diag.size(), why);
}

bool diag_fits_gsd(const PlantSlave& s, size_t diag_len, std::string& why) {
  // With a limit of 32, a diagnosis of 26 bytes fits and one of 27 does not.
  if (!s.gsd || 6 + diag_len <= s.gsd->max_diag_data_len) return true;
  why = "diag: 6 + " + std::to_string(diag_len) + " bytes pass the GSD's Max_Diag_Data_Len " +
        std::to_string(s.gsd->max_diag_data_len);
  return false;
}

bool write_plant_gsd(const std::string& dir, const std::vector<PlantSlave>& plant,
                     std::string& error) {
  for (const PlantSlave& s : plant) {
    // A slave made from a GSD file already has one to import.
    if (s.gsd) continue;
    gsd::PlainSlave plain;
    plain.model_name = s.name.substr(0, 32);
    plain.module_name = "configuration";
    plain.ident_number = s.ident;
    plain.config = s.config;
    plain.user_prm = s.user_prm;
    plain.max_diag_data_len = uint16_t(std::max<size_t>(6 + s.diag.size(), 6));
    plain.fail_safe = s.fail_safe;
    plain.freeze_mode_supp = plain.sync_mode_supp = true;
    // Every board slave serves class-1 reads and writes, and class-2 connections.
    plain.dpv1.slave = true;
    plain.dpv1.c1_read_write_supp = true;
    plain.dpv1.c1_max_data_len = 240;
    plain.dpv1.c1_response_timeout = 100;
    plain.dpv1.wd_base_1ms_supp = true;
    plain.dpv1.c2_read_write_supp = true;
    plain.dpv1.c2_max_data_len = 240;
    plain.dpv1.c2_response_timeout = 100;
    // 0 stands for the board's default, which the file has to state as a number: 2.
    plain.dpv1.c2_max_count_channels = s.class2_connections ? s.class2_connections : 2;
    plain.dpv1.max_initiate_pdu_length = 244;
    // One listed type is enough to set its keyword, so pull alone also announces plug.
    for (const AlarmSupp& a : kAlarmSupp)
      for (uint8_t type : a.types)
        if (std::find(s.alarm_types.begin(), s.alarm_types.end(), type) != s.alarm_types.end())
          (plain.alarms.*a.type).supp = true;
    plain.baud_rates.assign(std::begin(kBoardRates), std::end(kBoardRates));
    std::string text;
    const std::string path = dir + "/" + s.name + ".gsd";
    if (!gsd::write_plain_gsd(plain, text, error))
      return error = "[" + s.name + "]: " + error, false;
    // Replaces a file of that name. Binary mode keeps the line ends just as the writer made them.
    std::ofstream out(path, std::ios::binary);
    out << text;
    // Flushed before the test, because a write error may show only when the buffer goes out. A
    // file that could not be opened is caught here too.
    if (!out.flush()) return error = path + ": cannot be written", false;
    std::printf("dpsim: [%s] written to %s\n", s.name.c_str(), path.c_str());
  }
  return true;
}
