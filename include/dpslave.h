/* SPDX-License-Identifier: Apache-2.0 */
/**
 * \file dpslave.h
 * \brief dpslave: a PROFIBUS-DP slave on a communications board, behind a flat C interface.
 *
 * Every DP-slave call takes a status record (::dps_error) as its last parameter, fills it and
 * returns its error_class: 0 success, 4 an argument refused before anything was sent, 5 a
 * channel-library failure (error_code holds its result), 6 a missing or used-up resource; any
 * other class (3, for example) is the board's own answer, copied unchanged with its code and
 * detail bytes. A call whose error pointer is null does nothing, sends nothing and returns 4.
 *
 * Parameters are marked [in], [out] or [in,out]. All lengths are byte counts; all multi-byte
 * fields are little-endian as the board expects them.
 *
 * \par Compiling and linking
 * The header is C89/C99 and C++98 or later, pedantic-clean, and needs only \<stddef.h\> and
 * \<stdint.h\>. On Linux link libdpslave.so (`-ldpslave`, or `pkg-config --libs dpslave`, or
 * CMake's `find_package(dpslave)` and the target `dpslave::dpslave`); its SONAME carries the
 * major version. On Windows the library is dpslave.dll, which exports its sixteen calls by name
 * and at fixed ordinals (dpslave.def): link the import library, `libdpslave.dll.a` with
 * mingw-w64 or `dpslave.lib` with MSVC's linker, and put dpslave.dll beside the program. The
 * header needs no import or export macro: the calls are plain functions resolved through the
 * import library, and the DLL's exports are fixed by its .def file, not by attributes in the
 * header.
 */
#ifndef DPSLAVE_H
#define DPSLAVE_H

/* Needs <stdint.h> for its fixed-width types: C99's header, which gcc, clang and MSVC supply in
 * every language mode, C89 and C++98 included. */
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/**
 * \brief The calling convention of every call and of the trace callback: the platform's own.
 *
 * x86-64 has one calling convention per system (the System V ABI on Linux, the Microsoft x64
 * convention on Windows), and both the library and its callers use it, so the macro is empty.
 * It marks every export and keeps the door open for a target with several conventions; a
 * caller that declares a function pointer to a call or writes a ::dps_trace_callback puts it in
 * the same place (`uint64_t DPS_CALL my_trace(...)`).
 */
#define DPS_CALL

/**
 * \defgroup dps_version Version
 * \brief The version of this header and of the library built with it.
 *
 * The build reads it from these three lines. dpslave.dll shows it in its version resource,
 * libdpslave.so in its file name (libdpslave.so.MAJOR.MINOR.PATCH) and the major number in its
 * SONAME (libdpslave.so.MAJOR); within one major version every export keeps its name and
 * ordinal.
 * @{
 */
/** \brief Major version: a new one may change or drop a call. */
#define DPS_VERSION_MAJOR 1
/** \brief Minor version: a new one only adds. */
#define DPS_VERSION_MINOR 1
/** \brief Patch version: mends only. */
#define DPS_VERSION_PATCH 0
/** @} */

/* ---- Status record -------------------------------------------------------------------------- */

/**
 * \defgroup dps_status Status record, classes and codes
 * \brief What every call reports: the record, its classes and the codes the library stores.
 * @{
 */

/**
 * \brief The status record every DP-slave call fills: the outcome class, its code and three
 * detail bytes.
 *
 * The library reads and writes bytes 0 to 10 of the record and nothing beyond. A class other
 * than the library's own (0, 4, 5, 6) is the board's answer, copied unchanged with its code
 * and detail bytes.
 */
typedef struct dps_error {
  uint32_t error_class; /**< outcome class; 0 = success */
  uint32_t error_code;  /**< code within the class; 0 when the library reports success itself */
  uint8_t detail_1;     /**< first detail byte of a board answer, else 0 */
  uint8_t detail_2;     /**< second detail byte of a board answer, else 0 */
  uint8_t detail_3;     /**< third detail byte of a board answer, else 0 */
} dps_error;

/* Classes. */
#define DPS_CLASS_SUCCESS 0u    /**< success */
#define DPS_CLASS_BOARD_BUSY 3u /**< with DPS_E_BOARD_BUSY: DPS_set_resp retries */
#define DPS_CLASS_ARGUMENT 4u   /**< an argument refused before anything was sent */
#define DPS_CLASS_CHANNEL 5u    /**< the channel library failed; error_code holds its result */
#define DPS_CLASS_RESOURCE 6u   /**< a missing or used-up resource */

