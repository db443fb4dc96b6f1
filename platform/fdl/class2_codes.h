/* SPDX-License-Identifier: Apache-2.0 */
// The numbers of class-2 connections (MSAC_C2) shared by the slave and the master helper: the
// resource manager's SAP, the function numbers, the layout of Initiate and Abort, the abort
// reasons and the limits of the connections.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fdl::c2 {

// The slave's resource manager: a class-2 master asks it for a connection SAP of its own.
inline constexpr uint8_t kSapResourceManager = 49;
// Connection n (1 to kMaxConnections) is served at SAP 49 - n: 48, 47, ...
inline constexpr uint8_t kMaxConnections = 8;
inline constexpr uint8_t kDefaultConnections = 2;
constexpr uint8_t sap_of(uint8_t connection) {
  return static_cast<uint8_t>(kSapResourceManager - connection);
}

// Function_Num of the class-2 PDUs; a negative response has bit 7 set as well.
inline constexpr uint8_t kIdle = 0x48;
inline constexpr uint8_t kDataTransport = 0x51;
inline constexpr uint8_t kResourceManager = 0x56;  // the resource manager's answer
inline constexpr uint8_t kInitiate = 0x57;
inline constexpr uint8_t kAbort = 0x58;
inline constexpr uint8_t kRead = 0x5E;
inline constexpr uint8_t kWrite = 0x5F;
inline constexpr uint8_t kErrorFlag = 0x80;

// Read, Write and Data_Transport: Function_Num, Slot_Number, Index, Length, data.
inline constexpr size_t kHeaderLen = 4;
inline constexpr size_t kMaxData = 240;
inline constexpr size_t kMaxPduLen = kHeaderLen + kMaxData;

// The resource manager's answer: Function_Num, the connection's SAP, and how long (in 10 ms)
// the SAP stays reserved for the master's Initiate, high byte first.
inline constexpr size_t kRmAnswerLen = 4;
inline constexpr uint16_t kReserveTime = 100;  // 1 s

// Initiate request: Function_Num, 3 reserved bytes, Send_Timeout (10 ms, high byte first),
// Features_Supported (2), Profile_Features_Supported (2), Profile_Ident_Number (2), then the
// additional addresses: S_Type, S_Len, D_Type, D_Len, S_Addr (S_Len bytes), D_Addr (D_Len).
inline constexpr size_t kInitSendTimeout = 4;
inline constexpr size_t kInitFeatures = 6;
inline constexpr size_t kInitProfileFeatures = 8;
inline constexpr size_t kInitProfileIdent = 10;
inline constexpr size_t kInitSType = 12;
inline constexpr size_t kInitSLen = 13;
inline constexpr size_t kInitDType = 14;
inline constexpr size_t kInitDLen = 15;
inline constexpr size_t kInitAddresses = 16;
inline constexpr size_t kMinInitiateLen = kInitAddresses + 4;  // two addresses of type 0
// Initiate response: Function_Num, Max_Len_Data_Unit, Features_Supported,
// Profile_Features_Supported, Profile_Ident_Number, then the addresses as in the request with
// source and destination swapped.
inline constexpr size_t kResAddresses = 12;
// Send_Timeout: the least the slave takes and the most there is.
inline constexpr uint16_t kMinSendTimeout = 10;  // 100 ms
inline constexpr uint16_t kMaxSendTimeout = 0x7FFF;
inline constexpr uint32_t kSendTimeoutUnitMs = 10;
// What the slave answers of itself: the longest data it takes, Read and Write supported, no
// profile.
inline constexpr uint8_t kMaxLenDataUnit = kMaxData;
inline constexpr uint16_t kFeaturesSupported = 0x0100;  // first byte bit 0: Read and Write

// Address types of Initiate: 0 API and SCL (2 bytes); 1 also the network address (6 bytes) and
// a MAC address.
inline constexpr uint8_t kAddrApi = 0;
inline constexpr uint8_t kAddrNetwork = 1;
inline constexpr uint8_t kAddrApiLen = 2;
inline constexpr uint8_t kAddrNetworkMinLen = 8;

// Idle: Function_Num and one reserved byte; the slave answers the same two bytes.
inline constexpr size_t kIdleLen = 2;

// Abort: Function_Num, Subnet, Instance_Reason_Code (bits 4 and 5 the instance, bits 0 to 3
// the reason).
inline constexpr size_t kAbortLen = 3;
inline constexpr uint8_t kSubnetNo = 0;  // the slave gives no location of its own
inline constexpr uint8_t kSubnetLocal = 1;
inline constexpr uint8_t kSubnetRemote = 2;
inline constexpr uint8_t kInstanceFdl = 0x00;
inline constexpr uint8_t kInstanceMsac2 = 0x10;
inline constexpr uint8_t kInstanceUser = 0x20;
inline constexpr uint8_t kReasonMask = 0x0F;
inline constexpr uint8_t kAbtSe = 1;   // sequence error: the service is not allowed now
inline constexpr uint8_t kAbtFe = 2;   // an invalid request PDU
inline constexpr uint8_t kAbtTo = 3;   // the connection was not used within Send_Timeout
inline constexpr uint8_t kAbtRe = 4;   // an invalid response PDU
inline constexpr uint8_t kAbtIv = 5;   // an invalid service from the user
inline constexpr uint8_t kAbtSto = 6;  // Send_Timeout below the slave's least
inline constexpr uint8_t kAbtIa = 7;   // invalid additional address information
inline constexpr uint8_t kAbtOc = 8;   // waiting for the FDL confirmation
inline constexpr uint8_t kAbtRes = 15;

}  // namespace fdl::c2
