// SPDX-License-Identifier: Apache-2.0
// dpsim's JSON API and its page: GET /api/plant reads every slave, POST /api/slave/NAME/VERB
// runs the standard-input command VERB on it (off, on, late, corrupt, inputs, diag, alarm). A
// request it cannot read gets a 4xx answer with {"error": ...} and changes nothing.
#pragma once

#include <string>

#include "live_plant.h"
#include "web_server.h"

class WebApi {
 public:
  WebApi(LivePlant& plant, std::string line) : plant_(plant), line_(std::move(line)) {}
  WebReply answer(const std::string& method, const std::string& target,
                  const std::string& body) const;

 private:
  WebReply plant_json() const;
  WebReply command(const std::string& name, const std::string& verb, const std::string& body) const;

  LivePlant& plant_;
  std::string line_;  // the bus line, as --line gave it
};

// The page, web_page.html, built into the program.
extern const char kWebPage[];
