/*
 * dpslave: a PROFIBUS-DP slave on a communications board, behind a flat C interface.
 *
 * Every DP-slave call takes a status record (dps_error) as its last parameter, fills it and
 * returns its error_class: 0 success, 4 an argument refused before anything was sent, 5 a
 * channel-library failure (error_code holds its result), 6 a missing or used-up resource; any
 * other class (3, for example) is the board's own answer, copied unchanged with its code and
 * detail bytes. A call whose error pointer is null does nothing, sends nothing and returns 4.
 *
 * Parameters are marked In, Out or InOut. All lengths are byte counts; all multi-byte fields are
 * little-endian as the board expects them.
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

/* x86-64 has one calling convention; the macro marks every export and keeps the door open. */
#define DPS_CALL

/* The version of this header and of the library built with it; the build reads it from these
 * three lines. dpslave.dll shows it in its version resource, libdpslave.so in its file name
 * (libdpslave.so.MAJOR.MINOR.PATCH) and the major number in its SONAME (libdpslave.so.MAJOR);
 * within one major version every export keeps its name and ordinal. */
#define DPS_VERSION_MAJOR 1
#define DPS_VERSION_MINOR 1
#define DPS_VERSION_PATCH 0

/* ---- Status record -------------------------------------------------------------------------- */

/* The library reads and writes bytes 0 to 10 of the record and nothing beyond. */
typedef struct dps_error {
  uint32_t error_class; /* outcome class; 0 = success */
  uint32_t error_code;  /* code within the class; 0 when the library reports success itself */
  uint8_t detail_1;     /* detail bytes of a board answer, else 0 */
  uint8_t detail_2;
  uint8_t detail_3;
} dps_error;

/* Classes. */
#define DPS_CLASS_SUCCESS 0u
#define DPS_CLASS_BOARD_BUSY 3u /* with DPS_E_BOARD_BUSY: DPS_set_resp retries */
#define DPS_CLASS_ARGUMENT 4u
#define DPS_CLASS_CHANNEL 5u
#define DPS_CLASS_RESOURCE 6u

/* Codes the library stores itself (class 4 unless noted). */
#define DPS_E_CP_NAME 0x20001u         /* DPS_open: cp_name is null */
#define DPS_E_USER_HANDLE 0x20002u     /* the user handle names no open instance */
#define DPS_E_DATA_LEN 0x20008u        /* data length pointer null, or answer shape refused */
#define DPS_E_STATION_ADDR 0x30000u    /* DPS_open: station_addr 127 or above */
#define DPS_E_IND_REF 0x30007u         /* DPS_get_ind: ind_ref is null */
#define DPS_E_DATA_BLK 0x30008u        /* data_blk is null */
#define DPS_E_REQ_HDL 0x30009u         /* DPS_get_ci_hdl: req_hdl is null */
#define DPS_E_IND_HDL 0x3000Au         /* DPS_get_ci_hdl: ind_hdl is null */
#define DPS_E_CFG_LEN 0x3000Cu         /* cfg_len above 244 */
#define DPS_E_CFG_DATA 0x3000Du        /* cfg_data null, or the configuration is malformed */
#define DPS_E_IN_DATA_LEN 0x3000Eu     /* in_data_len is null */
#define DPS_E_OUT_DATA_LEN 0x3000Fu    /* out_data_len is null */
#define DPS_E_STATE 0x30010u           /* dps_state (or state) is null */
#define DPS_E_BAUD_RATE 0x30011u       /* baud_rate is null */
#define DPS_E_GC_CMD 0x30012u          /* gc_cmd is null */
#define DPS_E_USER_DIAG_LEN 0x30013u   /* diagnosis length above the limit, or 0 when not allowed */
#define DPS_E_USER_DIAG_DATA 0x30014u  /* user_diag_data is null */
#define DPS_E_DIAG_STATE 0x30015u      /* diag_state 8 or above */
#define DPS_E_INIT_DATA 0x30016u       /* init_data null, or one of its lengths out of range */
#define DPS_E_DIAG_BLOCKS 0x30017u     /* diagnosis data is no valid sequence of blocks */
#define DPS_E_ERROR_DECODE 0x30018u    /* five-byte error answer: decode not 0x80, 0xFE, 0xFF */
#define DPS_E_ERROR_CODE_1 0x30019u    /* five-byte error answer: reserved error code 1 */
#define DPS_E_SLAVE_MODE 0x3001Au      /* slave_mode has a bit outside the allowed ones */
#define DPS_E_SLAVE_MODE_DPV1 0x3001Bu /* slave_mode bit 17 without bit 0 */
#define DPS_E_INDICATION 0x3001Du      /* indication null, or the mask has a bit of 0x3FC0 */
#define DPS_E_DATA_BUF_SIZE 0x30203u   /* DPS_get_ind: buffer below 244, or indication too big */
#define DPS_E_NO_SLOT 0x20101u         /* class 6: no free instance slot */
#define DPS_E_TOO_MANY_OPEN 0x20113u   /* class 6: 32 instances are open already */
#define DPS_E_NO_STATUS_IMAGE 0x30101u /* class 6: the instance has no status image */
#define DPS_E_BOARD_BUSY 0x30202u      /* class 3, from the board: busy */

