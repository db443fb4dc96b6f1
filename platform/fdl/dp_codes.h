/* SPDX-License-Identifier: Apache-2.0 */
// DP numbers shared by the slave and the master helper: SAPs, the Set_Prm header, the
// station status bits of the diagnosis, Global_Control commands and DP-V1 function numbers.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fdl::dp {

// Service access points of the slave (DSAP of the request).
inline constexpr uint8_t kSapAlarm = 50;       // DP-V1 Alarm_Ack of the class-1 master
inline constexpr uint8_t kSapDpv1Class1 = 51;  // DP-V1 read / write of a class-1 master
inline constexpr uint8_t kSapSetSlaveAdd = 55;
inline constexpr uint8_t kSapRdInp = 56;
inline constexpr uint8_t kSapRdOutp = 57;
inline constexpr uint8_t kSapGlobalControl = 58;
inline constexpr uint8_t kSapGetCfg = 59;
inline constexpr uint8_t kSapSlaveDiag = 60;
inline constexpr uint8_t kSapSetPrm = 61;
inline constexpr uint8_t kSapChkCfg = 62;
inline constexpr uint8_t kSapMaster = 62;  // SSAP of a master's DP-V0 requests

// The longest data unit a DP request may carry; each service's own limit is at most this.
inline constexpr size_t kMaxDataUnit = 244;

// Set_Prm: seven standard bytes, then the user parameterisation.
inline constexpr size_t kPrmStationStatus = 0;
inline constexpr size_t kPrmWdFact1 = 1;
inline constexpr size_t kPrmWdFact2 = 2;
inline constexpr size_t kPrmMinTsdr = 3;
inline constexpr size_t kPrmIdentHigh = 4;
inline constexpr size_t kPrmIdentLow = 5;
inline constexpr size_t kPrmGroupIdent = 6;
inline constexpr size_t kPrmStandardLen = 7;
inline constexpr size_t kPrmDpv1Status1 = 7;  // first user byte: DPV1_Status_1
inline constexpr size_t kMaxPrmLen = kMaxDataUnit;

// Chk_Cfg: the configuration identifiers.
inline constexpr size_t kMaxCfgLen = kMaxDataUnit;

inline constexpr uint8_t kPrmWdOn = 0x08;
inline constexpr uint8_t kPrmFreezeReq = 0x10;
inline constexpr uint8_t kPrmSyncReq = 0x20;
inline constexpr uint8_t kPrmUnlockReq = 0x40;
inline constexpr uint8_t kPrmLockReq = 0x80;
// DPV1_Status_1.
inline constexpr uint8_t kDpv1Enable = 0x80;
inline constexpr uint8_t kDpv1FailSafe = 0x40;  // the master sends no outputs while in Clear
inline constexpr uint8_t kDpv1WdBase1ms = 0x04;

// DPV1_Status_2: which alarm types the master takes (bit 0 is Check_Cfg_Mode, bit 1 reserved).
inline constexpr size_t kPrmDpv1Status2 = 8;
inline constexpr size_t kPrmDpv1Status3 = 9;
inline constexpr uint8_t kEnablePullPlugAlarm = 0x80;
inline constexpr uint8_t kEnableProcessAlarm = 0x40;
inline constexpr uint8_t kEnableDiagnosticAlarm = 0x20;
inline constexpr uint8_t kEnableManufacturerAlarm = 0x10;
inline constexpr uint8_t kEnableStatusAlarm = 0x08;
inline constexpr uint8_t kEnableUpdateAlarm = 0x04;
inline constexpr uint8_t kEnableAnyAlarm = 0xFC;
// DPV1_Status_3 bits 0 to 2: Alarm_Mode, how many alarms may be outstanding.
inline constexpr uint8_t kAlarmModeMask = 0x07;

// The watchdog factors count in this unit, or in 1 ms with WD_Base_1ms.
inline constexpr uint32_t kWatchdogUnitMs = 10;
inline constexpr uint8_t kDefaultMinTsdr = 11;  // bit times, before any Set_Prm

// Slave_Diag: station status 1 to 3, master address, ident number, then the user's blocks.
inline constexpr size_t kDiagStandardLen = 6;
inline constexpr size_t kMaxUserDiag = 244 - kDiagStandardLen;
inline constexpr uint8_t kNoMaster = 0xFF;

