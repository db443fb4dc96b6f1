// SPDX-License-Identifier: Apache-2.0
#include "slave.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <thread>

#include "bxlink/bxlink_control.h"
#include "bxlink/bxlink_io.h"
#include "dpslave_text.h"
#include "plant_gsd.h"
#include "rules.h"

namespace {

// The slaves' threads share stdout: each line goes out whole.
std::mutex print_lock;

// Text for a message; no bytes are shown as "(none)", so that the line does not just break off.
std::string hex(const uint8_t* data, size_t len) {
  const std::string text = hex_text(std::vector<uint8_t>(data, data + len));
  return text.empty() ? "(none)" : text;
}

// The names of Control_Command's bits, lowest first (bit 0 is reserved).
const char* const kControlNames[] = {nullptr, "Clear_Data", "Unfreeze", "Freeze", "Unsync", "Sync"};

std::string control_text(uint8_t command) {
  std::string text;
  // Starts at bit 1, as the table has no name for bit 0. 0x28 has bits 3 and 5 and gives "Freeze
  // Sync"; a byte with only bits 0, 6 or 7 gives "no command".
  for (size_t bit = 1; bit < std::size(kControlNames); ++bit)
    if ((command & (1u << bit)) != 0)
      text += (text.empty() ? "" : " ") + std::string(kControlNames[bit]);
  return text.empty() ? "no command" : text;
}

// One switch for all slaves, atomic because their threads read it while another may set it.
std::atomic<bool> quiet{false};

}  // namespace

void set_quiet(bool on) {
  quiet.store(on);
}

// The text is made before the lock is taken, so a thread holds the lock only to print. Text over
// 1023 characters is cut. The flush makes each line appear at once, even when the output goes to a
// file or a pipe.
static void say_list(const std::string& name, const char* format, va_list args) {
  char text[1024];
  std::vsnprintf(text, sizeof text, format, args);
  std::lock_guard<std::mutex> hold(print_lock);
  std::printf("%s: %s\n", name.c_str(), text);
  std::fflush(stdout);
}

// For lines that --quiet does not hold back, such as faults, refusals and changes of state.
static void say(const std::string& name, const char* format, ...) {
  va_list args;
  va_start(args, format);
  say_list(name, format, args);
  va_end(args);
}

// A line of the slave's ordinary work, which --quiet leaves out.
static void chat(const std::string& name, const char* format, ...) {
  if (quiet.load()) return;
  va_list args;
  va_start(args, format);
  say_list(name, format, args);
  va_end(args);
}

// Turns a library result into true or false, and prints and counts a failure. The call is made as
// the argument, so err_ already holds its error record when this body runs. The next call may
// overwrite it, so each result is checked straight away.
bool SimSlave::ok(const char* call, uint32_t result) {
  if (result == DPS_CLASS_SUCCESS) return true;
  char text[160];
  dpslave_text(&err_, text, sizeof text);
  say(plant_.name, "%s: %s", call, text);
  ++counts_.errors;
  return false;
}

// The board's fault calls answer in its own numbers (0: done), not in the library's error record.
bool SimSlave::board_ok(const char* call, uint32_t result) {
  if (result == 0) return true;
  say(plant_.name, "%s: board result 0x%04X", call, result);
  ++counts_.errors;
  return false;
}