/* Codes the library stores itself (class 4 unless noted). */
#define DPS_E_CP_NAME 0x20001u         /**< DPS_open: cp_name is null */
#define DPS_E_USER_HANDLE 0x20002u     /**< the user handle names no open instance */
#define DPS_E_DATA_LEN 0x20008u        /**< data length pointer null, or answer shape refused */
#define DPS_E_STATION_ADDR 0x30000u    /**< DPS_open: station_addr 127 or above */
#define DPS_E_IND_REF 0x30007u         /**< DPS_get_ind: ind_ref is null */
#define DPS_E_DATA_BLK 0x30008u        /**< data_blk is null */
#define DPS_E_REQ_HDL 0x30009u         /**< DPS_get_ci_hdl: req_hdl is null */
#define DPS_E_IND_HDL 0x3000Au         /**< DPS_get_ci_hdl: ind_hdl is null */
#define DPS_E_CFG_LEN 0x3000Cu         /**< cfg_len above 244 */
#define DPS_E_CFG_DATA 0x3000Du        /**< cfg_data null, or the configuration is malformed */
#define DPS_E_IN_DATA_LEN 0x3000Eu     /**< in_data_len is null */
#define DPS_E_OUT_DATA_LEN 0x3000Fu    /**< out_data_len is null */
#define DPS_E_STATE 0x30010u           /**< dps_state (or state) is null */
#define DPS_E_BAUD_RATE 0x30011u       /**< baud_rate is null */
#define DPS_E_GC_CMD 0x30012u          /**< gc_cmd is null */
#define DPS_E_USER_DIAG_LEN 0x30013u   /**< diagnosis length above the limit, or 0 not allowed */
#define DPS_E_USER_DIAG_DATA 0x30014u  /**< user_diag_data is null */
#define DPS_E_DIAG_STATE 0x30015u      /**< diag_state 8 or above */
#define DPS_E_INIT_DATA 0x30016u       /**< init_data null, or one of its lengths out of range */
#define DPS_E_DIAG_BLOCKS 0x30017u     /**< diagnosis data is no valid sequence of blocks */
#define DPS_E_ERROR_DECODE 0x30018u    /**< five-byte error answer: decode not 0x80, 0xFE, 0xFF */
#define DPS_E_ERROR_CODE_1 0x30019u    /**< five-byte error answer: reserved error code 1 */
#define DPS_E_SLAVE_MODE 0x3001Au      /**< slave_mode has a bit outside the allowed ones */
#define DPS_E_SLAVE_MODE_DPV1 0x3001Bu /**< slave_mode bit 17 without bit 0 */
#define DPS_E_INDICATION 0x3001Du      /**< indication null, or the mask has a bit of 0x3FC0 */
#define DPS_E_DATA_BUF_SIZE 0x30203u   /**< DPS_get_ind: buffer below 244; nothing consumed */
#define DPS_E_IND_TOO_BIG 0x30204u     /**< DPS_get_ind: indication too big, consumed: answer it */
#define DPS_E_NO_SLOT 0x20101u         /**< class 6: no free instance slot */
#define DPS_E_TOO_MANY_OPEN 0x20113u   /**< class 6: 32 instances are open already */
#define DPS_E_NO_STATUS_IMAGE 0x30101u /**< class 6: the instance has no status image */
#define DPS_E_BOARD_BUSY 0x30202u      /**< class 3, from the board: busy */

/** @} */

/* ---- Records of DPS_open -------------------------------------------------------------------- */

/**
 * \defgroup dps_open_records Records and modes of DPS_open
 * \brief The parameterisation, configuration and length limits an instance opens with.
 * @{
 */

#define DPS_MAX_DATA_LEN 244u /**< largest configuration, parameterisation or I/O length */

/* slave_mode bits the library looks at; the others it passes to the board. */
#define DPS_SLAVE_MODE_USER_PRM 0x1u       /**< init_data carries user parameterisation + config */
#define DPS_SLAVE_MODE_DPV1_ALARM 0x20000u /**< diagnosis with one DP-V1 alarm block, last */
#define DPS_SLAVE_MODE_ALLOWED 0x80030007u /**< every slave_mode bit DPS_open takes */

/** \cond internal */
/* Anonymous unions are C11 and C++; gcc and clang take them in C89 and C99 as an extension
 * when it is marked (clang with an MSVC target, as clang-cl, defines __clang__ but not
 * __GNUC__), and MSVC takes them as they are, warning C4201 at /W4, which is silenced for the
 * record alone. */
#if !defined(__cplusplus) && (defined(__GNUC__) || defined(__clang__))
#define DPS_ANONYMOUS_UNION __extension__ union
#else
#define DPS_ANONYMOUS_UNION union
#endif
/** \endcond */

#ifdef _MSC_VER
#pragma warning(push)
#pragma warning(disable : 4201) /* nameless struct/union */
#endif
/**
 * \brief The parameterisation and configuration DPS_open hands the board (492 bytes).
 *
 * With slave_mode bit 0 (::DPS_SLAVE_MODE_USER_PRM) set the record carries user
 * parameterisation data and a configuration; with it clear, the first pair carries the default
 * configuration and the rest is not read. Each pair has two names for the same bytes.
 */
typedef struct dps_init_data {
  DPS_ANONYMOUS_UNION {
    uint16_t user_prm_data_len; /**< with bit 0: user parameterisation length, at most 237 */
    uint16_t def_cfg_data_len;  /**< without bit 0: default configuration length, 1 to 244 */
  };
  DPS_ANONYMOUS_UNION {
    uint8_t user_prm_data[244]; /**< with bit 0: the user parameterisation bytes */
    uint8_t def_cfg_data[244];  /**< without bit 0: the default configuration bytes */
  };
  uint16_t cfg_data_len; /**< with bit 0: configuration length, 1 to 244; else not read */
  uint8_t cfg_data[244]; /**< with bit 0: the configuration bytes; else not read */
} dps_init_data;
#ifdef _MSC_VER
#pragma warning(pop)
#endif

/**
 * \brief Length limits of an instance, as DPS_open hands them to the board (six u16).
 *
 * A null max_data pointer stands for 244, 244, 238, 237, 244, 244; the last limit goes to the
 * board only when DPS_open's addr_change is not 0 (0 otherwise).
 */
typedef struct dps_max_data {
  uint16_t max_input_data_len;    /**< most input bytes */
  uint16_t max_output_data_len;   /**< most output bytes */
  uint16_t max_user_diag_len;     /**< most user diagnosis bytes (DPS_set_diag) */
  uint16_t max_user_prm_data_len; /**< most user parameterisation bytes */
  uint16_t max_cfg_data_len;      /**< most configuration bytes */
  uint16_t max_user_ssa_data_len; /**< most Set_Slave_Add user bytes, used with addr_change */
} dps_max_data;

/** @} */

/** \cond internal */
/* The layouts above are checked where the language has static assertions: C11, C++11 and
 * MSVC's C++ (whose __cplusplus stays 199711L by default). */
