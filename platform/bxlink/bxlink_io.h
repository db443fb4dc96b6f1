/* SPDX-License-Identifier: Apache-2.0 */
/**
 * \file bxlink_io.h
 * \brief The simulated board's application header: its I/O calls and numbers.
 *
 * The simulated board as an application sees it, as a board's channel library documents itself:
 * its five channel operations, its I/O calls, the layout of its status image, and the numbers
 * of its DP-slave firmware (indication kinds, mask bits, DP states, baud-rate codes, verdicts,
 * refusals). An application includes this header and links bxlink (pkg-config bxlink, CMake
 * dpslave::bxlink) when it calls bx_*; the numbers alone need no library.
 *
 * The calls use the platform's C calling convention (x86-64 has one). Each returns 0 or one of
 * the BX_E_* codes below. platform/bxlink/README.md (share/doc/dpslave/ in a package) describes
 * the board.
 */
#ifndef BXLINK_IO_H
#define BXLINK_IO_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/**
 * \defgroup bx_results bxlink results
 * \brief Results of the channel library's calls besides 0 and 1 (error_code of class 5).
 * @{
 */

/** a null pointer where the call needs one, or a length too large */
#define BX_E_ARGUMENT 0xB001u
#define BX_E_NO_BOARD 0xB002u   /**< bx_open: no board of that name */
#define BX_E_HANDLE 0xB003u     /**< no open channel has that handle */
#define BX_E_CLOSED 0xB004u     /**< bx_receive: the channel was closed while the call waited */
#define BX_E_NO_CHANNEL 0xB005u /**< bx_open: 256 channels are open already */
/** I/O call: the instance has no DP slave (no accepted OPC_OPEN, or a station address above 126) */
#define BX_E_NO_SLAVE 0xB006u
#define BX_NO_INDICATION 0x5000u /**< bx_receive on an indication channel: nothing came in time */

/** @} */

/**
 * \defgroup bx_channel bxlink channel operations
 * \brief The five channel operations, which the library calls itself.
 *
 * An application needs only bx_get_image, with a channel handle from DPS_get_ci_hdl. bxlink.dll
 * exports them at ordinals 9, 10, 11, 13 and 29, without names. Each returns 0 or a code of
 * \ref bx_results.
 * @{
 */

/**
 * \brief Opens a channel to the board NAME or NAME/PORT and stores its handle.
 * \param[out] handle the channel's handle
 * \param[in]  name   the board, for example "SIM1"
 * \return 0, ::BX_E_ARGUMENT, ::BX_E_NO_BOARD or ::BX_E_NO_CHANNEL
 */
uint32_t bx_open(int32_t* handle, const char* name);
/**
 * \brief Closes a channel.
 * \param[in] handle the channel's handle
 * \return 0 or ::BX_E_HANDLE
 */
uint32_t bx_close(int32_t handle);
/**
 * \brief Hands the board a 592-byte request block; the answer comes back through bx_receive.
 * \param[in,out] block the request block
 * \return 0, ::BX_E_ARGUMENT or ::BX_E_HANDLE
 */
uint32_t bx_send(void* block);
/**
 * \brief Waits for an answer or indication within the block's time-out.
 * \param[in,out] block the request block the answer comes into
 * \return 1: an answer came into the block; 0 (::BX_NO_INDICATION on an indication channel):
 *         nothing came within the block's time-out; or ::BX_E_HANDLE, ::BX_E_CLOSED
 */
uint32_t bx_receive(void* block);
/**
 * \brief Stores the address of the board's status image (::BX_IMAGE_SIZE bytes, valid for the
 * life of the process) in *image.
 * \param[in]  handle a channel of the board (DPS_get_ci_hdl hands them out)
 * \param[out] image  the image's address
 * \return 0, ::BX_E_ARGUMENT or ::BX_E_HANDLE
 * \sa bx_image
 */
uint32_t bx_get_image(int32_t handle, void** image);

/** @} */

/**
 * \defgroup bx_image bxlink status image
 * \brief The board's status image (one per board, u16 fields little-endian), its DP states,
 * line states and baud-rate codes.
 *
 * The u16 fields are aligned and the board stores each with one atomic 16-bit store: a reader
 * loads each with one 16-bit load, never byte by byte. The fields belong to the board's shown
 * slave (the running one started first). The I/O areas only mirror the shown slave's; move I/O
 * with bx_read_outputs and bx_write_inputs, which copy an area whole.
 * @{
 */

#define BX_IMAGE_GC_CMD 0x68B08u    /**< u16 last Control_Command of a global control */
#define BX_IMAGE_STATE 0x68B0Cu     /**< u16 line state, BX_LINE_* */
#define BX_IMAGE_BAUD_RATE 0x68B0Eu /**< u16 baud rate, BX_BAUD_* */
#define BX_IMAGE_DPS_STATE 0x68B14u /**< u16 the slave's DP state, BX_DPS_* */
#define BX_IMAGE_INPUTS 0x68C00u  /**< BX_IMAGE_IO_SIZE bytes: the slave's inputs, to the master */
#define BX_IMAGE_OUTPUTS 0x68D00u /**< BX_IMAGE_IO_SIZE bytes: the master's outputs */
#define BX_IMAGE_IO_SIZE 244u     /**< bytes of each I/O area of the image */
#define BX_IMAGE_SIZE 0x68E00u    /**< bytes of the whole status image */

/* DP states (BX_IMAGE_DPS_STATE, and DPS_get_state's dps_state). */
#define BX_DPS_OFFLINE 0u   /**< not started: after reset, OPC_OPEN, OPC_STOP and OPC_CLOSE */
#define BX_DPS_WAIT_PRM 1u  /**< started, waiting for the master's parameterisation */
#define BX_DPS_WAIT_CFG 2u  /**< parameterised, waiting for the configuration */
#define BX_DPS_DATA_EXCH 3u /**< exchanging data with the master */

/* Line states (BX_IMAGE_STATE, and DPS_get_baud_rate's state). */
#define BX_LINE_OFFLINE 0u     /**< the line is not in use */
#define BX_LINE_BAUD_SEARCH 1u /**< the board is looking for the bus baud rate */
#define BX_LINE_BAUD_FOUND 2u  /**< the board found the baud rate (BX_IMAGE_BAUD_RATE) */

/* Baud-rate codes (BX_IMAGE_BAUD_RATE, and DPS_get_baud_rate's baud_rate). */
#define BX_BAUD_9K6 0u        /**< 9.6 kbit/s */
#define BX_BAUD_19K2 1u       /**< 19.2 kbit/s */
#define BX_BAUD_45K45 2u      /**< 45.45 kbit/s */
#define BX_BAUD_93K75 3u      /**< 93.75 kbit/s */
#define BX_BAUD_187K5 4u      /**< 187.5 kbit/s */
#define BX_BAUD_500K 5u       /**< 500 kbit/s */
#define BX_BAUD_1M5 6u        /**< 1.5 Mbit/s */
#define BX_BAUD_3M 7u         /**< 3 Mbit/s */
#define BX_BAUD_6M 8u         /**< 6 Mbit/s */
#define BX_BAUD_12M 9u        /**< 12 Mbit/s */
#define BX_BAUD_UNKNOWN 0xFFu /**< no valid telegram seen yet */

/** @} */

/**
 * \defgroup bx_open_modes bxlink open modes
 * \brief What the slave takes from the open (DPS_open's arguments): slave_mode and open_option
 * bits.
 *
 * Station address, addr_change, ident number and configuration, and the limits of max_data.
 *
 * slave_mode BX_SLAVE_MODE_FAIL_SAFE: the slave supports fail-safe. A master may then set
 * Fail_Safe in DPV1_Status_1 (the first user parameter byte) and, while it is in Clear, send
 * Data_Exchange without output data: the outputs go to their safe state (zero) and the slave
 * answers its inputs as ever. Without this bit a Set_Prm with Fail_Safe is refused (Prm_Fault).
 *
 * Configuration: every well-formed Chk_Cfg of the owning master reaches the application as a
 * BX_IND_CFG indication with the master's bytes, so a modular slave can accept several module
 * combinations. One whose input or output length (counted as DPS_calc_io_data_len counts) passes
 * max_input_data_len or max_output_data_len, or that is longer than max_cfg_data_len, is
 * refused with Cfg_Fault before the application is asked (the open's own configuration always
 * fits). An accepted configuration is the one in force: Get_Cfg answers it, Data_Exchange takes
 * and returns its lengths, until the next accepted one or the next OPC_START, which goes back to
 * the open's. With BX_IND_CFG masked the board accepts only the open's configuration.
 *
 * Set_Slave_Add: the new address lasts as long as the board (until the process ends or the
 * control interface resets the boards). The slave answers at it after OPC_STOP and OPC_START,
 * and an OPC_OPEN on that board at the old address starts at the new one. No_Add_Chg refuses
 * further changes until the slave is opened again (with addr_change).
 * @{
 */

/** slave_mode: the slave supports fail-safe (above) */
#define BX_SLAVE_MODE_FAIL_SAFE 0x10000u

/** slave_mode BX_SLAVE_MODE_ALARMS (DPS_SLAVE_MODE_DPV1_ALARM): the application raises DP-V1
 * alarms. A master may then enable alarm types in DPV1_Status_2 (with DP-V1 on) and choose how
 * many may be outstanding in DPV1_Status_3 (Alarm_Mode 0: one of each type; 1 to 7: 2, 4, 8,
 * 12, 16, 24 or 32 in all). Without this bit a Set_Prm that enables any alarm type is refused
 * (Prm_Fault), as it is with DP-V1 off.
 *
 * An alarm is raised with DPS_set_diag: the diagnosis's last block is the DP-V1 alarm block
 * (header with the block's length, Alarm_Type 1 to 6 or 32 to 126, Slot_Number,
 * Alarm_Specifier with the sequence number in bits 3 to 7 and Add_Ack in bit 2, user data).
 * While the Set_Prm in force enables alarms, the board queues it and the blocks before it are
 * the diagnosis; the master's Slave_Diag shows them and then the oldest outstanding alarm
 * (Ext_Diag set, Data_Exchange answers DH when one is new) until the master acknowledges it
 * with Alarm_Ack, which reaches the application as BX_IND_ALARM_ACK. The board refuses the
 * diagnosis, and keeps the one it had, with BX_BOARD_ALARM_TYPE (type not enabled, or the
 * slave not in Data_Exch), BX_BOARD_ALARM_LIMIT (as many outstanding as the mode allows; in
 * mode 0 one of this type), BX_BOARD_ALARM_SEQ (modes 1 to 7: an outstanding alarm has that
 * sequence number) or BX_BOARD_ALARM_BLOCK (no alarm block: a reserved type). While the master
 * enables no alarm at all, such a block is plain diagnosis, as with DP-V0 masters. Outstanding
 * alarms go with the parameterisation: a new Set_Prm, Unlock_Req, the watchdog or OPC_STOP
 * drops them. */
#define BX_SLAVE_MODE_ALARMS 0x20000u
/* open_option (DPS_open's seventh argument) bits 0 to 3: the number of class-2 connections the
 * slave offers at once, 1 to BX_C2_MAX_CONNECTIONS (more counts as the most); 0 is the board's
 * default, BX_C2_DEFAULT_CONNECTIONS. The most is 3 because the board keeps the newest 4
 * answerable references of each kind (a class-1 request and one per connection). The other
 * bits of open_option are not read. */
/** open_option bits: class-2 connections offered */
#define BX_OPEN_OPTION_C2_CONNECTIONS 0x000Fu
#define BX_C2_DEFAULT_CONNECTIONS 2u /**< class-2 connections offered when those bits are 0 */
#define BX_C2_MAX_CONNECTIONS 3u     /**< the most class-2 connections offered at once */

/** @} */

/**
 * \defgroup bx_indications bxlink indications
 * \brief The indication kinds of the slave's DP engine, the mask bits, the verdicts and the
 * DP-V1 head.
 *
 * A reference is (sequence << 8) | kind. DPS_get_ind takes a mask of these kinds; BX_MASK_DPV1
 * enables the kinds 0x40 to 0x2000 together, which a mask itself may never carry
 * (BX_MASK_RESERVED).
 * @{
 */

#define BX_IND_PRM 0x01u            /**< Set_Prm: the user parameterisation; answer: verdict */
#define BX_IND_CFG 0x02u            /**< Chk_Cfg: the configuration; answer: verdict */
#define BX_IND_GLOBAL_CONTROL 0x04u /**< Control_Command, Group_Select; no answer needed */
#define BX_IND_ADDRESS 0x08u        /**< Set_Slave_Add: new address, No_Add_Chg, Rem_Slave_Data */
#define BX_IND_DPV1 0x40u           /**< DP-V1 read or write, in the head layout below */
/** Alarm_Ack of an outstanding alarm: Alarm_Type, Slot_Number, sequence number (0 to 31),
 * Alarm_Specifier; no answer needed. Each acknowledgement is delivered, none replaces another. */
#define BX_IND_ALARM_ACK 0x80u
#define BX_IND_C2_INITIATE 0x100u /**< a class-2 connection opened; no answer needed */
#define BX_IND_C2_ABORT 0x200u    /**< a class-2 connection closed; no answer needed */

#define BX_MASK_DPV1 0x4000u     /**< enables BX_IND_DPV1 (and the other kinds of 0x3FC0) */
#define BX_MASK_RESERVED 0x3FC0u /**< never in a mask */
/** every kind: the mask of an application that takes them all */
#define BX_MASK_ALL \
  (BX_IND_PRM | BX_IND_CFG | BX_IND_GLOBAL_CONTROL | BX_IND_ADDRESS | BX_MASK_DPV1)

/* Byte 0 of an answer (DPS_set_resp's data) to a Set_Prm or Chk_Cfg indication is the verdict:
 * 0 refuses (the master sees Prm_Fault or Cfg_Fault), any other value accepts. */
#define BX_VERDICT_REFUSE 0x00u /**< answer byte 0: refused (Prm_Fault or Cfg_Fault) */
#define BX_VERDICT_ACCEPT 0x01u /**< answer byte 0: accepted (any value but 0 accepts) */

/* DP-V1 head: Function_Num, slot, index, length (read: most bytes wanted; write: bytes
 * written), six zero bytes, len1 (the written data's length, 0 for a read), 0, len2 (0); then
 * len1 bytes of written data. */
#define BX_IND_DPV1_FUNCTION 0u /**< head byte: Function_Num (BX_DPV1_READ, BX_DPV1_WRITE, ...) */
#define BX_IND_DPV1_SLOT 1u     /**< head byte: slot */
#define BX_IND_DPV1_INDEX 2u    /**< head byte: index */
#define BX_IND_DPV1_LENGTH \
  3u /**< head byte: length (read: most bytes wanted; write: bytes written) */
#define BX_IND_DPV1_LEN1 10u /**< head byte: len1, the written data's length */
#define BX_IND_DPV1_LEN2 12u /**< head byte: len2 (0) */
#define BX_IND_DPV1_HEAD 13u /**< bytes of the head; the written data follows */
#define BX_DPV1_READ 0x5Eu   /**< Function_Num of a read */
#define BX_DPV1_WRITE 0x5Fu  /**< Function_Num of a write */

/** @} */

/**
 * \defgroup bx_class2 bxlink class-2 connections
 * \brief Class-2 connections (MSAC_C2): what their indications carry.
 *
 * A class-2 master (an engineering or diagnosis tool) asks the slave's resource manager (SAP 49)
 * for a connection, opens it with Initiate at the connection's SAP (48 for connection 1, 47 for
 * 2, 46 for 3), and then reads, writes and transports data there, in every DP state and whether
 * or not a class-1 master owns the slave. The board checks Initiate itself (a bad one is
 * aborted and never reaches the application) and answers Idle itself.
 *
 * Read, Write and Data_Transport arrive as BX_IND_DPV1 in the DP-V1 head layout above, with head
 * byte 4 (BX_IND_DPV1_C2_CONNECTION) the connection's number, 1 to 3 (0: class 1), and
 * Function_Num BX_DPV1_READ, BX_DPV1_WRITE or BX_DPV1_DATA_TRANSPORT; they are answered as a
 * class-1 request is. A Data_Transport carries its data as a write does, and the positive
 * answer's data (at most 240 bytes) goes back to the master as a read's does.
 *
 * BX_IND_C2_INITIATE data: the connection's number, the master's address, the connection's SAP,
 * the master's SAP, then the master's Initiate request from its Send_Timeout on: Send_Timeout
 * (10 ms units, high byte first), Features_Supported (2), Profile_Features_Supported (2),
 * Profile_Ident_Number (2), S_Type, S_Len, D_Type, D_Len, S_Addr, D_Addr. It needs no answer; a
 * refusal (verdict 0) given to its reference at any time while the connection is open aborts the
 * connection, with the low four bits of the answer's first byte after the verdict as the
 * reason (instance user; 0 when the answer has none).
 *
 * BX_IND_C2_ABORT data: the connection's number, the master's address, Subnet,
 * Instance_Reason_Code (bits 4 and 5 the instance BX_C2_INSTANCE_*, bits 0 to 3 the reason
 * BX_C2_ABT_*), and who closed it: BX_C2_BY_MASTER (its Abort) or BX_C2_BY_SLAVE (the master's
 * send timeout ran out, the master sent what the connection does not take, or the application
 * aborted it). Every close of an open connection is told, none of a stop.
 * @{
 */
#define BX_DPV1_DATA_TRANSPORT 0x51u /**< Function_Num of a class-2 Data_Transport */
/** head byte: the class-2 connection, 1 to 3 (0: class 1) */
#define BX_IND_DPV1_C2_CONNECTION 4u
#define BX_IND_C2_CONNECTION 0u   /**< Initiate and Abort data byte: the connection's number */
#define BX_IND_C2_MASTER 1u       /**< Initiate and Abort data byte: the master's address */
#define BX_IND_C2_SAP 2u          /**< Initiate data byte: the connection's SAP */
#define BX_IND_C2_MASTER_SAP 3u   /**< Initiate data byte: the master's SAP */
#define BX_IND_C2_SEND_TIMEOUT 4u /**< Initiate */
#define BX_IND_C2_SUBNET 2u       /**< Abort */
#define BX_IND_C2_REASON 3u       /**< Abort: Instance_Reason_Code */
#define BX_IND_C2_BY 4u           /**< Abort */
#define BX_C2_BY_MASTER 0u        /**< Abort data, who closed it: the master (its Abort) */
#define BX_C2_BY_SLAVE \
  1u /**< Abort data, who closed it: the slave (time-out, bad request, the application) */
#define BX_C2_INSTANCE_FDL 0x00u   /**< Instance_Reason_Code instance: FDL */
#define BX_C2_INSTANCE_MSAC2 0x10u /**< Instance_Reason_Code instance: MSAC_C2 */
/** Instance_Reason_Code instance: the user (the application) */
#define BX_C2_INSTANCE_USER 0x20u
#define BX_C2_ABT_SE 1u  /**< sequence error: a service the connection does not take now */
#define BX_C2_ABT_FE 2u  /**< an invalid request PDU */
#define BX_C2_ABT_TO 3u  /**< not used within the Send_Timeout of the Initiate */
#define BX_C2_ABT_STO 6u /**< Send_Timeout below the slave's least, 10 (100 ms) */
#define BX_C2_ABT_IA 7u  /**< invalid additional address information */

/** @} */

/**
 * \defgroup bx_refusals bxlink refusals
 * \brief The board's refusals: error_class ::BX_CLASS_BOARD with one of these codes.
 * @{
 */

#define BX_CLASS_BOARD 3u            /**< error_class of the board's refusals */
#define BX_BOARD_OPCODE 0x30A01u     /**< an opcode the board does not know */
#define BX_BOARD_LENGTH 0x30A02u     /**< rb_data_len is not the opcode's request length */
#define BX_BOARD_CHANNEL 0x30A03u    /**< the request belongs on the instance's other channel */
#define BX_BOARD_NOT_OPEN 0x30A04u   /**< no slave instance is open on the channel */
#define BX_BOARD_OPEN 0x30A05u       /**< OPC_OPEN on an instance that is open already */
#define BX_BOARD_REFERENCE 0x30A06u  /**< OPC_RESPONSE quotes no outstanding indication */
#define BX_BOARD_DATA 0x30A07u       /**< a length in the data area reaches past the request */
#define BX_BOARD_BUSY 0x30202u       /**< not produced by the board itself; scripted with class 3 */
#define BX_BOARD_ALARM_TYPE 0x30A08u /**< OPC_DIAG: the master did not enable the alarm's type */
#define BX_BOARD_ALARM_LIMIT 0x30A09u /**< OPC_DIAG: as many alarms outstanding as allowed */
/** OPC_DIAG: an outstanding alarm has that sequence number */
#define BX_BOARD_ALARM_SEQ 0x30A0Au
#define BX_BOARD_ALARM_BLOCK 0x30A0Bu /**< OPC_DIAG: the last block is no alarm (reserved type) */

/** @} */

/* ---- I/O of the instance's slave ------------------------------------------------------------ */

/**
 * \defgroup bx_read_outputs bx_read_outputs: copies the master's outputs
 * \brief Copies the slave's outputs, what the master's latest Data_Exchange carried.
 * @{
 */

/** The size of each I/O area; the slave's configuration decides how much of it the master uses. */
#define BX_IO_SIZE BX_IMAGE_IO_SIZE

/**
 * \brief Copies the first len bytes of the slave's outputs: what the master's latest
 * Data_Exchange carried.
 *
 * Bytes it did not carry keep their earlier values; all are 0 after OPC_OPEN. The outputs go to
 * their safe state, the whole area 0, when the slave leaves Data_Exch (watchdog, a new Set_Prm,
 * Unlock_Req, outputs of a wrong length, OPC_STOP), on a Global_Control with Clear_Data and on a
 * fail-safe Data_Exchange without outputs; they stay 0 while the master is in Clear, and the next
 * Data_Exchange with outputs after that brings them back.
 *
 * Both I/O calls take either channel of the instance (DPS_get_ci_hdl hands them out), with bits
 * 24 to 31 set or cleared, and move their bytes whole under the board's lock, so the board's
 * threads never change an area while it is copied.
 *
 * \param[in]  handle either channel of the instance
 * \param[out] data   len bytes
 * \param[in]  len    at most ::BX_IO_SIZE
 * \return 0; ::BX_E_ARGUMENT (data null with len not 0, or len above ::BX_IO_SIZE),
 *         ::BX_E_HANDLE (no open channel has that handle), ::BX_E_NO_SLAVE (the instance has no
 *         DP slave)
 *
 * \par Example
 * The inputs of minimal_slave.c: the outputs inverted.
 * \code
 * int32_t io, ind_hdl;
 * uint8_t outputs[4], inputs[4];
 * DPS_get_ci_hdl(handle, &io, &ind_hdl, &err);
 * if (bx_read_outputs(io, outputs, sizeof outputs) == 0) {
 *   for (int i = 0; i < 4; ++i) inputs[i] = (uint8_t)~outputs[i];
 *   bx_write_inputs(io, inputs, sizeof inputs);
 * }
 * \endcode
 * \sa bx_write_inputs, DPS_get_ci_hdl, DPS_calc_io_data_len
 */
uint32_t bx_read_outputs(int32_t handle, uint8_t* data, uint16_t len);

/** @} */

/**
 * \defgroup bx_write_inputs bx_write_inputs: sets the inputs the master reads
 * \brief Sets the slave's inputs, which the master reads from the next Data_Exchange on.
 * @{
 */

/**
 * \brief Sets the first len bytes of the slave's inputs, which the master reads from the next
 * Data_Exchange on; the others keep their values (all 0 after OPC_OPEN).
 *
 * It takes either channel of the instance and moves the bytes whole under the board's lock, as
 * bx_read_outputs does.
 *
 * \param[in] handle either channel of the instance
 * \param[in] data   len bytes
 * \param[in] len    at most ::BX_IO_SIZE
 * \return 0; ::BX_E_ARGUMENT (data null with len not 0, or len above ::BX_IO_SIZE),
 *         ::BX_E_HANDLE (no open channel has that handle), ::BX_E_NO_SLAVE (the instance has no
 *         DP slave)
 *
 * \par Example
 * \code
 * const uint8_t inputs[4] = {0x01, 0x02, 0x03, 0x04};
 * uint32_t result = bx_write_inputs(io, inputs, sizeof inputs);  // io from DPS_get_ci_hdl
 * \endcode
 * \sa bx_read_outputs, DPS_get_ci_hdl
 */
uint32_t bx_write_inputs(int32_t handle, const uint8_t* data, uint16_t len);

/** @} */

#ifdef __cplusplus
}
#endif

#endif /* BXLINK_IO_H */