bool SimSlave::open() {
  // Only a slave with a GSD file has these checks. on_prm and on_cfg use them without a test of
  // their own, because the two flags that lead there are set only for such a slave.
  if (plant_.gsd) gsd_checks_.emplace(*plant_.gsd, plant_.gsd_modules, plant_.gsd_checks_prm);
  dps_init_data init{};
  init.user_prm_data_len = uint16_t(plant_.user_prm.size());
  std::copy(plant_.user_prm.begin(), plant_.user_prm.end(), init.user_prm_data);
  init.cfg_data_len = uint16_t(plant_.config.size());
  std::copy(plant_.config.begin(), plant_.config.end(), init.cfg_data);
  int32_t ind = 0;
  // The slave is opened with alarms as soon as it lists one type, whether from its alarms key or
  // from its GSD file.
  const uint32_t mode = DPS_SLAVE_MODE_USER_PRM | (plant_.fail_safe ? BX_SLAVE_MODE_FAIL_SAFE : 0) |
                        (plant_.alarm_types.empty() ? 0 : DPS_SLAVE_MODE_DPV1_ALARM);
  // opened_ follows DPS_open alone. If one of the two calls after it fails, open returns false but
  // close still gives the handle back.
  opened_ = ok("DPS_open", DPS_open(board_.c_str(), &handle_, mode, plant_.station, 0, plant_.ident,
                                    plant_.class2_connections, &init, nullptr, 0, &err_));
  if (!opened_) return false;
  if (!ok("DPS_get_ci_hdl", DPS_get_ci_hdl(handle_, &io_, &ind, &err_)) ||
      !ok("DPS_start", DPS_start(handle_, &err_)))
    return false;
  // The lengths of the slave's own configuration hold until on_cfg accepts another.
  in_len_ = plant_.in_len;
  out_len_ = plant_.out_len;
  say(plant_.name, "open on board %s at station %u, ident 0x%04X, config %s", board_.c_str(),
      plant_.station, plant_.ident, hex(plant_.config.data(), plant_.config.size()).c_str());
  publish_view();
  return true;
}