#if defined(__cplusplus) && (__cplusplus >= 201103L || (defined(_MSC_VER) && _MSC_VER >= 1600))
#define DPS_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#elif !defined(__cplusplus) && defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define DPS_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

#ifdef DPS_STATIC_ASSERT
DPS_STATIC_ASSERT(offsetof(dps_error, error_class) == 0, "error_class at 0");
DPS_STATIC_ASSERT(offsetof(dps_error, error_code) == 4, "error_code at 4");
DPS_STATIC_ASSERT(offsetof(dps_error, detail_1) == 8, "detail_1 at 8");
DPS_STATIC_ASSERT(offsetof(dps_error, detail_2) == 9, "detail_2 at 9");
DPS_STATIC_ASSERT(offsetof(dps_error, detail_3) == 10, "detail_3 at 10");
DPS_STATIC_ASSERT(sizeof(dps_error) == 12, "dps_error is 11 bytes and padding");
DPS_STATIC_ASSERT(offsetof(dps_init_data, user_prm_data_len) == 0, "first length at 0");
DPS_STATIC_ASSERT(offsetof(dps_init_data, user_prm_data) == 2, "first area at 2");
DPS_STATIC_ASSERT(offsetof(dps_init_data, cfg_data_len) == 246, "cfg_data_len at 246");
DPS_STATIC_ASSERT(offsetof(dps_init_data, cfg_data) == 248, "cfg_data at 248");
DPS_STATIC_ASSERT(sizeof(dps_init_data) == 492, "dps_init_data is 492 bytes");
DPS_STATIC_ASSERT(offsetof(dps_max_data, max_input_data_len) == 0, "limit at 0");
DPS_STATIC_ASSERT(offsetof(dps_max_data, max_output_data_len) == 2, "limit at 2");
DPS_STATIC_ASSERT(offsetof(dps_max_data, max_user_diag_len) == 4, "limit at 4");
DPS_STATIC_ASSERT(offsetof(dps_max_data, max_user_prm_data_len) == 6, "limit at 6");
DPS_STATIC_ASSERT(offsetof(dps_max_data, max_cfg_data_len) == 8, "limit at 8");
DPS_STATIC_ASSERT(offsetof(dps_max_data, max_user_ssa_data_len) == 10, "limit at 10");
DPS_STATIC_ASSERT(sizeof(dps_max_data) == 12, "dps_max_data is six u16");
#endif
/** \endcond */

/* ---- Instances ------------------------------------------------------------------------------ */

/**
 * \defgroup DPS_open DPS_open: opens a DP-slave instance on a board
 * One of the calls of an instance's life (\ref calls "the calls, by job"), declared in dpslave.h.
 * @{
 */

/**
 * \brief Opens a DP-slave instance on a board and hands out its user handle (slot number |
 * 0x80000000).
 *
 * Opens the instance's two channels (request and indication), asks the board to open the slave
 * with the given identity, parameterisation, configuration and limits, and arms the
 * indications. Up to 32 instances may be open at once.
 *
 * \param[in]  cp_name      board name; a registry entry ("LogDevice") may map it to a device name
 * \param[out] user_handle  the user handle, written on success only
 * \param[in]  slave_mode   mode bits within ::DPS_SLAVE_MODE_ALLOWED; bit 17
 *                          (::DPS_SLAVE_MODE_DPV1_ALARM) needs bit 0 (::DPS_SLAVE_MODE_USER_PRM)
 * \param[in]  station_addr PROFIBUS station address, 0 to 126
 * \param[in]  addr_change  non-zero: the master may change the address (max_user_ssa_data_len
 *                          used)
 * \param[in]  pno_ident_nr PROFIBUS ident number
 * \param[in]  open_option  passed to the board unchanged
 * \param[in]  init_data    parameterisation and configuration (see ::dps_init_data)
 * \param[in]  max_data     length limits (see ::dps_max_data), or null for the defaults
 * \param[in]  reserved     ignored
 * \param[out] error        status record
 * \return error->error_class, the status record's class; the values:
 * \retval DPS_CLASS_SUCCESS  the instance is open, *user_handle written
 * \retval DPS_CLASS_ARGUMENT DPS_E_CP_NAME, DPS_E_USER_HANDLE (user_handle null),
 *                            DPS_E_STATION_ADDR, DPS_E_INIT_DATA (null, or a length out of
 *                            range), DPS_E_SLAVE_MODE, DPS_E_SLAVE_MODE_DPV1, and the
 *                            configuration's check as DPS_calc_io_data_len reports it
 *                            (DPS_E_CFG_LEN, DPS_E_CFG_DATA); also when error is null
 * \retval DPS_CLASS_CHANNEL  a channel could not be opened or the request not sent; error_code
 *                            holds the channel library's result
 * \retval DPS_CLASS_RESOURCE DPS_E_TOO_MANY_OPEN (32 instances open), DPS_E_NO_SLOT
 * \retval other              the board refused the open: its class, code and detail bytes
 *
 * \par Example
 * Opens on board SIM1 at station 5, ident 0x1234, with 4 input and 4 output bytes:
 * \code
 * dps_init_data init;
 * dps_error err;
 * uint32_t handle = 0;
 * memset(&init, 0, sizeof init);
 * init.cfg_data_len = 2;
 * init.cfg_data[0] = 0x13;  // 4 input bytes
 * init.cfg_data[1] = 0x23;  // 4 output bytes
 * if (DPS_open("SIM1", &handle, DPS_SLAVE_MODE_USER_PRM, 5, 0, 0x1234, 0, &init, NULL, 0,
 *              &err) == DPS_CLASS_SUCCESS)
 *   DPS_start(handle, &err);
 * \endcode
 * \sa DPS_close, DPS_start, DPS_calc_io_data_len, DPS_get_ci_hdl, dps_open_records
 */
