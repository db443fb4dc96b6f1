/* SPDX-License-Identifier: Apache-2.0 */
/*
 * demo_slave: a complete DP slave application on dpslave.h, the example to copy when you start.
 *
 * It switches tracing on (dpslave-demo.trc in the working directory), opens a slave instance
 * on the board SIM1, starts it and then serves what the DP master sends: it accepts the
 * parameterisation and its own configuration, answers a DP-V1 read of slot 1 index 1 and
 * refuses every other DP-V1 request, publishes two diagnosis blocks once configured, and copies
 * the master's outputs into its inputs inverted, so the master sees its data come back. When
 * the master falls silent and the watchdog takes the slave back to Wait_Prm, it closes.
 *
 * Exit status 0 when all of that happened.
 */
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include "bxlink/bxlink_io.h"
#include "dpslave.h"
#include "dpslave_text.h"

/* ---- What this slave is ------------------------------------------------------------------- */

static const char kBoard[] = "SIM1";
enum { kStation = 5, kIdent = 0x1234 };
static const uint8_t kUserPrm[] = {0x80, 0x00, 0x00, 0xAB, 0xCD}; /* DP-V1 on, two own bytes */
static const uint8_t kCfg[] = {0x13, 0x23};                       /* 4 inputs, 4 outputs */
/* One identifier-related block (module 1 has something to say) and a DP-V1 alarm block. */
static const uint8_t kDiag[] = {0x42, 0x01, 0x07, 0x01, 0x00, 0x01, 0xC0, 0xFF, 0xEE};
static const uint8_t kReadData[] = {'D', 'E', 'M', 'O', 0x00, 0x01}; /* slot 1, index 1 */

enum {
  kWaitMs = 10,  /* DPS_get_ind time-out: the loop also copies the I/O this often */
  kLingerS = 2,  /* after the watchdog stop, the master still reads the diagnosis */
  kGiveUpS = 30, /* the whole scenario takes a few seconds */
  kEchoXor = 0xFF,
};

/* ---- Output --------------------------------------------------------------------------------- */

/* Each line is formatted whole and written with one call, so that the board's master thread,
 * which prints to the same stdout, never lands in the middle of it. */
static void say(const char* format, ...) {
  char line[2048] = "slave   ";
  size_t len = strlen(line);
  va_list args;
  va_start(args, format);
  vsnprintf(line + len, sizeof line - len - 1, format, args);
  va_end(args);
  len = strlen(line);
  line[len++] = '\n';
  fwrite(line, 1, len, stdout);
  fflush(stdout);
}

static void hex(char* text, size_t size, const uint8_t* bytes, size_t len) {
  size_t at = 0;
  text[0] = '\0';
  for (size_t i = 0; i < len && at + 4 < size; ++i)
    at += (size_t)snprintf(text + at, size - at, i == 0 ? "%02X" : " %02X", bytes[i]);
  if (len == 0) snprintf(text, size, "(none)");
}

/* Every status record that is not 0, with its five fields. Returns non-zero on success. */
static int check(const char* call, uint32_t result, const dps_error* error) {
  char line[160];
  if (result == DPS_CLASS_SUCCESS) return 1;
  dpslave_text(error, line, sizeof line);
  say("%s: %s", call, line);
  return 0;
}

static const char* state_name(uint16_t state) {
  static const char* const names[] = {"offline", "Wait_Prm", "Wait_Cfg", "Data_Exch"};
  return state < 4 ? names[state] : "?";
}

static const char* baud_name(uint16_t baud) {
  static const char* const names[] = {"9.6 kBd", "19.2 kBd", "45.45 kBd", "93.75 kBd", "187.5 kBd",
                                      "500 kBd", "1.5 MBd",  "3 MBd",     "6 MBd",     "12 MBd"};
  return baud < 10 ? names[baud] : "unknown";
}

/* ---- The slave ------------------------------------------------------------------------------ */

typedef struct demo {
  uint32_t handle;
  int32_t io_hdl; /* a channel of the instance, for the board's I/O calls (bxlink_io.h) */
  uint16_t in_len, out_len;
  uint8_t last_outputs[DPS_MAX_DATA_LEN];
  uint16_t state;
  int prm, cfg, diag, dpv1_answered, dpv1_refused, watchdog, data_exch, echoes, errors;
  uint8_t gc_seen; /* every Control_Command bit the master sent */
  time_t watchdog_at;
} demo;

