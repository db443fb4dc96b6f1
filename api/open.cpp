// SPDX-License-Identifier: Apache-2.0
// DPS_open: checks the slave's identity, parameterisation, configuration and limits, opens the
// instance's two channels, hands everything to the board, and takes a slot of the table.
#include <cstdint>

#include "api/status.h"
#include "channel/bxlink.h"
#include "channel/exchange.h"
#include "channel/opcodes.h"
#include "dpslave.h"
#include "instance/api_lock.h"
#include "instance/board_name.h"
#include "instance/instance_table.h"
#include "trace/trace_records.h"

namespace dps {
namespace {

constexpr uint16_t kMaxUserPrmDataLen = 237;
constexpr uint32_t kSlaveModeForbidden = ~DPS_SLAVE_MODE_ALLOWED;  // 0x7FFCFFF8
constexpr uint32_t kAllIndications = 0xFFFFFFFF;

// Offsets of the open request's data area.
constexpr size_t kOpenSlaveMode = 0x48;
constexpr size_t kOpenStationAddr = 0x4C;
constexpr size_t kOpenAddrChange = 0x4E;
constexpr size_t kOpenPnoIdentNr = 0x50;
constexpr size_t kOpenOpenOption = 0x52;
constexpr size_t kOpenCfgDataLen = 0x56;
constexpr size_t kOpenCfgData = 0x58;
constexpr size_t kOpenUserPrmDataLen = 0x14C;
constexpr size_t kOpenUserPrmData = 0x14E;
constexpr size_t kOpenLimits = 0x242;  // six u16, in dps_max_data order
constexpr size_t kIndMask = 0x48;

// The configuration the board gets: cfg_data with user parameterisation, else def_cfg_data.
struct Configuration {
  uint16_t length;
  const uint8_t* data;
};

bool with_user_prm(uint32_t slave_mode) {
  return (slave_mode & DPS_SLAVE_MODE_USER_PRM) != 0;
}

Configuration configuration_of(uint32_t slave_mode, const dps_init_data& init) {
  if (with_user_prm(slave_mode)) return {init.cfg_data_len, init.cfg_data};
  return {init.def_cfg_data_len, init.def_cfg_data};
}

bool lengths_in_range(uint32_t slave_mode, const dps_init_data& init) {
  const Configuration cfg = configuration_of(slave_mode, init);
  const bool prm_ok = !with_user_prm(slave_mode) || init.user_prm_data_len <= kMaxUserPrmDataLen;
  return prm_ok && cfg.length != 0 && cfg.length <= DPS_MAX_DATA_LEN;
}

// The check of the configuration goes through the exported call, which writes its own record.
bool configuration_ok(uint32_t slave_mode, const dps_init_data& init, dps_error* error) {
  const Configuration cfg = configuration_of(slave_mode, init);
  uint16_t in_len = 0, out_len = 0;
  return DPS_calc_io_data_len(cfg.length, cfg.data, &in_len, &out_len, error) == DPS_CLASS_SUCCESS;
}

bool check_args(const char* cp_name, const uint32_t* user_handle, uint32_t slave_mode,
                uint16_t station_addr, const dps_init_data* init_data, dps_error* error) {
  ArgCheck check(error);
  return check.require(cp_name != nullptr, DPS_E_CP_NAME) &&
         check.require(user_handle != nullptr, DPS_E_USER_HANDLE) &&
         check.require(instance_open_count() < kSlotCount, DPS_E_TOO_MANY_OPEN,
                       DPS_CLASS_RESOURCE) &&
         check.require(station_addr < 127, DPS_E_STATION_ADDR) &&
         check.require(init_data != nullptr, DPS_E_INIT_DATA) &&
         check.require(lengths_in_range(slave_mode, *init_data), DPS_E_INIT_DATA) &&
         check.require((slave_mode & kSlaveModeForbidden) == 0, DPS_E_SLAVE_MODE) &&
         check.require(!(slave_mode & DPS_SLAVE_MODE_DPV1_ALARM) || with_user_prm(slave_mode),
                       DPS_E_SLAVE_MODE_DPV1) &&
         configuration_ok(slave_mode, *init_data, error);
}

// The six limits sent to the board: the caller's, or the defaults; the address-change data
// length only travels when the master may change the address.
void limits_of(const dps_max_data* max_data, uint16_t addr_change, uint16_t limits[6]) {
  const dps_max_data defaults = {244, 244, 238, 237, 244, 244};
  const dps_max_data& m = max_data ? *max_data : defaults;
  limits[0] = m.max_input_data_len;
  limits[1] = m.max_output_data_len;
  limits[2] = m.max_user_diag_len;
  limits[3] = m.max_user_prm_data_len;
  limits[4] = m.max_cfg_data_len;
  limits[5] = addr_change ? m.max_user_ssa_data_len : 0;
}

void put_bytes(RequestBlock& block, size_t offset, const uint8_t* data, uint16_t length) {
  for (uint16_t i = 0; i < length; ++i) block.bytes[offset + i] = data[i];
}

struct OpenParameters {
  uint32_t slave_mode;
  uint16_t station_addr;
  uint16_t addr_change;
  uint16_t pno_ident_nr;
  uint16_t open_option;
  const dps_init_data* init_data;
  uint16_t limits[6];
};

void fill_open_request(RequestBlock& block, const OpenParameters& p) {
  block.put_u32(kOpenSlaveMode, p.slave_mode);
  block.put_u16(kOpenStationAddr, p.station_addr);
  block.put_u16(kOpenAddrChange, p.addr_change);
  block.put_u16(kOpenPnoIdentNr, p.pno_ident_nr);
  block.put_u16(kOpenOpenOption, p.open_option);
  const Configuration cfg = configuration_of(p.slave_mode, *p.init_data);
  block.put_u16(kOpenCfgDataLen, cfg.length);
  put_bytes(block, kOpenCfgData, cfg.data, cfg.length);
  if (with_user_prm(p.slave_mode)) {
    block.put_u16(kOpenUserPrmDataLen, p.init_data->user_prm_data_len);
    put_bytes(block, kOpenUserPrmData, p.init_data->user_prm_data, p.init_data->user_prm_data_len);
  }
  for (size_t i = 0; i < 6; ++i) block.put_u16(kOpenLimits + 2 * i, p.limits[i]);
}

void close_channels(int32_t req_ci_hdl, int32_t ind_ci_hdl) {
  bx_close(req_ci_hdl);
  bx_close(ind_ci_hdl);
}

// Undoes an open whose last steps failed after the slot was taken: the board ends its side of the
// instance, both channels close and the slot is freed, so nothing is left without a handle. The
// record keeps the failure that led here.
void release_instance(RequestBlock& block, uint32_t slot) {
  const dps_instance& instance = instance_at(slot);
  const int32_t req_ci_hdl = instance.req_ci_hdl, ind_ci_hdl = instance.ind_ci_hdl;
  request_setup(block, OPC_CLOSE, req_ci_hdl);
  exchange(block);
  close_channels(req_ci_hdl, ind_ci_hdl);
  instance_free(slot);
}

// Enables every indication and posts the first indication buffer; true when both went through.
bool arm_indications(RequestBlock& block, const dps_instance& instance, dps_error* error) {
  request_setup(block, OPC_IND_MASK, instance.req_ci_hdl);
  block.put_u32(kIndMask, kAllIndications);
  map_first(exchange(block), block, error);
  if (!status_ok(error)) return false;
  request_setup(block, OPC_IND_BUFFER, instance.ind_ci_hdl);
  const uint32_t sent = send_only(block);
  map_second(sent, block, error);
  if (error->error_class == kClassSent) {
    status_clear(error);
    return true;
  }
  status_set(error, DPS_CLASS_CHANNEL, sent);
  return false;
}

// Steps after the argument check; the record holds the outcome when it returns.
void open_instance(const char* cp_name, uint32_t* user_handle, OpenParameters& p,
                   const dps_max_data* max_data, dps_error* error) {
  const char* name = resolve_board_name(cp_name);
  int32_t req_ci_hdl = 0, ind_ci_hdl = 0;
  uint32_t result = bx_open(&req_ci_hdl, name);
  if (result != 0) return status_set(error, DPS_CLASS_CHANNEL, result);
  result = bx_open(&ind_ci_hdl, name);
  if (result != 0) {
    bx_close(req_ci_hdl);
    return status_set(error, DPS_CLASS_CHANNEL, result);
  }

  RequestBlock block;
  block.clear();
  limits_of(max_data, p.addr_change, p.limits);
  request_setup(block, OPC_OPEN, req_ci_hdl);
  fill_open_request(block, p);
  map_first(exchange(block), block, error);
  if (!status_ok(error)) return close_channels(req_ci_hdl, ind_ci_hdl);

  uint32_t slot = 0;
  if (instance_take(req_ci_hdl, ind_ci_hdl, p.slave_mode, &slot) != 0) {
    status_set(error, DPS_CLASS_RESOURCE, DPS_E_NO_SLOT);
    return close_channels(req_ci_hdl, ind_ci_hdl);
  }
  dps_instance& instance = instance_at(slot);
  void* image = nullptr;
  // Without a status image the instance still opens; the queries then answer 0x30101.
  if (bx_get_image(ind_ci_hdl, &image) == 0) {
    instance.status_image = static_cast<const uint8_t*>(image);
    instance.max_user_diag_len = static_cast<uint8_t>(p.limits[2]);
  }
  if (!arm_indications(block, instance, error)) return release_instance(block, slot);
  *user_handle = user_handle_of(slot);
}

}  // namespace
}  // namespace dps

extern "C" uint32_t DPS_CALL DPS_open(const char* cp_name, uint32_t* user_handle,
                                      uint32_t slave_mode, uint16_t station_addr,
                                      uint16_t addr_change, uint16_t pno_ident_nr,
                                      uint16_t open_option, const dps_init_data* init_data,
                                      const dps_max_data* max_data, uint16_t /*reserved*/,
                                      dps_error* error) {
  using namespace dps;
  ApiLock lock;
  if (error != nullptr &&
      check_args(cp_name, user_handle, slave_mode, station_addr, init_data, error)) {
    OpenParameters p{slave_mode,  station_addr, addr_change, pno_ident_nr,
                     open_option, init_data,    {}};
    open_instance(cp_name, user_handle, p, max_data, error);
  }
  trace_open(cp_name, user_handle, slave_mode, station_addr, addr_change, pno_ident_nr, init_data,
             max_data, error);
  return status_result(error);
}