uint32_t DPS_CALL DPS_open(const char* cp_name, uint32_t* user_handle, uint32_t slave_mode,
                           uint16_t station_addr, uint16_t addr_change, uint16_t pno_ident_nr,
                           uint16_t open_option, const dps_init_data* init_data,
                           const dps_max_data* max_data, uint16_t reserved, dps_error* error);

/** @} */

/**
 * \defgroup DPS_close DPS_close: ends an instance
 * One of the calls of an instance's life (\ref calls "the calls, by job"), declared in dpslave.h.
 * @{
 */

/**
 * \brief Ends the instance on the board, closes its two channels and frees its slot.
 *
 * A refused close leaves the instance open and its handle valid. When the request channel
 * cannot be closed the slot stays taken; when only the indication channel cannot, the slot is
 * freed all the same.
 *
 * \param[in]  user_handle the instance
 * \param[out] error       status record; on success the board's answer to the close request
 * \return error->error_class, the status record's class; the values:
 * \retval DPS_CLASS_SUCCESS  the instance is closed, its handle no longer valid
 * \retval DPS_CLASS_ARGUMENT DPS_E_USER_HANDLE; also when error is null
 * \retval DPS_CLASS_CHANNEL  the request or a channel close failed (the channel library's result)
 * \retval other              the board refused the close: its class, code and detail bytes
 * \sa DPS_open, DPS_stop
 */
uint32_t DPS_CALL DPS_close(uint32_t user_handle, dps_error* error);

/** @} */

/**
 * \defgroup DPS_start DPS_start: starts the DP slave on the bus
 * One of the calls of an instance's life (\ref calls "the calls, by job"), declared in dpslave.h.
 * @{
 */

/**
 * \brief Asks the board to start the DP slave on the bus.
 *
 * The library keeps no started state: start and stop may come in any order, each outcome is
 * the board's.
 *
 * \param[in]  user_handle the instance
 * \param[out] error       status record
 * \return error->error_class, the status record's class; the values:
 * \retval DPS_CLASS_SUCCESS  the board started the slave
 * \retval DPS_CLASS_ARGUMENT DPS_E_USER_HANDLE; also when error is null
 * \retval DPS_CLASS_CHANNEL  the request failed (the channel library's result)
 * \retval other              the board's answer: its class, code and detail bytes
 * \sa DPS_stop, DPS_open, DPS_get_state
 */
uint32_t DPS_CALL DPS_start(uint32_t user_handle, dps_error* error);

/** @} */

/**
 * \defgroup DPS_stop DPS_stop: stops the DP slave
 * One of the calls of an instance's life (\ref calls "the calls, by job"), declared in dpslave.h.
 * @{
 */

/**
 * \brief Asks the board to stop the DP slave.
 *
 * \param[in]  user_handle the instance
 * \param[out] error       status record
 * \return error->error_class, the status record's class; the values:
 * \retval DPS_CLASS_SUCCESS  the board stopped the slave
 * \retval DPS_CLASS_ARGUMENT DPS_E_USER_HANDLE; also when error is null
 * \retval DPS_CLASS_CHANNEL  the request failed (the channel library's result)
 * \retval other              the board's answer: its class, code and detail bytes
 * \sa DPS_start, DPS_close
 */
uint32_t DPS_CALL DPS_stop(uint32_t user_handle, dps_error* error);

/** @} */

/* ---- Status queries (read the board's status image; nothing is sent) ------------------------ */

/**
 * \defgroup DPS_get_state DPS_get_state: reads the slave's DP state
 * One of the calls of the board's status image (\ref calls "the calls, by job"), declared in
 * dpslave.h.
 * @{
 */

/**
 * \brief Reads the slave's DP state from the board's status image; nothing is sent.
 *
 * An instance whose status image could not be had at open answers class 6,
 * DPS_E_NO_STATUS_IMAGE. On any failure no output is written.
 *
 * \param[in]  user_handle the instance
 * \param[out] dps_state   the slave's DP state as the board encodes it
 * \param[out] error       status record
 * \return error->error_class, the status record's class; the values:
 * \retval DPS_CLASS_SUCCESS  *dps_state written
 * \retval DPS_CLASS_ARGUMENT DPS_E_USER_HANDLE, DPS_E_STATE (dps_state null); also when error
 *                            is null
 * \retval DPS_CLASS_RESOURCE DPS_E_NO_STATUS_IMAGE
 * \sa DPS_get_baud_rate, DPS_get_gc_command, bx_image
 */
uint32_t DPS_CALL DPS_get_state(uint32_t user_handle, uint16_t* dps_state, dps_error* error);

/** @} */

/**
 * \defgroup DPS_get_baud_rate DPS_get_baud_rate: reads the line state and the bus baud rate
 * One of the calls of the board's status image (\ref calls "the calls, by job"), declared in
 * dpslave.h.
 * @{
 */

/**
 * \brief Reads the board's line state and the bus baud rate from the status image; nothing is
 * sent.
 *
 * The pointers are checked in parameter order after the handle; on any failure neither output
 * is written.
 *
 * \param[in]  user_handle the instance
 * \param[out] state       the board's line state
 * \param[out] baud_rate   the bus baud rate as the board encodes it
 * \param[out] error       status record
 * \return error->error_class, the status record's class; the values:
 * \retval DPS_CLASS_SUCCESS  *state and *baud_rate written
 * \retval DPS_CLASS_ARGUMENT DPS_E_USER_HANDLE, DPS_E_STATE (state null), DPS_E_BAUD_RATE
 *                            (baud_rate null); also when error is null
 * \retval DPS_CLASS_RESOURCE DPS_E_NO_STATUS_IMAGE
 * \sa DPS_get_state, bx_image
 */
