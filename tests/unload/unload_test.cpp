// SPDX-License-Identifier: Apache-2.0
// Unloading the library closes every instance still open, lowest slot first, through DPS_close;
// an instance whose close fails is dropped and the later ones are still closed.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bxlink/bxlink_control.h"
#include "dpslave.h"
#include "lifecycle/board_steps.h"
#include "quillog/quillog.h"
#include "unload/library.h"

namespace {

using lifecycle_test::board_steps;
using lifecycle_test::close_steps;
using lifecycle_test::Step;

// Request and indication channel handles of one open instance, kept so that its expected close
// steps can still be built once the library is gone.
struct Channels {
  int32_t req;
  int32_t ind;
};

// Each test works through function pointers looked up in a library loaded at run time, so the test
// itself decides when the unload happens.
class Unload : public ::testing::Test {
 protected:
  void SetUp() override {
    bxc_reset();
    library_ = unload_test::load_library();
    // A failed load ends the set-up here and the test body is skipped; TearDown still runs, hence
    // its null test.
    ASSERT_NE(library_, nullptr) << DPS_LIBRARY_FILE;
    open_ = exported<decltype(&DPS_open)>("DPS_open");
    close_ = exported<decltype(&DPS_close)>("DPS_close");
    get_ci_hdl_ = exported<decltype(&DPS_get_ci_hdl)>("DPS_get_ci_hdl");
  }
  void TearDown() override {
    if (library_ != nullptr) unload_test::unload_library(library_);
    bxc_reset();
  }

  template <typename Function>
  Function exported(const char* name) {
    void* found = unload_test::find_export(library_, name);
    EXPECT_NE(found, nullptr) << name;
    return reinterpret_cast<Function>(found);
  }

  // Opens an instance on the simulated board; its user handle and channels.
  Channels open_slave(uint32_t* user_handle = nullptr) {
    dps_init_data init;
    std::memset(&init, 0, sizeof init);
    init.def_cfg_data_len = 1;
    init.def_cfg_data[0] = 0x13;
    uint32_t handle = 0;
    dps_error e;
    EXPECT_EQ(open_("SIM1", &handle, 0, 5, 0, 0x1234, 0, &init, nullptr, 0, &e), 0u);
    Channels channels{0, 0};
    EXPECT_EQ(get_ci_hdl_(handle, &channels.req, &channels.ind, &e), 0u);
    if (user_handle != nullptr) *user_handle = handle;
    return channels;
  }

  // Clearing library_ keeps TearDown from unloading a second time; after a failed unload it stays
  // set and TearDown tries again.
  void unload() {
    ASSERT_TRUE(unload_test::unload_library(library_));
    library_ = nullptr;
  }

