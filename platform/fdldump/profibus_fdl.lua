-- SPDX-License-Identifier: Apache-2.0
-- PROFIBUS FDL and DP for Wireshark: the telegrams of a dpslave bus capture, one telegram a
-- record, with the same names and fields as `fdldump -v` prints.
--
-- Wireshark knows no link type 257 (PROFIBUS DL), which the captures name. This file gives it
-- two ways in:
--   * a file reader for those captures: tshark -X lua_script:profibus_fdl.lua
--     -X read_format:profibus_fdl -r bus.pcap (in Wireshark: open the file as "PROFIBUS FDL
--     capture");
--   * the dissector on the user link type 147 (USER0), which a copy made by
--     `fdldump --write-user0 bus.pcap user0.pcap` names: tshark -X lua_script:profibus_fdl.lua
--     -r user0.pcap.
-- Put it in Wireshark's personal Lua plugin folder (~/.local/lib/wireshark/plugins/ on Linux,
-- %APPDATA%\Wireshark\plugins\ on Windows) to have it at every start.
-- Filters: fdl.sa == 5, fdl.da == 1, fdl.dsap == 61, dp.service == "Set_Prm", dp.ident == 0x1234.

local band = bit32 and bit32.band or load("return function(a, b) return a & b end")()
local rshift = bit32 and bit32.rshift or load("return function(a, n) return a >> n end")()
local unpack = table.unpack or unpack

local fdl = Proto("fdl", "PROFIBUS FDL (on link type 147, USER0)")
local dp = Proto("dp", "PROFIBUS DP")

-- ---- Names ------------------------------------------------------------------------------------

local kFrameTypes = {[0x10] = "SD1", [0x68] = "SD2", [0xA2] = "SD3", [0xDC] = "SD4", [0xE5] = "SC"}
local kRequestCodes = {
  [0x0] = "Time_Event", [0x3] = "SDA_low", [0x4] = "SDN_low", [0x5] = "SDA_high",
  [0x6] = "SDN_high", [0x7] = "MSRD", [0x9] = "FDL_Status", [0xC] = "SRD_low",
  [0xD] = "SRD_high", [0xE] = "Ident", [0xF] = "LSAP_Status"}
local kResponseCodes = {
  [0x0] = "OK", [0x1] = "UE", [0x2] = "RR", [0x3] = "RS", [0x8] = "DL", [0x9] = "NR",
  [0xA] = "DH", [0xC] = "RDL", [0xD] = "RDH"}
local kStationTypes = {[0] = "slave", "master not ready", "master ready", "master in ring"}
local kSapServices = {
  [50] = "Alarm_Ack", [55] = "Set_Slave_Add", [56] = "Rd_Inp", [57] = "Rd_Outp",
  [58] = "Global_Control", [59] = "Get_Cfg", [60] = "Slave_Diag", [61] = "Set_Prm",
  [62] = "Chk_Cfg"}
local kSapDpv1 = 51
local kSapResourceManager = 49
local kC2Functions = {
  [0x48] = "C2_Idle", [0x51] = "C2_Data_Transport", [0x56] = "C2_Resource",
  [0x57] = "C2_Initiate", [0x58] = "C2_Abort", [0x5E] = "C2_Read", [0x5F] = "C2_Write"}

-- Bits of a byte, lowest mask first as fdldump names them.
local kPrmStatus = {{0x08, "WD_On"}, {0x10, "Freeze_Req"}, {0x20, "Sync_Req"},
                    {0x40, "Unlock_Req"}, {0x80, "Lock_Req"}}
local kStatus1 = {{0x01, "Station_Non_Existent"}, {0x02, "Station_Not_Ready"},
                  {0x04, "Cfg_Fault"}, {0x08, "Ext_Diag"}, {0x10, "Not_Supported"},
                  {0x20, "Invalid_Slave_Response"}, {0x40, "Prm_Fault"}, {0x80, "Master_Lock"}}
local kStatus2 = {{0x01, "Prm_Req"}, {0x02, "Stat_Diag"}, {0x08, "WD_On"},
                  {0x10, "Freeze_Mode"}, {0x20, "Sync_Mode"}, {0x80, "Deactivated"}}
local kStatus3 = {{0x80, "Ext_Diag_Overflow"}}
local kControl = {{0x02, "Clear_Data"}, {0x04, "Unfreeze"}, {0x08, "Freeze"}, {0x10, "Unsync"},
                  {0x20, "Sync"}}
local kAlarmEnable = {{0x80, "Pull_Plug"}, {0x40, "Process"}, {0x20, "Diagnostic"},
                      {0x10, "Manufacturer_Specific"}, {0x08, "Status"}, {0x04, "Update"}}
