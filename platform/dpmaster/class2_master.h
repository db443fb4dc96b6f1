/* SPDX-License-Identifier: Apache-2.0 */
// The class-2 master (an engineering tool's view of a slave): it opens a connection through the
// slave's resource manager, reads and writes the configured records, transports data, keeps
// the connection with Idle, checks that an unused connection closes after its send timeout, and
// aborts. It needs no class-1 master on the line and sends no Set_Prm: the slave may be in any
// state. Each step reports what it does as readable lines; the result says what the slave did.
#pragma once

#include <string>
#include <vector>

#include "dpmaster/master_config.h"
#include "dpmaster/master_line.h"
#include "dpmaster/master_result.h"
#include "dpmaster/scenario.h"

namespace dpmaster {

struct Class2Result {
  bool completed = false;  // every step passed
  std::string failed_step;
  std::string failure;

  uint8_t sap = 0;                // the connection's SAP the resource manager handed out
  uint8_t max_len_data_unit = 0;  // from the slave's Initiate response
  Dpv1Outcome read;
  Dpv1Outcome write;
  Dpv1Outcome read_back;  // the written record read again
  Dpv1Outcome transport;
  unsigned idles_answered = 0;
  bool timeout_checked = false;  // a second connection was free for the check
  bool timeout_seen = false;     // and the slave closed it once unused for its send timeout
  bool aborted = false;          // the slave closed the connection at the master's Abort
  unsigned retries = 0;
};

// Whether the configuration asks for a class-2 master (`class = 2`): then every slave of the
// file gets the class-2 run.
bool is_class2(const std::vector<MasterConfig>& slaves);

// One slave; several one after the other, each on a connection of its own. A named slave's
// lines start with "NAME: ".
Class2Result run_class2(const MasterConfig& config, MasterLine& line, const Report& report);
std::vector<Class2Result> run_class2_plant(const std::vector<MasterConfig>& slaves,
                                           MasterLine& line, const Report& report);

// The end of the run, "summary: ..." each; several slaves as summary_lines has them.
std::vector<std::string> class2_summary_lines(const MasterConfig& config,
                                              const Class2Result& result);
std::vector<std::string> class2_summary_lines(const std::vector<MasterConfig>& slaves,
                                              const std::vector<Class2Result>& results);

}  // namespace dpmaster
