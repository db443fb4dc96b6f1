// SPDX-License-Identifier: Apache-2.0
#include "live_plant.h"

#include <algorithm>
#include <cstdio>

#include "bxlink/bxlink_io.h"
#include "commands.h"
#include "status_table.h"

void LivePlant::attach(std::vector<std::unique_ptr<SimSlave>>* slaves) {
  std::lock_guard<std::mutex> hold(lock_);
  slaves_ = slaves;
}

LivePlant::Result LivePlant::run(const std::string& line) {
  Command command;
  std::string why;
  if (!parse_command(line, command, why)) return {Outcome::no_command, why};
  if (command.verb == Command::Verb::status) {
    const std::string table = status_table(views());
    std::fputs(table.c_str(), stdout);
    std::fflush(stdout);
    return {Outcome::printed, table};
  }
  std::lock_guard<std::mutex> hold(lock_);
  if (slaves_ == nullptr) return {Outcome::closed, "the plant is closing"};
  for (auto& slave : *slaves_)
    if (slave->name() == command.name) {
      slave->post(command);
      return {Outcome::posted, ""};
    }
  return {Outcome::no_slave, "no slave [" + command.name + "]"};
}

std::vector<SlaveView> LivePlant::views() const {
  std::vector<SlaveView> views;
  std::map<uint8_t, uint8_t> owners;
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (slaves_ != nullptr)
      for (const auto& slave : *slaves_) views.push_back(slave->view());
    if (bus_ != nullptr) owners = bus_->view().owners;
  }
  // A slave is its master's from the accepted Set_Prm until it falls back to Wait_Prm.
  for (SlaveView& view : views) {
    const auto owner = owners.find(uint8_t(view.station));
    const bool owned = view.state == BX_DPS_WAIT_CFG || view.state == BX_DPS_DATA_EXCH;
    if (owned && owner != owners.end()) view.owner = owner->second;
  }
  std::sort(views.begin(), views.end(),
            [](const SlaveView& a, const SlaveView& b) { return a.station < b.station; });
  return views;
}

bool LivePlant::has_slave(const std::string& name) const {
  std::lock_guard<std::mutex> hold(lock_);
  if (slaves_ == nullptr) return false;
  return std::any_of(slaves_->begin(), slaves_->end(),
                     [&](const auto& slave) { return slave->name() == name; });
}

void LivePlant::read_bus(const BusMonitor* bus) {
  std::lock_guard<std::mutex> hold(lock_);
  bus_ = bus;
}

const BusMonitor* LivePlant::bus() const {
  std::lock_guard<std::mutex> hold(lock_);
  return bus_;
}