uint32_t DPS_CALL DPS_get_baud_rate(uint32_t user_handle, uint16_t* state, uint16_t* baud_rate,
                                    dps_error* error);

/** @} */

/**
 * \defgroup DPS_get_gc_command DPS_get_gc_command: reads the last global-control command
 * One of the calls of the board's status image (\ref calls "the calls, by job"), declared in
 * dpslave.h.
 * @{
 */

/**
 * \brief Reads the last global-control command from the status image; nothing is sent.
 *
 * \param[in]  user_handle the instance
 * \param[out] gc_cmd      the last global-control command
 * \param[out] error       status record
 * \return error->error_class, the status record's class; the values:
 * \retval DPS_CLASS_SUCCESS  *gc_cmd written
 * \retval DPS_CLASS_ARGUMENT DPS_E_USER_HANDLE, DPS_E_GC_CMD (gc_cmd null); also when error is
 *                            null
 * \retval DPS_CLASS_RESOURCE DPS_E_NO_STATUS_IMAGE
 * \sa DPS_get_state, DPS_get_ind
 */
uint32_t DPS_CALL DPS_get_gc_command(uint32_t user_handle, uint16_t* gc_cmd, dps_error* error);

/** @} */

/**
 * \defgroup DPS_get_ci_hdl DPS_get_ci_hdl: hands out the instance's channel handles
 * One of the calls of the board's status image (\ref calls "the calls, by job"), declared in
 * dpslave.h.
 * @{
 */

/**
 * \brief The instance's channel handles, for direct use of the channel library.
 *
 * No lock, no trace. The output pointers are checked before the handle; on any failure neither
 * is written.
 *
 * \param[in]  user_handle the instance
 * \param[out] req_hdl     request channel
 * \param[out] ind_hdl     indication channel
 * \param[out] error       status record
 * \return error->error_class, the status record's class; the values:
 * \retval DPS_CLASS_SUCCESS  both handles written
 * \retval DPS_CLASS_ARGUMENT DPS_E_REQ_HDL, DPS_E_IND_HDL, DPS_E_USER_HANDLE; also when error is
 *                            null
 * \sa bx_read_outputs, bx_write_inputs, bx_get_image
 */
uint32_t DPS_CALL DPS_get_ci_hdl(uint32_t user_handle, int32_t* req_hdl, int32_t* ind_hdl,
                                 dps_error* error);

/** @} */

/* ---- Indications and responses -------------------------------------------------------------- */

/**
 * \defgroup dps_dpv1 DP-V1 indications and answers
 * \brief The layouts of a DP-V1 indication (kind 0x40) and of its two answers.
 *
 * A DP-V1 request reaches the application as an indication of kind 0x40 in the structured
 * layout: a head of ::DPS_DPV1_HEAD_LEN bytes (byte 0 the function, then slot, index, length,
 * ...; byte ::DPS_DPV1_LEN1_AT is len1, byte ::DPS_DPV1_LEN2_AT is len2), len1 data bytes from
 * ::DPS_DPV1_PART1_AT and len2 bytes from ::DPS_DPV1_PART2_AT.
 *
 * It is answered with DPS_set_resp in one of two forms, told apart by byte 0:
 * - **positive**, byte 0 not 0 (the head comes back, its function byte as received): read in
 *   the same structured layout. DPS_set_resp then reads the head and both parts whatever
 *   data_len says: bytes 0 to 12, len1 bytes from 13 and, when len2 is not 0, len2 bytes from
 *   33. The buffer must hold all of them.
 * - **negative**, exactly ::DPS_DPV1_ERROR_LEN bytes `00 00 decode code_1 code_2`: bytes 0 and 1
 *   zero, Error_Decode (::DPS_DPV1_DECODE_DPV1, ::DPS_DPV1_DECODE_FMS or
 *   ::DPS_DPV1_DECODE_HART), Error_Code_1 (under 0x80 one that DP-V1 does not reserve, for
 *   example ::DPS_DPV1_E_ACCESS_DENIED) and Error_Code_2.
 *
 * A refusal written with a non-zero byte 0 (`DF 00 80 B6 00`, say) is no negative answer: it is
 * read as a positive one in the structured layout, from bytes past the 5-byte buffer. Write
 * `00 00 80 B6 00`.
 * @{
 */

#define DPS_DPV1_HEAD_LEN 13u   /**< bytes of the head of a DP-V1 indication or positive answer */
#define DPS_DPV1_FUNCTION_AT 0u /**< head byte: the function (not 0 in a positive answer) */
#define DPS_DPV1_LEN1_AT 10u    /**< head byte: len1, the length of the first part */
#define DPS_DPV1_LEN2_AT 12u    /**< head byte: len2, the length of the second part */
#define DPS_DPV1_PART1_AT 13u   /**< buffer offset of the first part (len1 bytes) */
#define DPS_DPV1_PART2_AT 33u   /**< buffer offset of the second part (len2 bytes) */

#define DPS_DPV1_ERROR_LEN 5u       /**< length of a negative answer: 00 00 decode code_1 code_2 */
#define DPS_DPV1_ERROR_DECODE_AT 2u /**< negative answer byte: Error_Decode */
#define DPS_DPV1_ERROR_CODE_1_AT 3u /**< negative answer byte: Error_Code_1 */
#define DPS_DPV1_ERROR_CODE_2_AT 4u /**< negative answer byte: Error_Code_2 */

#define DPS_DPV1_DECODE_DPV1 0x80u /**< Error_Decode: DP-V1 (Error_Code_1 checked) */
#define DPS_DPV1_DECODE_FMS 0xFEu  /**< Error_Decode: FMS */
#define DPS_DPV1_DECODE_HART 0xFFu /**< Error_Decode: HART */