local kAlarmTypes = {"Diagnostic", "Process", "Pull", "Plug", "Status", "Update"}
local kIo = {[0] = "", "input", "output", "input/output"}
local kBlockKinds = {[0] = "device-related", "identifier-related", "channel-related", "revision"}
local kSubnets = {[0] = "no information", "local", "remote"}
local kInstances = {[0] = "FDL", "MSAC_C2", "user", "reserved"}
local kMsac2Reasons = {"ABT_SE sequence error", "ABT_FE invalid request", "ABT_TO timeout",
                       "ABT_RE invalid response", "ABT_IV invalid service",
                       "ABT_STO Send_Timeout too small", "ABT_IA invalid addresses",
                       "ABT_OC waiting for the confirmation"}

local function values(pairs_list)
  local t = {}
  for _, entry in ipairs(pairs_list) do t[entry[1]] = entry[2] end
  return t
end

-- ---- Fields -------------------------------------------------------------------------------------

local function bit_fields(prefix, list)
  local out = {}
  for _, entry in ipairs(list) do
    out[#out + 1] = ProtoField.bool(prefix .. "." .. entry[2]:lower(), entry[2], 8, nil, entry[1])
  end
  return out
end

local F = {
  direction = ProtoField.string("fdl.direction", "Direction"),
  sd = ProtoField.uint8("fdl.sd", "Start delimiter", base.HEX, kFrameTypes),
  le = ProtoField.uint8("fdl.le", "Length"),
  da = ProtoField.uint8("fdl.da", "Destination address"),
  sa = ProtoField.uint8("fdl.sa", "Source address"),
  fc = ProtoField.uint8("fdl.fc", "Frame control", base.HEX),
  fc_request = ProtoField.bool("fdl.fc.request", "Request", 8, nil, 0x40),
  fcb = ProtoField.bool("fdl.fc.fcb", "FCB", 8, nil, 0x20),
  fcv = ProtoField.bool("fdl.fc.fcv", "FCV", 8, nil, 0x10),
  fc_function = ProtoField.uint8("fdl.fc.function", "Function", base.HEX, kRequestCodes, 0x0F),
  fc_station = ProtoField.uint8("fdl.fc.station_type", "Station type", base.DEC, kStationTypes,
                                0x30),
  fc_response = ProtoField.uint8("fdl.fc.response", "Response", base.HEX, kResponseCodes, 0x0F),
  dsap = ProtoField.uint8("fdl.dsap", "DSAP"),
  ssap = ProtoField.uint8("fdl.ssap", "SSAP"),
  du = ProtoField.bytes("fdl.du", "Data unit", base.SPACE),
  fcs = ProtoField.uint8("fdl.fcs", "Frame check sequence", base.HEX),
  ed = ProtoField.uint8("fdl.ed", "End delimiter", base.HEX),
  token = ProtoField.bool("fdl.token", "Token"),
  ack = ProtoField.bool("fdl.sc", "Short acknowledge"),
}
fdl.fields = {F.direction, F.sd, F.le, F.da, F.sa, F.fc, F.fc_request, F.fcb, F.fcv,
              F.fc_function, F.fc_station, F.fc_response, F.dsap, F.ssap, F.du, F.fcs, F.ed,
              F.token, F.ack}

local D = {
  service = ProtoField.string("dp.service", "Service"),
  ident = ProtoField.uint16("dp.ident", "Ident_Number", base.HEX),
  prm_status = ProtoField.uint8("dp.prm.station_status", "Station_Status", base.HEX),
  wd_fact_1 = ProtoField.uint8("dp.prm.wd_fact_1", "WD_Fact_1"),
  wd_fact_2 = ProtoField.uint8("dp.prm.wd_fact_2", "WD_Fact_2"),
  watchdog = ProtoField.uint32("dp.prm.watchdog_ms", "Watchdog (ms)"),
  min_tsdr = ProtoField.uint8("dp.prm.min_tsdr", "min TSDR (bit times)"),
  group = ProtoField.uint8("dp.prm.group_ident", "Group_Ident", base.HEX),
  user_prm = ProtoField.bytes("dp.prm.user_prm", "User parameters", base.SPACE),
  dpv1_status_1 = ProtoField.uint8("dp.prm.dpv1_status_1", "DPV1_Status_1", base.HEX),
  dpv1_status_2 = ProtoField.uint8("dp.prm.dpv1_status_2", "DPV1_Status_2", base.HEX),
  dpv1_status_3 = ProtoField.uint8("dp.prm.dpv1_status_3", "DPV1_Status_3", base.HEX),
  cfg = ProtoField.uint8("dp.cfg.identifier", "Configuration identifier", base.HEX),
  ss1 = ProtoField.uint8("dp.diag.station_status_1", "Station_Status_1", base.HEX),
  ss2 = ProtoField.uint8("dp.diag.station_status_2", "Station_Status_2", base.HEX),
  ss3 = ProtoField.uint8("dp.diag.station_status_3", "Station_Status_3", base.HEX),
  master_add = ProtoField.uint8("dp.diag.master_add", "Master_Add"),
  block = ProtoField.bytes("dp.diag.block", "Extended diagnosis block", base.SPACE),
  alarm_type = ProtoField.uint8("dp.alarm.type", "Alarm_Type"),
  alarm_slot = ProtoField.uint8("dp.alarm.slot", "Slot_Number"),
  alarm_seq = ProtoField.uint8("dp.alarm.seq", "Sequence number"),
  control = ProtoField.uint8("dp.gc.control_command", "Control_Command", base.HEX),
  group_select = ProtoField.uint8("dp.gc.group_select", "Group_Select", base.HEX),
  new_address = ProtoField.uint8("dp.ssa.new_address", "New_Slave_Address"),
  no_add_chg = ProtoField.uint8("dp.ssa.no_add_chg", "No_Add_Chg"),
  function_num = ProtoField.uint8("dp.dpv1.function", "Function_Num", base.HEX),
  slot = ProtoField.uint8("dp.dpv1.slot", "Slot"),
  index = ProtoField.uint8("dp.dpv1.index", "Index"),
  length = ProtoField.uint8("dp.dpv1.length", "Length"),
  error_decode = ProtoField.uint8("dp.dpv1.error_decode", "Error_Decode", base.HEX),
  error_code_1 = ProtoField.uint8("dp.dpv1.error_code_1", "Error_Code_1", base.HEX),
  error_code_2 = ProtoField.uint8("dp.dpv1.error_code_2", "Error_Code_2", base.HEX),
  send_timeout = ProtoField.uint32("dp.c2.send_timeout_ms", "Send_Timeout (ms)"),
  c2_sap = ProtoField.uint8("dp.c2.sap", "Connection SAP"),
  c2_reason = ProtoField.uint8("dp.c2.reason", "Abort reason", base.HEX),
}
local kBits = {
  prm_status = bit_fields("dp.prm.station_status", kPrmStatus),
  ss1 = bit_fields("dp.diag.station_status_1", kStatus1),
  ss2 = bit_fields("dp.diag.station_status_2", kStatus2),
  ss3 = bit_fields("dp.diag.station_status_3", kStatus3),
  control = bit_fields("dp.gc.control_command", kControl),
  alarm_enable = bit_fields("dp.prm.alarm_enable", kAlarmEnable),
}
do
  local all = {}
  for _, field in pairs(D) do all[#all + 1] = field end
  for _, list in pairs(kBits) do
    for _, field in ipairs(list) do all[#all + 1] = field end
  end
  dp.fields = all
end

-- ---- Text as fdldump writes it -------------------------------------------------------------------

local function hex(tvb, from, count)
  local parts = {}
  for i = from, from + count - 1 do parts[#parts + 1] = string.format("%02X", tvb(i, 1):uint()) end
  return table.concat(parts, " ")
end

local function bits_text(list, value)
  local out = string.format("%02X", value)
  for _, entry in ipairs(list) do
    if band(value, entry[1]) ~= 0 then out = out .. " " .. entry[2] end
  end
  return out
end

local function size_text(count, words, io, consistent)
  return string.format("%u ", count) .. (words and "words " or "bytes ") .. io ..
         (consistent and ", consistent" or "")
end

local function length_text(byte, io)
  return size_text(band(byte, 0x3F) + 1, band(byte, 0x40) ~= 0, io, band(byte, 0x80) ~= 0)
end

local function alarm_type_text(type)
  if type >= 1 and type <= #kAlarmTypes then return kAlarmTypes[type] end
  if type >= 32 and type <= 126 then return string.format("Manufacturer_Specific %u", type) end
  return string.format("reserved %u", type)
end

local function alarm_text(type, slot, specifier)
  return alarm_type_text(type) ..
         string.format(" alarm, slot %u, seq %u", slot, rshift(specifier, 3)) ..
         (band(specifier, 0x04) ~= 0 and ", Add_Ack" or "")
end

-- ---- The DP services' fields --------------------------------------------------------------------

-- Each adds its items to tree for the data unit du (a TvbRange) and returns nothing.
local function add(tree, field, range, text, value)
  local item = value ~= nil and tree:add(field, range, value) or tree:add(field, range)
  item:set_text(text)
  return item
end

local function add_bits(item, list, range)
  for _, field in ipairs(list) do item:add(field, range) end
  return item
end

-- The fields under item, each {field, at, length (1 unless given)} of du.
local function add_parts(item, du, parts)
  for _, part in ipairs(parts) do item:add(part[1], du(part[2], part[3] or 1)) end
  return item
end

-- The bytes of du from at on, each as a number, for the texts that show them one by one.
local function bytes(du, at, count)
  local out = {}
  for i = at, at + count - 1 do out[#out + 1] = du(i, 1):uint() end
  return unpack(out)
end

-- A data unit shorter than the standard bytes of its service is said so, and no more.
local function too_short(tree, du, standard, what)
  if du:len() >= standard then return false end
  tree:add(dp, du):set_text(string.format("%s shorter than its %u standard bytes", what, standard))
  return true
end

-- A byte of bits as its name, its value and the names of the bits set, each bit a field under it.
local function add_bit_byte(tree, field, du, at, name, list, bits)
  return add_bits(add(tree, field, du(at, 1), name .. " " .. bits_text(list, du(at, 1):uint())),
                  bits, du(at, 1))
end

local function prm_fields(tree, du)
  if too_short(tree, du, 7, "Set_Prm") then return end
  local n = du:len()
  add_bit_byte(tree, D.prm_status, du, 0, "Station_Status", kPrmStatus, kBits.prm_status)
  local f1, f2 = bytes(du, 1, 2)
  add_parts(add(tree, D.watchdog, du(1, 2), string.format(
      "WD_Fact_1 %u, WD_Fact_2 %u: watchdog %u ms", f1, f2, f1 * f2 * 10), f1 * f2 * 10), du,
      {{D.wd_fact_1, 1}, {D.wd_fact_2, 2}})
  add_parts(add(tree, D.min_tsdr, du(3, 4), string.format(
      "min TSDR %u bit times, Ident_Number %04X, Group_Ident %02X", du(3, 1):uint(),
      du(4, 2):uint(), du(6, 1):uint()), du(3, 1):uint()), du, {{D.ident, 4, 2}, {D.group, 6}})
  if n > 7 then
    local s1 = du(7, 1):uint()
    local user = add(tree, D.user_prm, du(7, n - 7), "user parameters " .. hex(du, 7, n - 7) ..
                     (band(s1, 0x80) ~= 0 and " (DPV1_Status_1: DP-V1 enabled)" or ""))
    user:add(D.dpv1_status_1, du(7, 1))
    if n > 8 then user:add(D.dpv1_status_2, du(8, 1)) end
    if n > 9 then user:add(D.dpv1_status_3, du(9, 1)) end
  end
  if n > 9 and band(du(8, 1):uint(), 0xFC) ~= 0 then
    local s2 = du(8, 1):uint()
    add_bits(add(tree, D.dpv1_status_2, du(8, 2), "alarms enabled " ..
                 bits_text(kAlarmEnable, s2) ..
                 string.format(", Alarm_Mode %u", band(du(9, 1):uint(), 0x07)), s2),
             kBits.alarm_enable, du(8, 1))
  end
end

local function cfg_fields(tree, du)
  local n, i = du:len(), 0
  while i < n do
    local at = i
    local id = du(i, 1):uint()
    i = i + 1
    local io = band(rshift(id, 4), 3)
    local text
    if io ~= 0 then
      text = string.format("%02X: ", id) ..
             size_text(band(id, 0x0F) + 1, band(id, 0x40) ~= 0, kIo[io], band(id, 0x80) ~= 0)
    elseif id == 0 then
      text = "00: empty slot"
    else
      text = string.format("%02X: special format", id)
      local kind = rshift(id, 6)
      local order = {kind == 1 and "input" or "output", "input"}
      local count = kind == 3 and 2 or (kind ~= 0 and 1 or 0)
      for k = 1, count do
        if i >= n then break end
        text = text .. ", " .. length_text(du(i, 1):uint(), order[k])
        i = i + 1
      end
      local manufacturer = math.min(band(id, 0x0F), n - i)
      if manufacturer ~= 0 then text = text .. ", manufacturer data " .. hex(du, i, manufacturer) end
      i = i + manufacturer
    end
    add(tree, D.cfg, du(at, i - at), text, id)
  end
end

local function diag_fields(tree, du)
  if too_short(tree, du, 6, "diagnosis") then return end
  local n = du:len()
  add_bit_byte(tree, D.ss1, du, 0, "Station_Status_1", kStatus1, kBits.ss1)
  add_bit_byte(tree, D.ss2, du, 1, "Station_Status_2", kStatus2, kBits.ss2)
  add_bit_byte(tree, D.ss3, du, 2, "Station_Status_3", kStatus3, kBits.ss3)
  local master, ident = du(3, 1):uint(), du(4, 2):uint()
  local text = master == 0xFF and string.format("Master_Add none, Ident_Number %04X", ident) or
               string.format("Master_Add %u, Ident_Number %04X", master, ident)
  add(tree, D.master_add, du(3, 1), text):add(D.ident, du(4, 2))
  local at = 6
  while at < n do
    local header = du(at, 1):uint()
    local kind = rshift(header, 6)
    local size = kind == 2 and 3 or (kind == 3 and 1 or band(header, 0x3F))
    if size == 0 or size > n - at then size = n - at end
    local alarm = kind == 0 and size >= 4 and band(du(at + 1, 1):uint(), 0x80) == 0
    local name = alarm and alarm_text(bytes(du, at + 1, 3)) or kBlockKinds[kind]
    local item = add(tree, D.block, du(at, size), name .. " block: " .. hex(du, at, size))
    if alarm then
      add_parts(item, du, {{D.alarm_type, at + 1}, {D.alarm_slot, at + 2}})
      item:add(D.alarm_seq, du(at + 3, 1), rshift(du(at + 3, 1):uint(), 3))
    end
    at = at + size
  end
end

local function error_fields(tree, du)
  add_parts(add(tree, D.function_num, du(0, 4), string.format(
      "Function_Num %02X, Error_Decode %02X, Error_Code_1 %02X, Error_Code_2 %02X",
      bytes(du, 0, 4)), du(0, 1):uint()), du,
      {{D.error_decode, 1}, {D.error_code_1, 2}, {D.error_code_2, 3}})
end

local function is_error(du)
  return du:len() >= 4 and band(du(0, 1):uint(), 0x80) ~= 0
end

local function dpv1_fields(tree, du)
  if is_error(du) then return error_fields(tree, du) end
  if du:len() < 4 then return end
  add_parts(add(tree, D.function_num, du(0, 4), string.format(
      "Function_Num %02X, slot %u, index %u, length %u", bytes(du, 0, 4)), du(0, 1):uint()), du,
      {{D.slot, 1}, {D.index, 2}, {D.length, 3}})
end

local function alarm_ack_fields(tree, du)
  if is_error(du) then return error_fields(tree, du) end
  if du:len() < 4 then return end
  local slot, type, specifier = bytes(du, 1, 3)
  local item = add(tree, D.alarm_type, du(0, 4), alarm_text(type, slot, specifier), type)
  item:add(D.alarm_slot, du(1, 1))
  item:add(D.alarm_seq, du(3, 1), rshift(specifier, 3))
end

local function global_control_fields(tree, du)
  if du:len() < 2 then return end
  local command = du(0, 1):uint()
  local item = add(tree, D.control, du(0, 2), "Control_Command " .. bits_text(kControl, command) ..
                   string.format(", Group_Select %02X", du(1, 1):uint()), command)
  add_bits(item, kBits.control, du(0, 1))
  item:add(D.group_select, du(1, 1))
end

local function set_slave_add_fields(tree, du)
  if du:len() < 4 then return end
  add_parts(add(tree, D.new_address, du(0, 4), string.format(
      "New_Slave_Address %u, Ident_Number %04X, No_Add_Chg %u", du(0, 1):uint(), du(1, 2):uint(),
      du(3, 1):uint()), du(0, 1):uint()), du, {{D.ident, 1, 2}, {D.no_add_chg, 3}})
end

-- Class-2 connections: S_Type S_Len D_Type D_Len and the two addresses, from at.
local function c2_address_fields(tree, du, at)
  local n = du:len()
  if n < at + 4 then return end
  local s_len, d_len = du(at + 1, 1):uint(), du(at + 3, 1):uint()
  local from = at + 4
  local s_count = math.max(0, math.min(s_len, n - math.min(from, n)))
  local d_from = math.min(from + s_len, n)
  local d_count = math.max(0, math.min(d_len, n - d_from))
  tree:add(dp, du(at, 2)):set_text(string.format("source type %u, %u bytes: ", du(at, 1):uint(),
                                                 s_len) .. hex(du, from, s_count))
  tree:add(dp, du(at + 2, 2)):set_text(string.format("destination type %u, %u bytes: ",
                                                     du(at + 2, 1):uint(), d_len) ..
                                       hex(du, d_from, d_count))
end

local function c2_fields(tree, service, request, du)
  local n = du:len()
  if service == "C2_Initiate" then
    local addresses = request and 12 or 8
    if n < addresses then return end
    if request then
      local timeout = du(4, 2):uint() * 10
      add(tree, D.send_timeout, du(4, 2), string.format("Send_Timeout %u ms", timeout), timeout)
    else
      tree:add(dp, du(1, 1)):set_text(string.format("Max_Len_Data_Unit %u", du(1, 1):uint()))
    end
    local f = request and 6 or 2
    tree:add(dp, du(f, 6)):set_text(string.format(
        "Features_Supported %02X %02X, Profile_Features_Supported %02X %02X", du(f, 1):uint(),
        du(f + 1, 1):uint(), du(f + 2, 1):uint(), du(f + 3, 1):uint()) ..
        string.format(", Profile_Ident_Number 0x%04X", du(f + 4, 2):uint()))
    return c2_address_fields(tree, du, addresses)
  end
  if service == "C2_Abort" then
    if n < 3 then return end
    local code = du(2, 1):uint()
    local instance, reason = band(rshift(code, 4), 3), band(code, 0x0F)
    local reason_text = string.format("reason %u", reason)
    if instance == 1 and kMsac2Reasons[reason] then
      reason_text = reason_text .. " " .. kMsac2Reasons[reason]
    end
    add(tree, D.c2_reason, du(0, 3), "Subnet " .. (kSubnets[du(1, 1):uint()] or "reserved") ..
        ", instance " .. kInstances[instance] .. ", " .. reason_text, code)
    return
  end
  if service == "C2_Resource" and n >= 4 then
    add(tree, D.c2_sap, du(0, 4), string.format("connection SAP %u, reserved for %u ms",
                                                du(1, 1):uint(), du(2, 2):uint() * 10),
        du(1, 1):uint())
    return
  end
  if service:sub(-6) == " error" and n >= 4 then return error_fields(tree, du) end
  local with_header = service == "C2_Read" or service == "C2_Write" or
                      service == "C2_Data_Transport"
  if with_header and n >= 4 then
    add_parts(add(tree, D.slot, du(0, 4), string.format("slot %u, index %u, length %u",
                                                        bytes(du, 1, 3)), du(1, 1):uint()), du,
              {{D.index, 2}, {D.length, 3}})
  end
end

local function dp_fields(tree, service, request, du)
  if service == "Set_Prm" and request then return prm_fields(tree, du) end
  if (service == "Chk_Cfg" and request) or (service == "Get_Cfg" and not request) then
    return cfg_fields(tree, du)
  end
  if service == "Slave_Diag" and not request then return diag_fields(tree, du) end
  if service == "Global_Control" then return global_control_fields(tree, du) end
  if service == "Set_Slave_Add" then return set_slave_add_fields(tree, du) end
  if service == "Alarm_Ack" then return alarm_ack_fields(tree, du) end
  if service:sub(1, 9) == "DPV1_Read" or service:sub(1, 10) == "DPV1_Write" then
    return dpv1_fields(tree, du)
  end
  if service:sub(1, 2) == "C2" then return c2_fields(tree, service, request, du) end
end

-- ---- The telegram ---------------------------------------------------------------------------------

-- The telegram in tvb, or nil when the record holds none whole.
local function parse(tvb)
  local n = tvb:len()
  if n < 1 then return nil end
  local sd = tvb(0, 1):uint()
  if sd == 0xE5 then return n == 1 and {type = "SC", fc = 0} or nil end
  if sd == 0xDC then
    if n ~= 3 then return nil end
    return {type = "SD4", da = tvb(1, 1):uint(), sa = tvb(2, 1):uint(), fc = 0}
  end
  local head, field
  if sd == 0x10 then
    head, field = 1, 3
  elseif sd == 0xA2 then
    head, field = 1, 11
  elseif sd == 0x68 then
    if n < 4 then return nil end
    local le = tvb(1, 1):uint()
    if le < 4 or le > 249 or tvb(2, 1):uint() ~= le or tvb(3, 1):uint() ~= 0x68 then return nil end
    head, field = 4, le
  else
    return nil
  end
  if n ~= head + field + 2 or tvb(n - 1, 1):uint() ~= 0x16 then return nil end
  local sum = 0
  for i = head, head + field - 1 do sum = (sum + tvb(i, 1):uint()) % 256 end
  if sum ~= tvb(n - 2, 1):uint() then return nil end
  local da, sa = tvb(head, 1):uint(), tvb(head + 1, 1):uint()
  local t = {type = kFrameTypes[sd], head = head, da = band(da, 0x7F), sa = band(sa, 0x7F),
             fc = tvb(head + 2, 1):uint(), has_dsap = band(da, 0x80) ~= 0,
             has_ssap = band(sa, 0x80) ~= 0, dsap = 0, ssap = 0}
  local at = head + 3
  local stop = head + field
  if t.has_dsap then
    if at >= stop then return nil end
    t.dsap = tvb(at, 1):uint()
    at = at + 1
  end
  if t.has_ssap then
    if at >= stop then return nil end
    t.ssap = tvb(at, 1):uint()
    at = at + 1
  end
  t.du_at, t.du_len = at, stop - at
  return t
end

local function is_request(t)
  return band(t.fc, 0x40) ~= 0
end

local function dpv1_service(tvb, t)
  if t.du_len == 0 then return "DPV1_Poll" end
  local f = tvb(t.du_at, 1):uint()
  local code = band(f, 0x7F)
  local name = code == 0x5E and "DPV1_Read" or (code == 0x5F and "DPV1_Write" or "DPV1")
  return name .. (band(f, 0x80) ~= 0 and " error" or "")
end

local function c2_service(tvb, t)
  if t.du_len == 0 then return "C2_Poll" end
  local f = tvb(t.du_at, 1):uint()
  local name = kC2Functions[band(f, 0x7F)]
  if not name then return "C2" end
  return name .. (band(f, 0x80) ~= 0 and " error" or "")
end

local function service_of(tvb, t)
  local request = is_request(t)
  if t.has_dsap or t.has_ssap then
    local sap = request and t.dsap or t.ssap
    if sap == kSapDpv1 then return dpv1_service(tvb, t) end
    if sap <= kSapResourceManager and sap >= kSapResourceManager - 8 then
      return c2_service(tvb, t)
    end
    return kSapServices[sap] or string.format("SAP %u", sap)
  end
  if request then
    local code = band(t.fc, 0x0F)
    if code == 0xC or code == 0xD then return "Data_Exchange" end
    return kRequestCodes[code] or "reserved"
  end
  return ""
end

local function fc_text(t)
  local code = band(t.fc, 0x0F)
  if is_request(t) then
    return string.format("FC=%02X req FCB=%u FCV=%u ", t.fc, band(t.fc, 0x20) ~= 0 and 1 or 0,
                         band(t.fc, 0x10) ~= 0 and 1 or 0) .. (kRequestCodes[code] or "reserved")
  end
  return string.format("FC=%02X rsp ", t.fc) .. kStationTypes[band(rshift(t.fc, 4), 3)] .. " " ..
         (kResponseCodes[code] or "reserved")
end

-- The latest request, whose service names the answer to it. Kept per frame on the first pass,
-- so that a frame dissected again later (a click in Wireshark) reads what it read then.
local latest = nil
local before = {}

function fdl.init()
  latest = nil
  before = {}
end

local function dissect(tvb, pinfo, root)
  pinfo.cols.protocol = "PROFIBUS"
  local tree = root:add(fdl, tvb())
  local t = parse(tvb)
  if not t then
    pinfo.cols.info = "??? no telegram: " .. hex(tvb, 0, tvb:len())
    tree:add_proto_expert_info(nil, "no whole telegram")
    return
  end
  local key = pinfo.number
  if not pinfo.visited then before[key] = latest end
  local request_before = before[key]

  local from_initiator = t.type ~= "SC" and (is_request(t) or t.type == "SD4")
  local direction = from_initiator and "M>S" or "S>M"
  tree:add(F.direction, direction)
  tree:add(F.sd, tvb(0, 1))
  local text = t.type .. string.rep(" ", 4 - #t.type)
  if t.type == "SC" then
    tree:add(F.ack, tvb(0, 1), true)
    pinfo.cols.info = direction .. "  " .. text .. "ack" ..
                      (request_before and request_before.service ~= "" and
                       "  " .. request_before.service or "")
    if request_before and request_before.service ~= "" then
      root:add(dp, tvb()):set_text("PROFIBUS DP, " .. request_before.service):add(
          D.service, request_before.service)
    end
    return
  end
  tree:add(F.da, tvb(t.head or 1, 1), t.da)
  tree:add(F.sa, tvb((t.head or 1) + 1, 1), t.sa)
  text = text .. string.format("DA=%u SA=%u ", t.da, t.sa)
  if t.type == "SD4" then
    tree:add(F.token, tvb(0, 3), true)
    pinfo.cols.info = direction .. "  " .. text .. "token"
    return
  end
  if t.type == "SD2" then tree:add(F.le, tvb(1, 1)) end
  local fc_range = tvb(t.head + 2, 1)
  local fc_item = tree:add(F.fc, fc_range)
  fc_item:add(F.fc_request, fc_range)
  if is_request(t) then
    fc_item:add(F.fcb, fc_range)
    fc_item:add(F.fcv, fc_range)
    fc_item:add(F.fc_function, fc_range)
  else
    fc_item:add(F.fc_station, fc_range)
    fc_item:add(F.fc_response, fc_range)
  end
  text = text .. fc_text(t)
  local service = service_of(tvb, t)
  local answers = request_before ~= nil and not is_request(t) and t.sa == request_before.da and
                  t.da == request_before.sa
  if answers and service == "" then service = request_before.service end
  if t.has_dsap or t.has_ssap then
    if t.has_dsap then tree:add(F.dsap, tvb(t.head + 3, 1)) end
    if t.has_ssap then tree:add(F.ssap, tvb(t.head + 3 + (t.has_dsap and 1 or 0), 1)) end
    text = text .. string.format(" DSAP=%u SSAP=%u", t.dsap, t.ssap)
  end
  local named_by_fc = is_request(t) and not t.has_dsap and service ~= "Data_Exchange"
  if service ~= "" and not named_by_fc then text = text .. "  " .. service end
  local du = t.du_len > 0 and tvb(t.du_at, t.du_len) or tvb(t.du_at, 0)
  if t.du_len > 0 then
    tree:add(F.du, du)
    text = text .. "  " .. hex(tvb, t.du_at, t.du_len)
  end
  tree:add(F.fcs, tvb(tvb:len() - 2, 1))
  tree:add(F.ed, tvb(tvb:len() - 1, 1))
  pinfo.cols.info = direction .. "  " .. text
  if service ~= "" then
    local dp_tree = root:add(dp, du):set_text("PROFIBUS DP, " .. service)
    dp_tree:add(D.service, service)
    dp_fields(dp_tree, service, is_request(t), du)
  end
  if is_request(t) and not pinfo.visited then
    latest = {service = service, da = t.da, sa = t.sa}
  end
end

function fdl.dissector(tvb, pinfo, root)
  dissect(tvb, pinfo, root)
  return tvb:len()
end

-- The user link type 147: a copy fdldump --write-user0 made.
DissectorTable.get("wtap_encap"):add(wtap_encaps.USER0, fdl)

-- ---- The captures as the board writes them: pcap of link type 257 ---------------------------------

local reader = FileHandler.new("PROFIBUS FDL capture", "profibus_fdl",
                               "pcap of link type 257 (PROFIBUS DL), as dpslave's board writes",
                               "r")

local function u32(bytes, at, swapped)
  return Struct.unpack(swapped and ">I4" or "<I4", bytes, at)
end

function reader.read_open(file, capture)
  local header = file:read(24)
  if not header or #header < 24 then return false end
  local magic = Struct.unpack("<I4", header, 1)
  local formats = {[0xA1B2C3D4] = {false, false}, [0xA1B23C4D] = {false, true},
                   [0xD4C3B2A1] = {true, false}, [0x4D3CB2A1] = {true, true}}
  local format = formats[magic]
  if not format or u32(header, 21, format[1]) ~= 257 then return false end
  capture.encap = wtap_encaps.USER0
  capture.time_precision = format[2] and wtap_filetypes.TSPREC_NSEC or wtap_filetypes.TSPREC_USEC
  capture.private_table = {swapped = format[1], nanoseconds = format[2]}
  return true
end

local function read_record(file, capture, frame)
  local head = file:read(16)
  if not head or #head < 16 then return false end
  local p = capture.private_table
  local seconds, fraction = u32(head, 1, p.swapped), u32(head, 5, p.swapped)
  local included = u32(head, 9, p.swapped)
  local data = file:read(included)
  if not data or #data < included then return false end
  frame.rec_type = wtap_rec_types.PACKET
  frame.flags = wtap_presence_flags.TS
  frame.time = NSTime(seconds, p.nanoseconds and fraction or fraction * 1000)
  frame.captured_length = included
  frame.original_length = u32(head, 13, p.swapped)
  frame.data = data
  return true
end

function reader.read(file, capture, frame)
  local at = file:seek()
  if not read_record(file, capture, frame) then return false end
  return at
end

function reader.seek_read(file, capture, frame, offset)
  file:seek("set", offset)
  return read_record(file, capture, frame)
end

function reader.read_close() return true end
function reader.seq_read_close() return true end

register_filehandler(reader)
