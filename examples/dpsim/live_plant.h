// SPDX-License-Identifier: Apache-2.0
// The running plant as the command reader and the web view see it: one place that takes a
// command line, whoever typed it, and hands it to its slave, and that reads every slave's view.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "bus_monitor.h"
#include "slave.h"
#include "slave_view.h"

class LivePlant {
 public:
  // The slaves commands go to from now on; null once main closes them.
  void attach(std::vector<std::unique_ptr<SimSlave>>* slaves);

  enum class Outcome { posted, printed, no_command, no_slave, closed };
  struct Result {
    Outcome outcome;
    std::string message;  // why it was refused, or the table `status` printed
  };
  // One command line: parsed, then handed to its slave (`status` prints the table at once).
  Result run(const std::string& line);
  // Every slave's view, in station order.
  std::vector<SlaveView> views() const;
  bool has_slave(const std::string& name) const;
  // The bus as the capture shows it; null: no capture is read.
  void read_bus(const BusMonitor* bus);
  const BusMonitor* bus() const;

 private:
  mutable std::mutex lock_;
  std::vector<std::unique_ptr<SimSlave>>* slaves_ = nullptr;  // under lock_
  const BusMonitor* bus_ = nullptr;                           // under lock_
};
