// SPDX-License-Identifier: Apache-2.0
#include "web_api.h"

#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;

// What a field of a command's JSON body holds, and how it goes into the command line.
enum class Field { number, hex, word_or_number };

// A verb with fewer than three fields leaves the rest of its array zeroed, and a null key marks
// the end of the list.
struct Argument {
  const char* key;
  Field kind;
  bool needed;
};

// Each verb's body fields, in the order of the command line's words after NAME.
const struct {
  const char* verb;
  Argument arguments[3];
} kVerbs[] = {
    {"off", {}},
    {"on", {}},
    {"late", {{"ms", Field::number, true}}},
    {"corrupt", {{"count", Field::number, true}}},
    {"inputs", {{"hex", Field::hex, true}}},
    {"diag", {{"hex", Field::hex, true}}},
    {"alarm",
     {{"type", Field::word_or_number, true},
      {"slot", Field::number, true},
      {"hex", Field::hex, false}}},
};

WebReply json_reply(int status, const json& body) {
  return {status, "application/json", body.dump()};
}

WebReply error(int status, const std::string& why) {
  return json_reply(status, {{"error", why}});
}

// Looks at the characters only: an empty text passes, and so does an odd number of digits. A line
// break does not, so the text stays within one command line.
bool is_hex_text(const std::string& text) {
  return text.find_first_not_of("0123456789abcdefABCDEF \t") == std::string::npos;
}

// The field's words for the command line; false, with WHY, when it holds the wrong kind.
bool field_words(const Argument& argument, const json& value, std::string& words,
                 std::string& why) {
  // The parser stores whole numbers from 0 up as unsigned, so -1, 1.5 and the string "5" are no
  // numbers here.
  const bool number = value.is_number_unsigned();
  if (argument.kind != Field::hex && number) return words = value.dump(), true;
  if (argument.kind != Field::number && value.is_string()) {
    const std::string text = value.get<std::string>();
    // A word must hold no blank, or it would split in two and shift the words after it: a type of
    // "a 3" would put 3 where the slot belongs.
    const bool fits = argument.kind == Field::hex
                          ? is_hex_text(text)
                          : text.find_first_of(" \t\r\n") == std::string::npos;
    if (fits) return words = text, true;
  }
  why = std::string("\"") + argument.key + "\" must be " +
        (argument.kind == Field::number ? "a number 0 or more"
         : argument.kind == Field::hex  ? "a string of hex bytes (\"AA BB\")"
                                        : "a name or a number");
  return false;
}

// An unknown owner and the alarm count of a slave without alarm types go out as null, which a
// reader can tell from a real 0.
json slave_json(const SlaveView& v) {
  return {
      {"name", v.name},
      {"station", v.station},
      {"state", state_name(v.state)},
      {"owner", v.owner < 0 ? json(nullptr) : json(v.owner)},
      {"data_exch", v.data_exch},
      {"inputs", hex_text(v.inputs)},
      {"outputs", hex_text(v.outputs)},
      {"diag", hex_text(v.diag)},
      {"faults", {{"off", !v.on_bus}, {"late_ms", v.late_ms}, {"corrupt_asked", v.corrupt_asked}}},
      {"alarms_outstanding", v.has_alarms ? json(v.alarms_outstanding) : json(nullptr)},
      {"class2_open", v.c2_open}};
}

// Gives null when the plant has no bus monitor. The view is fetched once, so the totals and the
// history come from the same call.
json bus_json(const BusMonitor* bus) {
  if (bus == nullptr) return nullptr;
  const BusView v = bus->view();
  // Made an array from the start, because a default json value is null and an empty history would
  // then not be sent as [].
  json history = json::array();
  for (const BusSecond& second : v.history)
    history.push_back({{"second", second.second},
                       {"telegrams", second.telegrams},
                       {"cycle_ms", second.cycle_ms},
                       {"missed", second.missed}});
  return {{"capture", v.capture},   {"telegrams", v.telegrams}, {"per_second", v.per_second},
          {"cycle_ms", v.cycle_ms}, {"errors", v.errors},       {"history", history}};
}

}  // namespace