static void respond(demo* d, const char* what, uint32_t ref, const uint8_t* answer, uint16_t len) {
  dps_error error;
  if (!check("DPS_set_resp", DPS_set_resp(d->handle, ref, len, answer, &error), &error))
    ++d->errors;
  else if (what != NULL)
    say("  answered %s", what);
}

static void publish_diagnosis(demo* d) {
  dps_error error;
  char text[64];
  if (!check("DPS_set_diag", DPS_set_diag(d->handle, kDiag, sizeof kDiag, 1, &error), &error)) {
    ++d->errors;
    return;
  }
  hex(text, sizeof text, kDiag, sizeof kDiag);
  say("diagnosis published: %s (Ext_Diag)", text);
  d->diag = 1;
}

static void on_prm(demo* d, uint32_t ref, const uint8_t* data, uint16_t len) {
  static const uint8_t accept[] = {BX_VERDICT_ACCEPT, 0};
  char text[3 * DPS_MAX_DATA_LEN];
  hex(text, sizeof text, data, len);
  say("Set_Prm indication: user parameters %s", text);
  d->prm = 1;
  respond(d, "accepted", ref, accept, sizeof accept);
}

static void on_cfg(demo* d, uint32_t ref, const uint8_t* data, uint16_t len) {
  static const uint8_t accept[] = {BX_VERDICT_ACCEPT, 0}, refuse[] = {BX_VERDICT_REFUSE, 0};
  const int same = len == sizeof kCfg && memcmp(data, kCfg, len) == 0;
  char text[3 * DPS_MAX_DATA_LEN];
  hex(text, sizeof text, data, len);
  say("Chk_Cfg indication: configuration %s", text);
  respond(d, same ? "accepted" : "refused: not this slave's configuration", ref,
          same ? accept : refuse, 2);
  d->cfg = d->cfg || same;
  if (same && !d->diag) publish_diagnosis(d);
}

static void on_global_control(demo* d, uint32_t ref, const uint8_t* data, uint16_t len) {
  static const uint8_t taken[] = {BX_VERDICT_ACCEPT, 0};
  static const struct {
    uint8_t bit;
    const char* name;
  } commands[] = {
      {0x02, "Clear_Data"}, {0x04, "Unfreeze"}, {0x08, "Freeze"}, {0x10, "Unsync"}, {0x20, "Sync"}};
  char names[64] = "";
  uint16_t gc_cmd = 0;
  dps_error error;
  const uint8_t command = len > 0 ? data[0] : 0;
  for (size_t i = 0; i < sizeof commands / sizeof commands[0]; ++i)
    if (command & commands[i].bit) {
      strcat(names, " ");
      strcat(names, commands[i].name);
    }
  if (check("DPS_get_gc_command", DPS_get_gc_command(d->handle, &gc_cmd, &error), &error))
    say("Global_Control indication:%s (gc_cmd 0x%02X)", names, gc_cmd);
  d->gc_seen |= command;
  respond(d, NULL, ref, taken, sizeof taken);
}

static void on_dpv1(demo* d, uint32_t ref, const uint8_t* data, uint16_t len) {
  static const uint8_t access_denied[DPS_DPV1_ERROR_LEN] = {0, 0, DPS_DPV1_DECODE_DPV1,
                                                            DPS_DPV1_E_ACCESS_DENIED, 0};
  uint8_t answer[BX_IND_DPV1_HEAD + sizeof kReadData];
  char text[3 * 256];
  if (len < BX_IND_DPV1_HEAD) return;
  hex(text, sizeof text, data + BX_IND_DPV1_HEAD, data[BX_IND_DPV1_LEN1]);
  say("DP-V1 %s indication: slot %u index %u length %u%s%s",
      data[0] == BX_DPV1_READ ? "read" : "write", data[1], data[2], data[3],
      data[0] == BX_DPV1_READ ? "" : ", data ", data[0] == BX_DPV1_READ ? "" : text);
  if (data[0] == BX_DPV1_READ && data[1] == 1 && data[2] == 1) {
    /* The head comes back (its non-zero first byte accepts) with len1 the data's length. */
    memcpy(answer, data, BX_IND_DPV1_HEAD);
    answer[BX_IND_DPV1_LEN1] = sizeof kReadData;
    memcpy(answer + BX_IND_DPV1_HEAD, kReadData, sizeof kReadData);
    hex(text, sizeof text, kReadData, sizeof kReadData);
    say("  answering %s", text);
    respond(d, NULL, ref, answer, sizeof answer);
    d->dpv1_answered = 1;
  } else {
    respond(d, "with error 80 B6 00 (access denied)", ref, access_denied, sizeof access_denied);
    d->dpv1_refused = 1;
  }
}