// The slave's thread stays in this loop until it is told to stop or the slave closes. Each round
// publishes the view, then carries out commands, handles at most one indication, exchanges the I/O
// and looks for a new state.
void SimSlave::serve(const std::atomic<bool>& stop) {
  while (opened_ && !stop.load()) {
    publish_view();
    // Comes before the bus test, since the command that brings a slave back on the bus must reach
    // it while it is off.
    carry_out_commands();
    if (!on_bus_) {
      // Off the bus the rest of the round is skipped, and without the sleep the loop would spin.
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    next_indication();
    exchange_io();
    if (!follow_state()) return;
  }
}

void SimSlave::close() {
  if (!opened_) return;
  // Cleared first, so a second call does nothing. follow_state may already have closed the slave
  // after a watchdog stop.
  opened_ = false;
  // The result is not looked at: the handle is closed whether or not the stop worked, and the
  // slave may be off the bus already.
  DPS_stop(handle_, &err_);
  if (ok("DPS_close", DPS_close(handle_, &err_))) say(plant_.name, "closed");
}

void SimSlave::summary() {
  const Counts& c = counts_;
  // alarm_summary gives either nothing or text ending in a comma and a blank, so it can stand
  // right before "errors".
  say(plant_.name,
      "summary: Set_Prm %d (%d refused), Chk_Cfg %d (%d refused), Data_Exch %d, global "
      "controls %d, DP-V1 reads %d writes %d refused %d, watchdog stops %d, %serrors %d",
      c.prm, c.prm_refused, c.cfg, c.cfg_refused, c.data_exch, c.gc, c.reads, c.writes,
      c.dpv1_refused, c.watchdog, alarm_summary().c_str(), c.errors);
  c2_summary();
}

void SimSlave::next_indication() {
  std::array<uint8_t, DPS_IND_DATA_MAX> data{};
  uint32_t ref = 0, kind = BX_MASK_ALL;  // the mask going in, the kind coming out
  // Goes in as the room in DATA and comes out as the length of the indication.
  uint16_t len = data.size();
  if (!ok("DPS_get_ind", DPS_get_ind(handle_, &ref, 10, &kind, &len, data.data(), &err_))) return;
  static const uint8_t accept[] = {BX_VERDICT_ACCEPT, 0};
  switch (kind) {
    // Nothing was waiting; the round goes on with the I/O.
    case 0:
      return;
    case BX_IND_PRM:
      return on_prm(ref, data.data(), len);
    case BX_IND_CFG:
      return on_cfg(ref, data.data(), len);
    case BX_IND_DPV1:
      return on_dpv1(ref, data.data(), len);
    case BX_IND_C2_INITIATE:
      return on_c2_initiate(ref, data.data(), len);
    case BX_IND_C2_ABORT:
      return on_c2_abort(ref, data.data(), len);
    // An acknowledgement gets no answer, so its handler is not given REF. The same goes for the
    // two class-2 events, whose handlers leave it unnamed.
    case BX_IND_ALARM_ACK:
      return on_alarm_ack(data.data(), len);
    case BX_IND_GLOBAL_CONTROL:
      ++counts_.gc;
      chat(plant_.name, "global control: %s", control_text(len > 0 ? data[0] : 0).c_str());
      return answer(ref, accept, sizeof accept);
    // An unknown kind is shown and accepted.
    default:
      say(plant_.name, "indication 0x%X: %s", unsigned(kind), hex(data.data(), len).c_str());
      return answer(ref, accept, sizeof accept);
  }
}

// REF ties the answer to its indication and must be the one that came with it. A failure is
// printed and counted by ok and nothing more, so the slave goes on.
void SimSlave::answer(uint32_t ref, const uint8_t* data, uint16_t len) {
  ok("DPS_set_resp", DPS_set_resp(handle_, ref, len, data, &err_));
}

void SimSlave::on_prm(uint32_t ref, const uint8_t* data, uint16_t len) {
  std::string why;
  // Three rules in order: the GSD file's checks, then everything when no parameters are set, then
  // an exact match. The equal with both ends compares the lengths too, so a Set_Prm that only
  // begins like user_prm is refused.
  const bool good =
      plant_.gsd_checks_prm
          ? gsd_checks_->check_prm({data, len}, why)
          : plant_.any_user_prm ||
                std::equal(data, data + len, plant_.user_prm.begin(), plant_.user_prm.end());
  ++counts_.prm;
  // A bool counts as 0 or 1, so this adds one just for a refusal.
  counts_.prm_refused += !good;
  if (!good || !quiet.load())
    say(plant_.name, "Set_Prm user parameters %s: %s", hex(data, len).c_str(),
        good ? "accepted" : "refused");
  if (!why.empty()) say(plant_.name, "Set_Prm %s", why.c_str());
  const uint8_t verdict[] = {uint8_t(good ? BX_VERDICT_ACCEPT : BX_VERDICT_REFUSE), 0};
  answer(ref, verdict, sizeof verdict);
}

// The board adopts an accepted configuration: the I/O follows its lengths from now on.
void SimSlave::on_cfg(uint32_t ref, const uint8_t* data, uint16_t len) {
  // A GSD slave's modules are known only now: a fault of their parameters refuses the
  // configuration (the board has no Prm_Fault for a Chk_Cfg), told as the Set_Prm's.
  std::string why, prm_why;
  bool good = plant_.gsd_checks_cfg
                  ? gsd_checks_->check_cfg({data, len}, why, prm_why)
                  : accepts_config(plant_, std::vector<uint8_t>(data, data + len));
  uint16_t in_len = 0, out_len = 0;
  // The lengths are asked for only when the checks passed, and a configuration the library cannot
  // count is refused after all.
  good =
      good && ok("DPS_calc_io_data_len", DPS_calc_io_data_len(len, data, &in_len, &out_len, &err_));
  // A refused configuration leaves the old lengths in use.
  if (good) {
    in_len_ = in_len;
    out_len_ = out_len;
  }
  ++counts_.cfg;
  counts_.cfg_refused += !good;
  if (!good || !quiet.load())
    say(plant_.name, "Chk_Cfg %s: %s", hex(data, len).c_str(), good ? "accepted" : "refused");
  if (!why.empty()) say(plant_.name, "Chk_Cfg %s", why.c_str());
  if (!prm_why.empty()) say(plant_.name, "Set_Prm %s (Cfg_Fault at Chk_Cfg)", prm_why.c_str());
  const uint8_t verdict[] = {uint8_t(good ? BX_VERDICT_ACCEPT : BX_VERDICT_REFUSE), 0};
  answer(ref, verdict, sizeof verdict);
}

void SimSlave::on_dpv1(uint32_t ref, const uint8_t* head, uint16_t len) {
  // Tested before any field of the head is read, including the function that leads to
  // on_transport.
  if (len < BX_IND_DPV1_HEAD) return refuse_dpv1(ref, DPS_DPV1_E_INVALID_INDEX, "too short");
  if (head[BX_IND_DPV1_FUNCTION] == BX_DPV1_DATA_TRANSPORT) return on_transport(ref, head, len);
  const bool read = head[BX_IND_DPV1_FUNCTION] == BX_DPV1_READ;
  const uint8_t slot = head[BX_IND_DPV1_SLOT], index = head[BX_IND_DPV1_INDEX];
  auto record =
      std::find_if(plant_.records.begin(), plant_.records.end(),
                   [&](const PlantRecord& r) { return r.slot == slot && r.index == index; });
  // Class 1 and every class-2 connection read and write the same records.
  const uint8_t connection = head[BX_IND_DPV1_C2_CONNECTION];
  if (connection == 0)
    chat(plant_.name, "DP-V1 %s slot %u index %u", read ? "read" : "write", slot, index);
  else
    chat(plant_.name, "class-2 %s slot %u index %u on connection %u", read ? "read" : "write", slot,
         index, connection);
  if (record == plant_.records.end())
    return refuse_dpv1(ref, DPS_DPV1_E_INVALID_INDEX, "no such record");
  std::array<uint8_t, BX_IND_DPV1_HEAD + 240> reply{};
  // The answer begins with the request's own head; only its length byte is changed below.
  std::copy(head, head + BX_IND_DPV1_HEAD, reply.begin());
  uint8_t data_len = 0;
  if (read) {
    // Gives the shorter of the record and what the master asked for: of a 10-byte record, a
    // request for 4 gets 4 and one for 20 gets 10.
    data_len = uint8_t(std::min<size_t>(record->bytes.size(), head[BX_IND_DPV1_LENGTH]));
    std::copy(record->bytes.begin(), record->bytes.begin() + data_len,
              reply.begin() + BX_IND_DPV1_HEAD);
    ++counts_.reads;
    chat(plant_.name, "  answered %s", hex(reply.data() + BX_IND_DPV1_HEAD, data_len).c_str());
  } else {
    const uint8_t written = head[BX_IND_DPV1_LEN1];
    // The length in the head is the master's claim; it is checked against the bytes that came
    // before they are used.
    if (len < BX_IND_DPV1_HEAD + written)
      return refuse_dpv1(ref, DPS_DPV1_E_WRITE_LENGTH, "write longer than it came");
    // The record takes on the length written, so a shorter write leaves no old bytes behind, and
    // later reads on any connection see the new ones.
    record->bytes.assign(head + BX_IND_DPV1_HEAD, head + BX_IND_DPV1_HEAD + written);
    ++counts_.writes;
    chat(plant_.name, "  record now %s", hex(record->bytes.data(), record->bytes.size()).c_str());
  }
  // After a write this is 0, and the answer is the head alone.
  reply[BX_IND_DPV1_LEN1] = data_len;
  answer(ref, reply.data(), uint16_t(BX_IND_DPV1_HEAD + data_len));
}

// The DP-V1 error answer: two zero bytes, then decode, Error_Code_1 and Error_Code_2.
void SimSlave::refuse_dpv1(uint32_t ref, uint8_t code_1, const char* why) {
  const uint8_t reply[] = {0, 0, DPS_DPV1_DECODE_DPV1, code_1, 0};
  // Counted apart from errors: a refusal is the slave's answer to the master, not a failed call.
  ++counts_.dpv1_refused;
  say(plant_.name, "  refused %02X %02X 00 (%s)", DPS_DPV1_DECODE_DPV1, code_1, why);
  answer(ref, reply, sizeof reply);
}

void SimSlave::exchange_io() {
  std::array<uint8_t, BX_IO_SIZE> outputs{}, inputs{};
  uint32_t result = bx_read_outputs(io_, outputs.data(), out_len_);
  // The last outputs and inputs are kept for publish_view, which runs at another point of the
  // round.
  std::copy(outputs.begin(), outputs.begin() + out_len_, last_outputs_.begin());
  // The counter goes up by one in every round, whichever rule is in use. A failed read still
  // reaches this line.
  compute_inputs(plant_, outputs.data(), out_len_, counter_++, inputs.data(), in_len_);
  std::copy(inputs.begin(), inputs.begin() + in_len_, last_inputs_.begin());
  // The inputs are not written after a failed read, so the result shown below is that of the first
  // call that failed.
  if (result == 0) result = bx_write_inputs(io_, inputs.data(), in_len_);
  if (result != 0) {
    say(plant_.name, "board I/O call: result 0x%X", unsigned(result));
    ++counts_.errors;
  }
}

// False means only that the slave has closed itself, and serve must then end.
bool SimSlave::follow_state() {
  uint16_t state = 0;
  // A state that cannot be read counts as no change; ok has already told it.
  if (!ok("DPS_get_state", DPS_get_state(handle_, &state, &err_)) || state == state_) return true;
  say(plant_.name, "state %s -> %s", state_name(state_), state_name(state));
  // Worked out while state_ still holds the state before. Falling from data exchange straight back
  // to waiting for parameters is taken as a watchdog stop.
  const bool watchdog = state_ == BX_DPS_DATA_EXCH && state == BX_DPS_WAIT_PRM;
  if (state != BX_DPS_DATA_EXCH) alarms_outstanding_ = 0;  // they go with the parameterisation
  state_ = state;
  if (state == BX_DPS_DATA_EXCH) {
    ++counts_.data_exch;
    // The diagnosis is set again at each entry to Data_Exch, including one that a command has put
    // in place since.
    if (!plant_.diag.empty() &&
        ok("DPS_set_diag",
           DPS_set_diag(handle_, plant_.diag.data(), uint16_t(plant_.diag.size()), 1, &err_)))
      chat(plant_.name, "diagnosis %s published",
           hex(plant_.diag.data(), plant_.diag.size()).c_str());
    std::vector<Command> waiting;
    // Taken out first, because raise_alarm adds to waiting_alarms_ when the state is not
    // Data_Exch, and a list must not grow while it is walked. state_ is already the new one here,
    // so the alarms go out and do not queue again.
    waiting.swap(waiting_alarms_);
    for (const Command& alarm : waiting) raise_alarm(alarm);
  }
  if (!watchdog) return true;
  ++counts_.watchdog;
  say(plant_.name, "watchdog stop: the master fell silent%s",
      plant_.close_on_watchdog ? ", closing" : "");
  if (!plant_.close_on_watchdog) return true;
  close();
  return false;
}

// The library's verdict decides: a diagnosis it refuses leaves the old one, which the slave
// still publishes at each entry to Data_Exch.
void SimSlave::replace_diag(const std::vector<uint8_t>& diag) {
  std::string why;
  // The GSD file's limit is tested first. A filled WHY then keeps the library from being called at
  // all.
  if (!diag_fits_gsd(plant_, diag.size(), why)) say(plant_.name, "%s", why.c_str());
  if (!why.empty() ||
      !ok("DPS_set_diag", DPS_set_diag(handle_, diag.data(), uint16_t(diag.size()), 1, &err_))) {
    say(plant_.name, "diagnosis %s kept", hex(plant_.diag.data(), plant_.diag.size()).c_str());
    return;
  }
  // Stored only after the library took it. From now on it is also the part that stands in front of
  // each alarm block.
  plant_.diag = diag;
  say(plant_.name, "diagnosis %s published", hex(diag.data(), diag.size()).c_str());
}

// The alarm block goes last, after the slave's own diagnosis: the board queues it and the
// master sees it until it acknowledges.
void SimSlave::raise_alarm(const Command& command) {
  // Outside Data_Exch the command is kept as it came; follow_state hands it back here at the next
  // entry.
  if (state_ != BX_DPS_DATA_EXCH) {
    waiting_alarms_.push_back(command);
    say(plant_.name, "alarm: waits for Data_Exch");
    return;
  }
  const uint8_t type = uint8_t(command.number);
  const std::string what = alarm_type_name(type) + ", slot " + std::to_string(command.slot) +
                           ", seq " + std::to_string(next_alarm_seq_);
  if (std::find(plant_.alarm_types.begin(), plant_.alarm_types.end(), type) ==
      plant_.alarm_types.end()) {
    say(plant_.name, "alarm: %s: not raised, the plant file lists no such alarm type",
        what.c_str());
    return;
  }
  // A copy, so the alarm block does not become part of the slave's own diagnosis.
  std::vector<uint8_t> blocks = plant_.diag;
  // The block's length counts its 4 header bytes, this one included: 3 bytes of alarm data give 7.
  blocks.push_back(uint8_t(4 + command.bytes.size()));
  blocks.push_back(type);
  blocks.push_back(command.slot);
  // The sequence number sits above the three low bits: number 5 gives 0x29.
  blocks.push_back(uint8_t(next_alarm_seq_ << 3 | 0x01));  // the alarm appears
  blocks.insert(blocks.end(), command.bytes.begin(), command.bytes.end());
  // Leaves before the number moves on, so an alarm that was refused does not use one up.
  if (!ok("DPS_set_diag", DPS_set_diag(handle_, blocks.data(), uint16_t(blocks.size()), 1, &err_)))
    return;
  // Five bits hold the number, so 31 is followed by 0.
  next_alarm_seq_ = uint8_t((next_alarm_seq_ + 1) % 32);
  ++alarms_outstanding_;
  ++counts_.alarms;
  say(plant_.name, "alarm: %s: raised", what.c_str());
}

void SimSlave::on_alarm_ack(const uint8_t* data, uint16_t len) {
  if (len < 3) return;
  // Does not go below zero: follow_state clears the count when the slave leaves Data_Exch, and an
  // acknowledgement may still come after that.
  alarms_outstanding_ = std::max(0, alarms_outstanding_ - 1);
  ++counts_.alarm_acks;
  say(plant_.name, "alarm: %s, slot %u, seq %u: acknowledged", alarm_type_name(data[0]).c_str(),
      data[1], data[2]);
}

std::string SimSlave::alarm_summary() const {
  if (plant_.alarm_types.empty()) return "";
  return "alarms " + std::to_string(counts_.alarms) + " (" + std::to_string(counts_.alarm_acks) +
         " acknowledged), ";
}

// Only puts the command in the box, so another thread may call it. The slave's own thread carries
// it out in its next round, which keeps the library calls for commands in that thread.
void SimSlave::post(const Command& command) {
  std::lock_guard<std::mutex> hold(mail_lock_);
  mail_.push_back(command);
}

void SimSlave::carry_out_commands() {
  std::vector<Command> commands;
  {
    std::lock_guard<std::mutex> hold(mail_lock_);
    // The whole box is emptied under the lock and the commands run after it is released, so post
    // does not wait for library calls. They run in the order they were posted.
    commands.swap(mail_);
  }
  for (const Command& command : commands) carry_out(command);
}

void SimSlave::carry_out(const Command& command) {
  switch (command.verb) {
    case Command::Verb::off:
      // Off for a slave that is already off does nothing, and on is guarded the same way. on_bus_
      // changes only if the library call worked.
      if (on_bus_ && ok("DPS_stop", DPS_stop(handle_, &err_))) {
        on_bus_ = false;
        say(plant_.name, "off: left the bus");
        // serve skips follow_state while the slave is off the bus, so the new state is picked up
        // here; otherwise the view would go on showing the old one.
        follow_state();
      }
      return;
    case Command::Verb::on:
      if (!on_bus_ && ok("DPS_start", DPS_start(handle_, &err_))) {
        on_bus_ = true;
        // Back to the slave's own configuration, as in open; lengths accepted before the stop no
        // longer count.
        in_len_ = plant_.in_len;
        out_len_ = plant_.out_len;
        say(plant_.name, "on: back on the bus");
      }
      return;
    case Command::Verb::diag:
      return replace_diag(command.bytes);
    case Command::Verb::inputs:
      // Replaces the plant file's rule for good: no command here brings echo or the counter back.
      // If there are fewer bytes than inputs, compute_inputs fills up with zeros.
      plant_.inputs = InputRule::constant;
      plant_.constant = command.bytes;
      say(plant_.name, "inputs fixed at %s",
          hex(command.bytes.data(), command.bytes.size()).c_str());
      return;
    case Command::Verb::late:
      if (board_ok("bxc_reply_late", bxc_reply_late(io_, command.number))) {
        // Kept for the view only, and only when the board took it, so the table does not show a
        // delay that is not in force.
        late_ms_ = command.number;
        say(plant_.name, "late: replies %u ms late", command.number);
      }
      return;
    case Command::Verb::corrupt:
      if (board_ok("bxc_reply_corrupt", bxc_reply_corrupt(io_, command.number))) {
        // Adds up what was asked for, not what is still to come: 2 and then 3 give 5.
        corrupt_asked_ += command.number;
        say(plant_.name, "corrupt: next %u replies with a wrong FCS", command.number);
      }
      return;
    case Command::Verb::alarm:
      return raise_alarm(command);
    case Command::Verb::status:  // the plant prints its table from the slaves' views
      return;
  }
}

// ---- Class-2 connections --------------------------------------------------------------------

// A connection opened: told, counted; it needs no answer.
void SimSlave::on_c2_initiate(uint32_t, const uint8_t* data, uint16_t len) {
  // The timeout takes two bytes, and the second one must be there as well. A shorter message is
  // neither counted nor told.
  if (len <= BX_IND_C2_SEND_TIMEOUT + 1) return;
  ++c2_.open;
  ++c2_.opened;
  // High byte first, in steps of 10 ms: 0x01 0x2C is 300, so 3000 ms.
  const unsigned timeout =
      unsigned(data[BX_IND_C2_SEND_TIMEOUT] << 8 | data[BX_IND_C2_SEND_TIMEOUT + 1]) * 10;
  say(plant_.name, "class-2 connection %u opened by master %u (SAP %u, send timeout %u ms)",
      data[BX_IND_C2_CONNECTION], data[BX_IND_C2_MASTER], data[BX_IND_C2_SAP], timeout);
}

void SimSlave::on_c2_abort(uint32_t, const uint8_t* data, uint16_t len) {
  if (len <= BX_IND_C2_BY) return;
  // Held at zero, because the opening may not have been counted if its message was too short.
  c2_.open = std::max(c2_.open - 1, 0);
  const uint8_t reason = data[BX_IND_C2_REASON];
  say(plant_.name, "class-2 connection %u closed by the %s (reason 0x%02X%s)",
      data[BX_IND_C2_CONNECTION], data[BX_IND_C2_BY] == BX_C2_BY_MASTER ? "master" : "slave",
      reason, reason == (BX_C2_INSTANCE_MSAC2 | BX_C2_ABT_TO) ? ": send timeout" : "");
}

// Data_Transport to a record's slot and index: the data comes back as it was sent.
void SimSlave::on_transport(uint32_t ref, const uint8_t* head, uint16_t len) {
  const uint8_t slot = head[BX_IND_DPV1_SLOT], index = head[BX_IND_DPV1_INDEX];
  const uint8_t sent = head[BX_IND_DPV1_LEN1];
  chat(plant_.name, "class-2 data transport slot %u index %u on connection %u", slot, index,
       head[BX_IND_DPV1_C2_CONNECTION]);
  // The record only has to exist; its bytes are neither read nor changed.
  const bool known =
      std::any_of(plant_.records.begin(), plant_.records.end(),
                  [&](const PlantRecord& r) { return r.slot == slot && r.index == index; });
  if (!known) return refuse_dpv1(ref, DPS_DPV1_E_INVALID_INDEX, "no such record");
  if (len < BX_IND_DPV1_HEAD + sent)
    return refuse_dpv1(ref, DPS_DPV1_E_WRITE_LENGTH, "longer than it came");
  std::array<uint8_t, BX_IND_DPV1_HEAD + 240> reply{};
  std::copy(head, head + BX_IND_DPV1_HEAD + sent, reply.begin());
  ++c2_.transports;
  chat(plant_.name, "  answered %s", hex(head + BX_IND_DPV1_HEAD, sent).c_str());
  answer(ref, reply.data(), uint16_t(BX_IND_DPV1_HEAD + sent));
}

void SimSlave::c2_summary() {
  // A slave that had no class-2 connection prints no line for them.
  if (c2_.opened == 0) return;
  say(plant_.name, "summary: class-2 connections %d (open %d), data transports %d", c2_.opened,
      c2_.open, c2_.transports);
}

void SimSlave::publish_view() {
  // Filled without the lock, since these fields belong to the slave's own thread. Only the move at
  // the end is locked, so a reader gets one whole view and not parts of two.
  SlaveView v;
  v.name = plant_.name;
  v.station = plant_.station;
  v.state = state_;
  v.on_bus = on_bus_;
  v.data_exch = counts_.data_exch;
  // Cut to the lengths now in force; the arrays behind them are larger.
  v.inputs.assign(last_inputs_.begin(), last_inputs_.begin() + in_len_);
  v.outputs.assign(last_outputs_.begin(), last_outputs_.begin() + out_len_);
  v.diag = plant_.diag;
  v.late_ms = late_ms_;
  v.corrupt_asked = corrupt_asked_;
  v.has_alarms = !plant_.alarm_types.empty();
  v.alarms_outstanding = alarms_outstanding_;
  v.c2_open = c2_.open;
  std::lock_guard<std::mutex> hold(view_lock_);
  view_ = std::move(v);
}

// Returns a copy made under the lock, so the caller can use it while the slave goes on. It shows
// the state at the last publish_view, which may be a round old.
SlaveView SimSlave::view() const {
  std::lock_guard<std::mutex> hold(view_lock_);
  return view_;
}