WebReply WebApi::plant_json() const {
  json slaves = json::array();
  for (const SlaveView& view : plant_.views()) slaves.push_back(slave_json(view));
  return json_reply(200, {{"line", line_}, {"slaves", slaves}, {"bus", bus_json(plant_.bus())}});
}

// Builds one command line from the verb, the name and the body's fields in table order: verb alarm
// for slave pump with {"type": 3, "slot": 2} becomes "alarm pump 3 2". Only verbs in kVerbs get
// through, and each check returns before the plant is touched, so a refused request runs nothing.
// Body fields that the table does not list are ignored.
WebReply WebApi::command(const std::string& name, const std::string& verb,
                         const std::string& body) const {
  const auto* entry = std::find_if(std::begin(kVerbs), std::end(kVerbs),
                                   [&](const auto& v) { return verb == v.verb; });
  if (entry == std::end(kVerbs)) return error(404, "no command \"" + verb + "\"");
  if (!plant_.has_slave(name)) return error(404, "no slave [" + name + "]");
  // An empty body counts as {}, which suits off and on. With false as the last argument, bad JSON
  // gives a discarded value instead of an exception, and the object test below catches it.
  const json fields = body.empty() ? json::object() : json::parse(body, nullptr, false);
  if (!fields.is_object()) return error(400, "the body is no JSON object");
  std::string line = verb + " " + name;
  for (const Argument& argument : entry->arguments) {
    if (argument.key == nullptr) break;
    const auto value = fields.find(argument.key);
    if (value == fields.end()) {
      if (argument.needed) return error(400, std::string("\"") + argument.key + "\" is missing");
      // Leaving a field out shifts nothing, since the one optional field, alarm's hex, is the last
      // of its list.
      continue;
    }
    std::string words, why;
    if (!field_words(argument, *value, words, why)) return error(400, why);
    line += " " + words;
  }
  // The same path as a line typed on standard input.
  const LivePlant::Result result = plant_.run(line);
  // Success is 202, not 200: a posted command is carried out later by the slave's own thread, so
  // the answer says only that it was taken.
  switch (result.outcome) {
    case LivePlant::Outcome::posted:
    case LivePlant::Outcome::printed:
      return json_reply(202, {{"command", line}});
    case LivePlant::Outcome::no_slave:
      return error(404, result.message);
    case LivePlant::Outcome::closed:
      return error(503, result.message);
    case LivePlant::Outcome::no_command:
      // Leaves the switch for the 400 below, which also covers an outcome not listed here.
      break;
  }
  return error(400, result.message);
}

WebReply WebApi::answer(const std::string& method, const std::string& target,
                        const std::string& body) const {
  // Without a "?" find gives npos, and substr then keeps the whole target.
  const std::string path = target.substr(0, target.find('?'));
  if (path == "/" || path == "/index.html") {
    if (method != "GET") return error(405, "GET only");
    return {200, "text/html; charset=utf-8", kWebPage};
  }
  if (path == "/api/plant") {
    if (method != "GET") return error(405, "GET only");
    return plant_json();
  }
  const std::string prefix = "/api/slave/";
  // The search starts behind the 11 characters of the prefix. In "/api/slave/pump/late" it finds
  // the slash at 15, so the name is the 4 characters from 11 and the verb is the rest. An empty
  // name puts the slash at 11 and ends in the 404 below; a further slash stays in the verb, which
  // then matches no table entry.
  const size_t slash = path.find('/', prefix.size());
  if (path.rfind(prefix, 0) == 0 && slash != std::string::npos && slash > prefix.size()) {
    if (method != "POST") return error(405, "POST only");
    return command(path.substr(prefix.size(), slash - prefix.size()), path.substr(slash + 1), body);
  }
  return error(404, "no such page: " + path);
}