static void on_indication(demo* d, uint32_t kind, uint32_t ref, const uint8_t* data, uint16_t len) {
  static const uint8_t taken[] = {BX_VERDICT_ACCEPT, 0};
  switch (kind) {
    case BX_IND_PRM:
      on_prm(d, ref, data, len);
      break;
    case BX_IND_CFG:
      on_cfg(d, ref, data, len);
      break;
    case BX_IND_GLOBAL_CONTROL:
      on_global_control(d, ref, data, len);
      break;
    case BX_IND_DPV1:
      on_dpv1(d, ref, data, len);
      break;
    case BX_IND_ADDRESS:
      say("Set_Slave_Add indication: new address %u", len > 0 ? data[0] : 0);
      respond(d, NULL, ref, taken, sizeof taken);
      break;
    default:
      say("indication of kind 0x%X with %u bytes", kind, len);
      respond(d, NULL, ref, taken, sizeof taken);
  }
}

/* An indication too big for the buffer comes without its data, but with its reference, kind and
 * length, so it can still be answered: a DP-V1 write longer than the buffer takes is refused
 * with a write length error, anything else with a refusing verdict. */
static void on_too_big(demo* d, uint32_t kind, uint32_t ref, uint16_t len) {
  static const uint8_t write_length_error[DPS_DPV1_ERROR_LEN] = {0, 0, DPS_DPV1_DECODE_DPV1,
                                                                 DPS_DPV1_E_WRITE_LENGTH, 0};
  static const uint8_t refuse[] = {BX_VERDICT_REFUSE, 0};
  say("indication of kind 0x%X with %u bytes: too big for the buffer", kind, len);
  if (kind == BX_IND_DPV1) {
    respond(d, "with error 80 B1 00 (write length error)", ref, write_length_error,
            sizeof write_length_error);
    d->dpv1_refused = 1;
  } else {
    respond(d, "refused", ref, refuse, sizeof refuse);
  }
}

/* The application's work: its inputs are its outputs inverted. The board's I/O calls move each
 * area whole, so the outputs are never half of one Data_Exchange and half of the next. */
static void copy_io(demo* d) {
  uint8_t outputs[DPS_MAX_DATA_LEN], inputs[DPS_MAX_DATA_LEN];
  const uint16_t n = d->in_len < d->out_len ? d->in_len : d->out_len;
  char out_text[3 * DPS_MAX_DATA_LEN], in_text[3 * DPS_MAX_DATA_LEN];
  uint32_t result = bx_read_outputs(d->io_hdl, outputs, d->out_len);
  if (result == 0) {
    for (uint16_t i = 0; i < n; ++i) inputs[i] = (uint8_t)(outputs[i] ^ kEchoXor);
    result = bx_write_inputs(d->io_hdl, inputs, n);
  }
  if (result != 0) {
    say("board I/O call: result 0x%X", result);
    ++d->errors;
    return;
  }
  if (memcmp(outputs, d->last_outputs, d->out_len) == 0) return;
  memcpy(d->last_outputs, outputs, d->out_len);
  ++d->echoes;
  hex(out_text, sizeof out_text, outputs, d->out_len);
  hex(in_text, sizeof in_text, inputs, n);
  say("outputs %s -> inputs %s", out_text, in_text);
}

static void watch_state(demo* d) {
  uint16_t state = 0, line = 0, baud = 0;
  dps_error error;
  if (!check("DPS_get_state", DPS_get_state(d->handle, &state, &error), &error)) {
    ++d->errors;
    return;
  }
  if (state == d->state) return;
  say("state %s -> %s", state_name(d->state), state_name(state));
  if (state == BX_DPS_DATA_EXCH && !d->data_exch) {
    d->data_exch = 1;
    if (check("DPS_get_baud_rate", DPS_get_baud_rate(d->handle, &line, &baud, &error), &error))
      say("baud rate %s (line state %u)", baud_name(baud), line);
  }
  if (state == BX_DPS_WAIT_PRM && d->state == BX_DPS_DATA_EXCH && !d->watchdog) {
    say("the master fell silent: the watchdog took the slave back to Wait_Prm");
    d->watchdog = 1;
    d->watchdog_at = time(NULL);
  }
  d->state = state;
}