/* Error_Code_1 under DPS_DPV1_DECODE_DPV1: the access class 0xB_. */
#define DPS_DPV1_E_INVALID_INDEX 0xB0u /**< Error_Code_1: invalid index */
#define DPS_DPV1_E_WRITE_LENGTH 0xB1u  /**< Error_Code_1: write length error */
#define DPS_DPV1_E_INVALID_SLOT 0xB2u  /**< Error_Code_1: invalid slot */
#define DPS_DPV1_E_ACCESS_DENIED 0xB6u /**< Error_Code_1: access denied */

/** @} */

/**
 * \defgroup DPS_get_ind DPS_get_ind: waits for the next indication and copies it out
 * One of the calls of what the master sends, and the answers (\ref calls "the calls, by job"),
 * declared in dpslave.h.
 * @{
 */

/**
 * \brief The most data bytes one indication can carry: a data_blk of this size takes every
 * indication the board delivers.
 */
#define DPS_IND_DATA_MAX 504u

/**
 * \brief Sends the indication mask, then waits up to timeout for the next indication (what the
 * DP master sent) and copies it out.
 *
 * Other threads' calls go on while it waits. Kind 0x40 (DP-V1) with N above 13 arrives
 * re-packed in the structured layout (see \ref dps_dpv1): the head (bytes 0 to 12, len1 at 10,
 * len2 at 12) as received, len1 bytes from 13, len2 bytes from 33 (the second part overwrites
 * the end of a first part longer than 20 bytes).
 *
 * An indication that does not fit is refused, never cut: N above the size at data_len, N above
 * ::DPS_IND_DATA_MAX, or a kind-0x40 part that reaches past the ::DPS_IND_DATA_MAX received
 * bytes or past the buffer (13 + len1 or 33 + len2 above the size) gives class 4,
 * DPS_E_IND_TOO_BIG, with data_blk untouched, but ind_ref, indication and data_len (N, which
 * can exceed the buffer) written. Unlike DPS_E_DATA_BUF_SIZE, a refusal before anything is
 * sent, this one comes after the indication was consumed: answer it as any other, a DP-V1
 * request (kind 0x40) with a negative response. A buffer of the least size, 244 bytes, can
 * meet it (a DP-V1 write of 240 bytes has N = 253); a buffer of ::DPS_IND_DATA_MAX bytes takes
 * every indication the board delivers, and meets the code only when the board's own lengths
 * are wrong (N above ::DPS_IND_DATA_MAX, or parts past the bytes received). The next
 * indication can be fetched at once. When the post of the next indication buffer fails
 * (class 5), the next call posts one before it waits.
 *
 * \param[in]     user_handle the instance
 * \param[out]    ind_ref     reference to quote in DPS_set_resp; 0 after a time-out
 * \param[in]     timeout     longest wait, in the channel library's unit (milliseconds on the
 *                            simulated board)
 * \param[in,out] indication  in: indication mask (no bit of 0x3FC0); out: the kind received, or
 *                            0 after a time-out
 * \param[in,out] data_len    in: size of data_blk, at least 244; out: data bytes of the
 *                            indication (N), or 0 after a time-out
 * \param[out]    data_blk    the indication data, untouched after a time-out
 * \param[out]    error       status record
 * \return error->error_class, the status record's class; the values:
 * \retval DPS_CLASS_SUCCESS  an indication was copied out, or the wait timed out (kind 0)
 * \retval DPS_CLASS_ARGUMENT DPS_E_USER_HANDLE, DPS_E_DATA_LEN (data_len null),
 *                            DPS_E_DATA_BUF_SIZE (buffer below 244), DPS_E_IND_REF,
 *                            DPS_E_DATA_BLK, DPS_E_INDICATION (null, or a mask bit of 0x3FC0);
 *                            also when error is null; DPS_E_IND_TOO_BIG (the indication does
 *                            not fit: consumed, ind_ref, indication and data_len written)
 * \retval DPS_CLASS_CHANNEL  the mask, the wait or the post of the next buffer failed (the
 *                            channel library's result)
 * \retval other              the board's answer to the indication mask: its class, code and
 *                            detail bytes
 *
 * \par Example
 * Takes every kind (the masks of bxlink/bxlink_io.h) and accepts a parameterisation or a
 * configuration:
 * \code
 * static const uint8_t accept[] = {BX_VERDICT_ACCEPT, 0};
 * uint8_t data[DPS_IND_DATA_MAX];
 * uint32_t ind_ref = 0, kind = BX_MASK_ALL;  // the mask going in, the kind coming out
 * uint16_t data_len = sizeof data;
 * if (DPS_get_ind(handle, &ind_ref, 100, &kind, &data_len, data, &err) == DPS_CLASS_SUCCESS &&
 *     (kind == BX_IND_PRM || kind == BX_IND_CFG))
 *   DPS_set_resp(handle, ind_ref, sizeof accept, accept, &err);
 * \endcode
 * \sa DPS_set_resp, dps_dpv1, bx_indications
 */
uint32_t DPS_CALL DPS_get_ind(uint32_t user_handle, uint32_t* ind_ref, uint32_t timeout,
                              uint32_t* indication, uint16_t* data_len, uint8_t* data_blk,
                              dps_error* error);

/** @} */

/**
 * \defgroup DPS_set_resp DPS_set_resp: answers an indication
 * One of the calls of what the master sends, and the answers (\ref calls "the calls, by job"),
 * declared in dpslave.h.
 * @{
 */

