// SPDX-License-Identifier: Apache-2.0
// Class-2 connections (MSAC_C2) as text: the service a PDU on the resource manager's SAP or a
// connection's SAP is, and its fields.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace fdldump {

// SAP 49 and the simulated slave's connection SAPs, 41 to 48.
bool class2_sap(uint8_t sap);

// The service by the PDU's Function_Num: C2_Initiate, C2_Resource (the resource manager's
// answer), C2_Read, C2_Write, C2_Data_Transport, C2_Idle, C2_Abort (" error" after a negative
// response), C2_Poll for an empty request.
std::string class2_service(std::span<const uint8_t> pdu);

// The fields of a class-2 PDU (a service class2_service named), one line each.
std::vector<std::string> class2_fields(const std::string& service, bool request,
                                       std::span<const uint8_t> pdu);

}  // namespace fdldump