/* ---- Records of DPS_open -------------------------------------------------------------------- */

#define DPS_MAX_DATA_LEN 244u /* largest configuration, parameterisation or I/O length */

/* slave_mode bits the library looks at; the others it passes to the board. */
#define DPS_SLAVE_MODE_USER_PRM 0x1u       /* init_data carries user parameterisation + config */
#define DPS_SLAVE_MODE_DPV1_ALARM 0x20000u /* diagnosis with one DP-V1 alarm block, last */
#define DPS_SLAVE_MODE_ALLOWED 0x80030007u

/* Anonymous unions are C11 and C++; gcc and clang take them in C89 and C99 as an extension
 * when it is marked, and MSVC takes them as they are. */
#if !defined(__cplusplus) && defined(__GNUC__)
#define DPS_ANONYMOUS_UNION __extension__ union
#else
#define DPS_ANONYMOUS_UNION union
#endif

/* With slave_mode bit 0 set the record carries user parameterisation data and a configuration;
 * with it clear, the first pair carries the default configuration and the rest is not read. */
typedef struct dps_init_data {
  DPS_ANONYMOUS_UNION {
    uint16_t user_prm_data_len;
    uint16_t def_cfg_data_len;
  };
  DPS_ANONYMOUS_UNION {
    uint8_t user_prm_data[244];
    uint8_t def_cfg_data[244];
  };
  uint16_t cfg_data_len;
  uint8_t cfg_data[244];
} dps_init_data;

typedef struct dps_max_data {
  uint16_t max_input_data_len;
  uint16_t max_output_data_len;
  uint16_t max_user_diag_len;
  uint16_t max_user_prm_data_len;
  uint16_t max_cfg_data_len;
  uint16_t max_user_ssa_data_len;
} dps_max_data;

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

/* ---- Instances ------------------------------------------------------------------------------ */

/* Opens a DP-slave instance on a board and hands out its user handle (slot number | 0x80000000).
 *   cp_name       In   board name; a registry entry ("LogDevice") may map it to a device name
 *   user_handle   Out  the user handle, written on success only
 *   slave_mode    In   mode bits: DPS_SLAVE_MODE_ALLOWED; bit 17 needs bit 0
 *   station_addr  In   PROFIBUS station address, 0 to 126
 *   addr_change   In   non-zero: the master may change the address (max_user_ssa_data_len used)
 *   pno_ident_nr  In   PROFIBUS ident number
 *   open_option   In   passed to the board unchanged
 *   init_data     In   parameterisation and configuration (see dps_init_data)
 *   max_data      In   length limits, or null for the defaults 244, 244, 238, 237, 244
 *   reserved      In   ignored
 *   error         Out  status record */
uint32_t DPS_CALL DPS_open(const char* cp_name, uint32_t* user_handle, uint32_t slave_mode,
                           uint16_t station_addr, uint16_t addr_change, uint16_t pno_ident_nr,
                           uint16_t open_option, const dps_init_data* init_data,
                           const dps_max_data* max_data, uint16_t reserved, dps_error* error);