/**
 * \brief Answers an indication; retries (100 ms apart, five requests at most) while the board
 * is busy.
 *
 * Byte 0 of the answer is its verdict or, for DP-V1, its form (see \ref dps_dpv1); byte 1 is
 * never sent. The answer to a DP-V1 indication (a reference whose bit 6 is set) with byte 0 not
 * 0 and data_len not 2 is read in the structured layout: the head and both parts, whatever
 * data_len says. A five-byte answer `00 00 decode code_1 code_2` is a DP-V1 negative answer.
 *
 * \param[in]  user_handle the instance
 * \param[in]  ind_ref     the reference DPS_get_ind handed out
 * \param[in]  data_len    answer length, counting its first two bytes
 * \param[in]  data_blk    the answer
 * \param[out] error       status record
 * \return error->error_class, the status record's class; the values:
 * \retval DPS_CLASS_SUCCESS    the answer went out
 * \retval DPS_CLASS_ARGUMENT   DPS_E_USER_HANDLE, DPS_E_DATA_BLK, DPS_E_DATA_LEN (below 2; not 2
 *                              with a reference of 32 or below; or more than one response
 *                              carries: 255 bytes after the first two),
 *                              DPS_E_ERROR_DECODE, DPS_E_ERROR_CODE_1 (a five-byte negative
 *                              answer with a decode or code the library refuses); also when
 *                              error is null
 * \retval DPS_CLASS_CHANNEL    the request failed (the channel library's result)
 * \retval DPS_CLASS_BOARD_BUSY DPS_E_BOARD_BUSY: the board stayed busy through every retry
 * \retval other                the board's answer: its class, code and detail bytes
 *
 * \par Example
 * Refuses a DP-V1 request (kind 0x40) with a negative answer, "access denied":
 * \code
 * static const uint8_t refusal[DPS_DPV1_ERROR_LEN] = {0, 0, DPS_DPV1_DECODE_DPV1,
 *                                                     DPS_DPV1_E_ACCESS_DENIED, 0};
 * DPS_set_resp(handle, ind_ref, sizeof refusal, refusal, &err);
 * \endcode
 * \sa DPS_get_ind, dps_dpv1
 */
uint32_t DPS_CALL DPS_set_resp(uint32_t user_handle, uint32_t ind_ref, uint16_t data_len,
                               const uint8_t* data_blk, dps_error* error);

/** @} */

/* ---- Configuration and diagnosis ------------------------------------------------------------ */

/**
 * \defgroup DPS_calc_io_data_len DPS_calc_io_data_len: totals a configuration's I/O bytes
 * One of the calls of configuration and diagnosis (\ref calls "the calls, by job"), declared in
 * dpslave.h.
 * @{
 */

/**
 * \brief Checks cfg_len configuration identifier bytes and totals the input and output bytes
 * they describe.
 *
 * Takes no lock and needs no instance.
 *
 * \param[in]  cfg_len      number of configuration bytes, at most 244
 * \param[in]  cfg_data     the identifier bytes; never read at or beyond cfg_len
 * \param[out] in_data_len  total input bytes (0 on a malformed configuration)
 * \param[out] out_data_len total output bytes (0 on a malformed configuration)
 * \param[out] error        status record
 * \return error->error_class, the status record's class; the values:
 * \retval DPS_CLASS_SUCCESS  both totals written
 * \retval DPS_CLASS_ARGUMENT DPS_E_CFG_LEN, DPS_E_CFG_DATA (null, or malformed),
 *                            DPS_E_IN_DATA_LEN, DPS_E_OUT_DATA_LEN; also when error is null
 *
 * \par Example
 * \code
 * static const uint8_t cfg[] = {0x13, 0x23};
 * uint16_t in_len = 0, out_len = 0;
 * DPS_calc_io_data_len(sizeof cfg, cfg, &in_len, &out_len, &err);  // 4 and 4
 * \endcode
 * \sa DPS_open, bx_read_outputs, bx_write_inputs
 */
uint32_t DPS_CALL DPS_calc_io_data_len(uint16_t cfg_len, const uint8_t* cfg_data,
                                       uint16_t* in_data_len, uint16_t* out_data_len,
                                       dps_error* error);

/** @} */

/**
 * \defgroup DPS_set_diag DPS_set_diag: hands the board new user diagnosis data
 * One of the calls of configuration and diagnosis (\ref calls "the calls, by job"), declared in
 * dpslave.h.
 * @{
 */

/**
 * \brief Hands the board new user diagnosis data (a sequence of extended-diagnosis blocks),
 * which the DP master then reads.
 *
 * With slave_mode bit 17 (::DPS_SLAVE_MODE_DPV1_ALARM) the one DP-V1 alarm block
 * (device-related, bit 7 of its second byte clear, 4 bytes or more) must come last; the board
 * is told where it starts.
 *
 * \param[in]  user_handle    the instance
 * \param[in]  user_diag_data the blocks; never read at or beyond user_diag_len
 * \param[in]  user_diag_len  their length, at most the low 8 bits of the open's
 *                            max_user_diag_len (0 when the open got no status image); 0 only
 *                            with diag_state bits 0 and 2 clear
 * \param[in]  diag_state     state bits 0 to 2
 * \param[out] error          status record
 * \return error->error_class, the status record's class; the values:
 * \retval DPS_CLASS_SUCCESS  the board took the diagnosis
 * \retval DPS_CLASS_ARGUMENT DPS_E_USER_HANDLE, DPS_E_USER_DIAG_LEN, DPS_E_USER_DIAG_DATA,
 *                            DPS_E_DIAG_STATE, DPS_E_DIAG_BLOCKS; also when error is null
 * \retval DPS_CLASS_CHANNEL  the request failed (the channel library's result)
 * \retval other              the board's answer: its class, code and detail bytes
 *
 * \par Example
 * One identifier-related block, state bit 0 set:
 * \code
 * static const uint8_t diag[] = {0x42, 0x01};  // module 1 has news
 * DPS_set_diag(handle, diag, sizeof diag, 1, &err);
 * \endcode
 * \sa DPS_open, DPS_get_ind
 */