static int open_slave(demo* d) {
  dps_init_data init;
  dps_error error;
  int32_t req_hdl = 0, ind_hdl = 0;
  memset(&init, 0, sizeof init);
  init.user_prm_data_len = sizeof kUserPrm;
  memcpy(init.user_prm_data, kUserPrm, sizeof kUserPrm);
  init.cfg_data_len = sizeof kCfg;
  memcpy(init.cfg_data, kCfg, sizeof kCfg);
  if (!check("DPS_calc_io_data_len",
             DPS_calc_io_data_len(sizeof kCfg, kCfg, &d->in_len, &d->out_len, &error), &error))
    return 0;
  say("configuration 13 23: %u input bytes, %u output bytes", d->in_len, d->out_len);
  if (!check("DPS_open",
             DPS_open(kBoard, &d->handle, DPS_SLAVE_MODE_USER_PRM | DPS_SLAVE_MODE_DPV1_ALARM,
                      kStation, 0, kIdent, 0, &init, NULL, 0, &error),
             &error))
    return 0;
  say("opened on %s: station %u, ident 0x%04X, user handle 0x%08X", kBoard, kStation, kIdent,
      d->handle);
  if (!check("DPS_get_ci_hdl", DPS_get_ci_hdl(d->handle, &req_hdl, &ind_hdl, &error), &error))
    return 0;
  d->io_hdl = req_hdl;
  return check("DPS_start", DPS_start(d->handle, &error), &error);
}

static void serve(demo* d) {
  const time_t give_up = time(NULL) + kGiveUpS;
  uint8_t data[DPS_MAX_DATA_LEN]; /* the least DPS_get_ind takes: a DP-V1 write may not fit */
  while (time(NULL) < give_up) {
    uint32_t ref = 0, kind = BX_MASK_ALL; /* the mask goes in, the kind comes out */
    uint16_t len = sizeof data;
    dps_error error;
    const uint32_t result = DPS_get_ind(d->handle, &ref, kWaitMs, &kind, &len, data, &error);
    if (result == DPS_CLASS_ARGUMENT && error.error_code == DPS_E_IND_TOO_BIG)
      on_too_big(d, kind, ref, len);
    else if (!check("DPS_get_ind", result, &error))
      ++d->errors;
    else if (kind != 0)
      on_indication(d, kind, ref, data, len);
    copy_io(d);
    watch_state(d);
    if (d->watchdog && time(NULL) >= d->watchdog_at + kLingerS) return;
  }
  say("gave up after %d s", kGiveUpS);
}

static int completed(const demo* d) {
  return d->prm && d->cfg && d->data_exch && d->diag && d->dpv1_answered && d->dpv1_refused &&
         (d->gc_seen & 0x2A) == 0x2A && d->echoes > 0 && d->watchdog && d->errors == 0;
}

int main(void) {
  demo d;
  dps_error error;
  uint64_t trace;
  memset(&d, 0, sizeof d);
  trace =
      X_Trc_init((uint64_t)(uintptr_t) "dpslave-demo.trc", 0, 0, 0, 0, 0, 0, 0, 0, NULL, 0, 0, 0);
  say(trace != 0 ? "tracing to dpslave-demo.trc" : "tracing could not start");
  if (open_slave(&d)) {
    say("started: waiting for the master");
    watch_state(&d);
    serve(&d);
  }
  if (d.handle != 0) {
    check("DPS_stop", DPS_stop(d.handle, &error), &error);
    if (check("DPS_close", DPS_close(d.handle, &error), &error)) say("closed");
  }
  if (trace != 0) X_Trc_close(trace, 0, 0, 0);

  say("summary: Set_Prm %s, Chk_Cfg %s, Data_Exch %s, diagnosis %s", d.prm ? "yes" : "no",
      d.cfg ? "yes" : "no", d.data_exch ? "yes" : "no", d.diag ? "published" : "no");
  say("summary: outputs echoed %d times; Global_Control seen: Sync %s, Freeze %s, Clear %s",
      d.echoes, d.gc_seen & 0x20 ? "yes" : "no", d.gc_seen & 0x08 ? "yes" : "no",
      d.gc_seen & 0x02 ? "yes" : "no");
  say("summary: DP-V1 read answered %s, write refused %s; watchdog stop %s; errors %d",
      d.dpv1_answered ? "yes" : "no", d.dpv1_refused ? "yes" : "no", d.watchdog ? "yes" : "no",
      d.errors);
  say(completed(&d) ? "summary: scenario completed" : "summary: scenario NOT completed");
  return completed(&d) ? 0 : 1;
}