/* Ends the instance on the board, closes its two channels and frees its slot. A refused close
 * leaves the instance open and its handle valid.
 *   user_handle   In   the instance
 *   error         Out  status record; on success the board's answer to the close request */
uint32_t DPS_CALL DPS_close(uint32_t user_handle, dps_error* error);

/* Asks the board to start the DP slave on the bus. The library keeps no started state: start
 * and stop may come in any order, each outcome is the board's.
 *   user_handle   In   the instance
 *   error         Out  status record: the board's answer, or a class-5 channel failure */
uint32_t DPS_CALL DPS_start(uint32_t user_handle, dps_error* error);

/* Asks the board to stop the DP slave.
 *   user_handle   In   the instance
 *   error         Out  status record: the board's answer, or a class-5 channel failure */
uint32_t DPS_CALL DPS_stop(uint32_t user_handle, dps_error* error);

/* ---- Status queries (read the board's status image; nothing is sent) ------------------------ */
/* Each takes the instance's user_handle (In) first and its status record (Out) last. An instance
 * whose status image could not be had at open answers class 6, DPS_E_NO_STATUS_IMAGE. On any
 * failure no output is written. */

/*   dps_state     Out  the slave's DP state as the board encodes it */
uint32_t DPS_CALL DPS_get_state(uint32_t user_handle, uint16_t* dps_state, dps_error* error);

/*   state         Out  the board's line state
 *   baud_rate     Out  the bus baud rate as the board encodes it */
uint32_t DPS_CALL DPS_get_baud_rate(uint32_t user_handle, uint16_t* state, uint16_t* baud_rate,
                                    dps_error* error);

/*   gc_cmd        Out  the last global-control command */
uint32_t DPS_CALL DPS_get_gc_command(uint32_t user_handle, uint16_t* gc_cmd, dps_error* error);

/* The instance's channel handles, for direct use of the channel library. No lock, no trace.
 * The output pointers are checked before the handle; on any failure neither is written.
 *   user_handle   In   the instance
 *   req_hdl       Out  request channel
 *   ind_hdl       Out  indication channel
 *   error         Out  status record */
uint32_t DPS_CALL DPS_get_ci_hdl(uint32_t user_handle, int32_t* req_hdl, int32_t* ind_hdl,
                                 dps_error* error);

/* ---- Indications and responses -------------------------------------------------------------- */

/* The most data bytes one indication can carry. */
#define DPS_IND_DATA_MAX 504u

/* Sends the indication mask, then waits up to timeout for the next indication (what the DP
 * master sent) and copies it out. Other threads' calls go on while it waits.
 *   ind_ref       Out  reference to quote in DPS_set_resp; 0 after a time-out
 *   timeout       In   longest wait, in the channel library's unit (milliseconds on the
 *                      simulated board)
 *   indication    InOut in: indication mask (no bit of 0x3FC0); out: the kind received, or 0
 *   data_len      InOut in: size of data_blk, at least 244; out: data bytes of the indication
 *                      (N), or 0 after a time-out
 *   data_blk      Out  the indication data, untouched after a time-out; kind 0x40 with N above
 *                      13 arrives re-packed: the head (bytes 0 to 12, len1 at 10, len2 at 12) as
 *                      received, len1 bytes from 13, len2 bytes from 33 (the second part
 *                      overwrites the end of a first part longer than 20 bytes)
 *   error         Out  status record
 * An indication that does not fit is refused, never cut: N above the size at data_len,
 * N above DPS_IND_DATA_MAX, or a kind-0x40 part that reaches past the DPS_IND_DATA_MAX received
 * bytes or past the buffer (13 + len1 or 33 + len2 above the size) gives class 4,
 * DPS_E_DATA_BUF_SIZE, with data_blk untouched, but ind_ref, indication and data_len (N, which
 * can exceed the buffer) written, so that it can still be answered: a DP-V1 request (kind 0x40)
 * with a negative response. The indication is used up all the same, and the next one can be
 * fetched at once. When the post of the next indication buffer fails (class 5), the next call
 * posts one before it waits. */