// Station status 1.
inline constexpr uint8_t kSs1StationNotReady = 0x02;
inline constexpr uint8_t kSs1CfgFault = 0x04;
inline constexpr uint8_t kSs1ExtDiag = 0x08;
inline constexpr uint8_t kSs1NotSupported = 0x10;
inline constexpr uint8_t kSs1PrmFault = 0x40;
// Station status 2.
inline constexpr uint8_t kSs2PrmReq = 0x01;
inline constexpr uint8_t kSs2StatDiag = 0x02;
inline constexpr uint8_t kSs2Always = 0x04;
inline constexpr uint8_t kSs2WdOn = 0x08;
inline constexpr uint8_t kSs2FreezeMode = 0x10;
inline constexpr uint8_t kSs2SyncMode = 0x20;
// Station status 3.
inline constexpr uint8_t kSs3ExtDiagOverflow = 0x80;

// The application's diag_state bits (as DPS_set_diag hands them to the board).
inline constexpr uint8_t kDiagStateExtDiag = 0x01;
inline constexpr uint8_t kDiagStateStatDiag = 0x02;
inline constexpr uint8_t kDiagStateOverflow = 0x04;

// Global_Control: Control_Command, Group_Select.
inline constexpr size_t kGlobalControlLen = 2;
inline constexpr uint8_t kGcClearData = 0x02;
inline constexpr uint8_t kGcUnfreeze = 0x04;
inline constexpr uint8_t kGcFreeze = 0x08;
inline constexpr uint8_t kGcUnsync = 0x10;
inline constexpr uint8_t kGcSync = 0x20;

// Set_Slave_Add: New_Slave_Address, Ident_Number (high, low), No_Add_Chg, Rem_Slave_Data.
inline constexpr size_t kSsaHeaderLen = 4;
inline constexpr size_t kMaxRemSlaveData = 240;
inline constexpr size_t kMaxSsaLen = kSsaHeaderLen + kMaxRemSlaveData;
inline constexpr uint8_t kMaxNewSlaveAddress = 125;

// DP-V1 class-1 services: Function_Num, Slot_Number, Index, Length, data.
inline constexpr uint8_t kDpv1Read = 0x5E;
inline constexpr uint8_t kDpv1Write = 0x5F;
inline constexpr uint8_t kDpv1ErrorFlag = 0x80;  // Function_Num of a negative response
inline constexpr size_t kDpv1HeaderLen = 4;
inline constexpr size_t kDpv1MaxData = 240;
inline constexpr size_t kMaxDpv1Len = kDpv1HeaderLen + kDpv1MaxData;
inline constexpr uint8_t kDpv1DecodeDpv1 = 0x80;
inline constexpr uint8_t kDpv1FeatureNotSupported = 0xA9;  // Error_Code_1: application class

// DP-V1 alarms: a device-related diagnosis block, header (length, bits 6 and 7 clear),
// Alarm_Type (bit 7 clear), Slot_Number, Alarm_Specifier, user data. Alarm_Ack carries
// Function_Num, Slot_Number, Alarm_Type, Alarm_Specifier.
inline constexpr uint8_t kDpv1AlarmAck = 0x5C;
inline constexpr size_t kAlarmAckLen = 4;
inline constexpr size_t kAlarmHeaderLen = 4;
inline constexpr size_t kMaxAlarmLen = 63;  // the length field of a block header
inline constexpr uint8_t kAlarmDiagnostic = 1;
inline constexpr uint8_t kAlarmProcess = 2;
inline constexpr uint8_t kAlarmPull = 3;
inline constexpr uint8_t kAlarmPlug = 4;
inline constexpr uint8_t kAlarmStatus = 5;
inline constexpr uint8_t kAlarmUpdate = 6;
inline constexpr uint8_t kAlarmManufacturerFirst = 32;
inline constexpr uint8_t kAlarmManufacturerLast = 126;
inline constexpr uint8_t kAlarmAddAck = 0x04;  // in Alarm_Specifier; the sequence number: bits 3-7
inline constexpr unsigned kAlarmSeqShift = 3;

}  // namespace fdl::dp