  void* library_ = nullptr;
  decltype(&DPS_open) open_ = nullptr;
  decltype(&DPS_close) close_ = nullptr;
  decltype(&DPS_get_ci_hdl) get_ci_hdl_ = nullptr;
};

// Joins the steps in the order given, so comparing with board_steps() checks the order of the
// instances as well as the steps of each.
std::vector<Step> closes_of(const std::vector<Channels>& instances) {
  std::vector<Step> steps;
  for (const Channels& c : instances) {
    const std::vector<Step> one = close_steps(c.req, c.ind);
    steps.insert(steps.end(), one.begin(), one.end());
  }
  return steps;
}

std::vector<std::string> captured_texts() {
  std::vector<std::string> texts;
  quillog_record record;
  for (size_t i = 0; quillog_capture_record(i, &record); ++i) texts.push_back(record.text);
  return texts;
}

TEST_F(Unload, ClosesTheOpenInstancesInSlotOrder) {
  // A braced list is evaluated left to right, so instances[0] is the first one opened.
  const std::vector<Channels> instances = {open_slave(), open_slave(), open_slave()};
  // Capturing starts after the opens, so the expected lines hold the closes alone.
  quillog_capture_start();
  const auto trace_init = exported<decltype(&X_Trc_init)>("X_Trc_init");
  // The trace stays open after the unload: its callback went with the library.
  ASSERT_NE(trace_init(0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, 0, 0, 0), 0u);
  // Drops the steps of the opens, leaving only what the unload sends.
  bxc_log_clear();

  unload();
  EXPECT_EQ(board_steps(), closes_of(instances));
  EXPECT_EQ(bxc_open_channels(), 0u);
  // Each close is traced, with the slot number as its user handle.
  EXPECT_EQ(captured_texts(), (std::vector<std::string>{
                                  "<>DPS_close: user_handle: 1 error(0,0,0,0,0) ",
                                  "<>DPS_close: user_handle: 2 error(0,0,0,0,0) ",
                                  "<>DPS_close: user_handle: 3 error(0,0,0,0,0) ",
                              }));
  quillog_capture_stop();
}

TEST_F(Unload, ClosesOnlyWhatIsStillOpen) {
  uint32_t first = 0;
  open_slave(&first);
  const Channels second = open_slave();
  dps_error e;
  ASSERT_EQ(close_(first, &e), 0u);
  // Also forgets the explicit close above, so a second close of the first instance would show up
  // as extra steps.
  bxc_log_clear();

  unload();
  EXPECT_EQ(board_steps(), closes_of({second}));
}

TEST_F(Unload, WithNothingOpenSendsNothing) {
  bxc_log_clear();
  unload();
  EXPECT_TRUE(board_steps().empty());
}

// A file that cannot be opened reads as empty text.
std::string file_text(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// A process that ends with instances open closes them too; the child traces into a file, the
// one thing that outlives it.
TEST_F(Unload, ProcessExitClosesTheOpenInstances) {
  const std::string path = ::testing::TempDir() + "dpslave_unload_exit.txt";
  // A file left by an earlier run could satisfy the search below.
  std::remove(path.c_str());
  const auto trace_init = exported<decltype(&X_Trc_init)>("X_Trc_init");
  // The opens happen in the child process, so this process has no instance of its own to close in
  // TearDown.
  EXPECT_EXIT(
      {
        for (int i = 0; i < 3; ++i) open_slave();
        trace_init(reinterpret_cast<uint64_t>(path.c_str()), 0, 0, 0, 0, 0, 0, 0, 0, nullptr, 0, 0,
                   0);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  const std::string text = file_text(path);
  // Each search starts at the previous match, so the lines must appear in this order, with other
  // text allowed in between.
  size_t at = 0;
  for (const char* line : {"<>DPS_close: user_handle: 1 error(0,0,0,0,0) \n",
                           "<>DPS_close: user_handle: 2 error(0,0,0,0,0) \n",
                           "<>DPS_close: user_handle: 3 error(0,0,0,0,0) \n"}) {
    at = text.find(line, at);
    ASSERT_NE(at, std::string::npos) << line << "not found in:\n" << text;
  }
  std::remove(path.c_str());
}

// One way the first instance's close can fail, and what must be left afterwards: of six open
// channels the other two instances close four, and channels_left counts those the first one leaves
// open.
struct FailedClose {
  const char* name;
  void (*script)();
  size_t channel_closes;  // bx_close calls made for the first instance
  uint32_t channels_left;
};

// Whatever fails for the first instance, it leaves the table once and the others are closed.
TEST_F(Unload, DropsAnInstanceWhoseCloseFailsAndClosesTheRest) {
  const FailedClose cases[] = {
      {"board refuses the close request",
       [] { bxc_script_answer(0x60001, 1, 3, 0x30202, 0, 0, 0, nullptr, 0); }, 0, 2},
      {"request channel does not close", [] { bxc_script_result(BXC_CLOSE, BXC_ANY_OPCODE, 1, 9); },
       1, 2},
      {"indication channel does not close",
       [] { bxc_script_result(BXC_CLOSE, BXC_ANY_OPCODE, 2, 9); }, 2, 1},
  };
  for (const FailedClose& c : cases) {
    SCOPED_TRACE(c.name);
    if (library_ == nullptr) library_ = unload_test::load_library();
    ASSERT_NE(library_, nullptr);
    bxc_reset();
    const std::vector<Channels> instances = {open_slave(), open_slave(), open_slave()};
    // Scripted after the opens, so that the failure meets the closes.
    c.script();
    bxc_log_clear();

    unload();
    std::vector<Step> expected = closes_of(instances);
    // The first instance's four steps end with its two channel closes, and those not reached are
    // cut: with channel_closes 0 steps 2 and 3 go (counted from 0), with 1 only step 3, with 2 the
    // range is empty.
    expected.erase(expected.begin() + 2 + c.channel_closes, expected.begin() + 4);
    EXPECT_EQ(board_steps(), expected);
    EXPECT_EQ(bxc_open_channels(), c.channels_left);
  }
}

}  // namespace