uint32_t DPS_CALL DPS_get_ind(uint32_t user_handle, uint32_t* ind_ref, uint32_t timeout,
                              uint32_t* indication, uint16_t* data_len, uint8_t* data_blk,
                              dps_error* error);

/* Answers an indication; retries (100 ms apart, five requests at most) while the board is busy.
 *   ind_ref       In   the reference DPS_get_ind handed out
 *   data_len      In   answer length, counting its first two bytes
 *   data_blk      In   the answer; byte 1 is never sent
 *   error         Out  status record */
uint32_t DPS_CALL DPS_set_resp(uint32_t user_handle, uint32_t ind_ref, uint16_t data_len,
                               const uint8_t* data_blk, dps_error* error);

/* ---- Configuration and diagnosis ------------------------------------------------------------ */

/* Checks cfg_len configuration identifier bytes and totals the input and output bytes they
 * describe. Takes no lock and needs no instance.
 *   cfg_len       In   number of configuration bytes, at most 244
 *   cfg_data      In   the identifier bytes; never read at or beyond cfg_len
 *   in_data_len   Out  total input bytes (0 on a malformed configuration)
 *   out_data_len  Out  total output bytes (0 on a malformed configuration)
 *   error         Out  status record; DPS_E_CFG_LEN, DPS_E_CFG_DATA, DPS_E_IN_DATA_LEN,
 *                      DPS_E_OUT_DATA_LEN */
uint32_t DPS_CALL DPS_calc_io_data_len(uint16_t cfg_len, const uint8_t* cfg_data,
                                       uint16_t* in_data_len, uint16_t* out_data_len,
                                       dps_error* error);

/* Hands the board new user diagnosis data (a sequence of extended-diagnosis blocks), which the
 * DP master then reads. With slave_mode bit 17 the one DP-V1 alarm block (device-related, bit 7
 * of its second byte clear, 4 bytes or more) must come last; the board is told where it starts.
 *   user_handle    In  the instance
 *   user_diag_data In  the blocks; never read at or beyond user_diag_len
 *   user_diag_len  In  their length, at most the low 8 bits of the open's max_user_diag_len
 *                      (0 when the open got no status image); 0 only with diag_state bits 0
 *                      and 2 clear
 *   diag_state     In  state bits 0 to 2
 *   error          Out status record; DPS_E_USER_DIAG_LEN, DPS_E_USER_DIAG_DATA,
 *                      DPS_E_DIAG_STATE, DPS_E_DIAG_BLOCKS, else the board's answer */
uint32_t DPS_CALL DPS_set_diag(uint32_t user_handle, const uint8_t* user_diag_data,
                               uint16_t user_diag_len, uint16_t diag_state, dps_error* error);

/* ---- Trace ---------------------------------------------------------------------------------- */

/* The application's trace callback: four 64-bit arguments, the first the trace handle. */
typedef uint64_t(DPS_CALL* dps_trace_callback)(uint64_t arg1, uint64_t arg2, uint64_t arg3,
                                               uint64_t arg4);

/* Switches tracing on: passes its arguments to the trace library's Trc_init (the callback
 * replaced by the library's own, which forwards to it) and returns Trc_init's result. */
uint64_t DPS_CALL X_Trc_init(uint64_t arg1, uint64_t arg2, uint64_t arg3, uint64_t arg4,
                             uint64_t arg5, uint64_t arg6, uint64_t arg7, uint64_t arg8,
                             uint64_t arg9, dps_trace_callback callback, uint16_t arg11,
                             uint32_t arg12, uint16_t arg13);

/* Switches tracing off: passes its arguments to Trc_close and returns its result. */
uint64_t DPS_CALL X_Trc_close(uint64_t arg1, uint64_t arg2, uint64_t arg3, uint64_t arg4);

/* Writes one trace line followed by a dump of data_len bytes at data. */
uint64_t DPS_CALL X_Trc_write(uint16_t handle, uint16_t level, uint32_t category, const char* text,
                              const void* data, uint16_t data_len);

/* Writes one trace line. */
uint64_t DPS_CALL X_Trc_write_txt(uint16_t handle, uint16_t level, uint32_t category,
                                  const char* text);

#ifdef __cplusplus
}
#endif

#endif /* DPSLAVE_H */