uint32_t DPS_CALL DPS_set_diag(uint32_t user_handle, const uint8_t* user_diag_data,
                               uint16_t user_diag_len, uint16_t diag_state, dps_error* error);

/** @} */

/* ---- Trace ---------------------------------------------------------------------------------- */

/**
 * \defgroup dps_trace Trace
 * \brief The trace library's four calls, passed through, and the callback they take.
 *
 * The library writes its own records (one per call) to the trace switched on with X_Trc_init.
 * These calls return the trace library's results, not a status record.
 * @{
 */

/**
 * \brief The application's trace callback: four 64-bit arguments, the first the trace handle.
 *
 * Written with ::DPS_CALL: `uint64_t DPS_CALL on_trace(uint64_t, uint64_t, uint64_t, uint64_t)`.
 * The trace library calls it with an event in the second argument (the trace opened or closed).
 */
typedef uint64_t(DPS_CALL* dps_trace_callback)(uint64_t arg1, uint64_t arg2, uint64_t arg3,
                                               uint64_t arg4);

/** @} */

/**
 * \defgroup X_Trc_init X_Trc_init: switches tracing on
 * \ingroup dps_trace
 * One of the calls of trace (\ref calls "the calls, by job"), declared in dpslave.h.
 * @{
 */

/**
 * \brief Switches tracing on: passes its arguments to the trace library's Trc_init (the
 * callback replaced by the library's own, which forwards to it) and returns Trc_init's result.
 *
 * \param[in] arg1     the trace file's path (a `const char*` as a 64-bit value)
 * \param[in] arg2     highest level recorded; 0: every level
 * \param[in] arg3     categories recorded (a record is kept when it shares a bit); 0: every one
 * \param[in] arg4     non-zero: add to an existing file; 0: start it empty
 * \param[in] arg5     reserved, passed on
 * \param[in] arg6     reserved, passed on
 * \param[in] arg7     reserved, passed on
 * \param[in] arg8     reserved, passed on
 * \param[in] arg9     reserved, passed on
 * \param[in] callback called when the trace opens or closes, or null
 * \param[in] arg11    reserved, passed on
 * \param[in] arg12    reserved, passed on
 * \param[in] arg13    reserved, passed on
 * \return Trc_init's result: the trace handle, 0 when the trace could not be opened
 *
 * \par Example
 * \code
 * uint64_t trace =
 *     X_Trc_init((uint64_t)(uintptr_t) "slave.trc", 0, 0, 0, 0, 0, 0, 0, 0, NULL, 0, 0, 0);
 * // ... the calls, each one recorded ...
 * if (trace != 0) X_Trc_close(trace, 0, 0, 0);
 * \endcode
 * \sa X_Trc_close, X_Trc_write, X_Trc_write_txt
 */
uint64_t DPS_CALL X_Trc_init(uint64_t arg1, uint64_t arg2, uint64_t arg3, uint64_t arg4,
                             uint64_t arg5, uint64_t arg6, uint64_t arg7, uint64_t arg8,
                             uint64_t arg9, dps_trace_callback callback, uint16_t arg11,
                             uint32_t arg12, uint16_t arg13);

/** @} */

/**
 * \defgroup X_Trc_close X_Trc_close: switches tracing off
 * \ingroup dps_trace
 * One of the calls of trace (\ref calls "the calls, by job"), declared in dpslave.h.
 * @{
 */

/**
 * \brief Switches tracing off: passes its arguments to Trc_close and returns its result.
 *
 * \param[in] arg1 the trace handle (low 16 bits)
 * \param[in] arg2 reserved, passed on
 * \param[in] arg3 reserved, passed on
 * \param[in] arg4 reserved, passed on
 * \return Trc_close's result: 0, or the trace library's code for an unknown handle
 * \sa X_Trc_init
 */
uint64_t DPS_CALL X_Trc_close(uint64_t arg1, uint64_t arg2, uint64_t arg3, uint64_t arg4);

/** @} */

/**
 * \defgroup X_Trc_write X_Trc_write: writes a trace line and a dump
 * \ingroup dps_trace
 * One of the calls of trace (\ref calls "the calls, by job"), declared in dpslave.h.
 * @{
 */

/**
 * \brief Writes one trace line followed by a dump of data_len bytes at data.
 *
 * \param[in] handle   the trace handle
 * \param[in] level    the record's level
 * \param[in] category the record's category bits
 * \param[in] text     the line
 * \param[in] data     the bytes dumped
 * \param[in] data_len how many
 * \return Trc_write's result
 * \sa X_Trc_write_txt, X_Trc_init
 */
uint64_t DPS_CALL X_Trc_write(uint16_t handle, uint16_t level, uint32_t category, const char* text,
                              const void* data, uint16_t data_len);

/** @} */

/**
 * \defgroup X_Trc_write_txt X_Trc_write_txt: writes a trace line
 * \ingroup dps_trace
 * One of the calls of trace (\ref calls "the calls, by job"), declared in dpslave.h.
 * @{
 */

/**
 * \brief Writes one trace line.
 *
 * \param[in] handle   the trace handle
 * \param[in] level    the record's level
 * \param[in] category the record's category bits
 * \param[in] text     the line
 * \return Trc_write_txt's result
 * \sa X_Trc_write, X_Trc_init
 */
uint64_t DPS_CALL X_Trc_write_txt(uint16_t handle, uint16_t level, uint32_t category,
                                  const char* text);

/** @} */

#ifdef __cplusplus
}
#endif

#endif /* DPSLAVE_H */
