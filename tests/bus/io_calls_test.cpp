// SPDX-License-Identifier: Apache-2.0
// The board's I/O calls for applications (bxlink_io.h): a DP master on the in-memory link
// exchanges data with slaves whose application reads the outputs and writes the inputs.
#include <atomic>
#include <thread>

#include "bus/bus_harness.h"

namespace bus_test {
namespace {

constexpr uint8_t kStation = 5;
// Seven identifiers of 16 input and output words and one of 10: 244 bytes each way.
const Bytes kWholeCfg = {0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x79};

class IoCalls : public board_test::Board {
 protected:
  MemoryLine line{"SIM1"};
};

Bytes read_outputs(int32_t handle, size_t n) {
  Bytes out(n, 0xEE);
  EXPECT_EQ(bx_read_outputs(handle, out.data(), static_cast<uint16_t>(n)), 0u);
  return out;
}

Bytes pattern(size_t n, uint8_t first) {
  Bytes bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(first + i);
  return bytes;
}

TEST_F(IoCalls, MoveWholeAreasOnEitherChannel) {
  App app("SIM1", kStation, false, kWholeCfg);
  app.start();
  Master master(line, kStation);
  master.set_prm({});
  app.expect_and_answer(BX_IND_PRM, 1);
  Master::expect_ack(master.ask(master.dp().chk_cfg(kStation, kWholeCfg)));
  app.expect_and_answer(BX_IND_CFG, 1);

  const Bytes inputs = pattern(BX_IO_SIZE, 1), outputs = pattern(BX_IO_SIZE, 0x80);
  ASSERT_EQ(bx_write_inputs(app.pair().ind, inputs.data(), BX_IO_SIZE), 0u);
  EXPECT_EQ(master.exchange(outputs).data, inputs);
  EXPECT_EQ(read_outputs(app.pair().req, BX_IO_SIZE), outputs);
  // The handle with its tag bits cleared names the same channel.
  EXPECT_EQ(read_outputs(app.pair().ind & 0xFFFFFF, BX_IO_SIZE), outputs);

  // Fewer bytes: the first of the area; writing them leaves the rest.
  EXPECT_EQ(read_outputs(app.pair().ind, 3), (Bytes{0x80, 0x81, 0x82}));
  const uint8_t head[] = {0xA0, 0xA1};
  ASSERT_EQ(bx_write_inputs(app.pair().req, head, sizeof head), 0u);
  Bytes expected = inputs;
  expected[0] = 0xA0;
  expected[1] = 0xA1;
  EXPECT_EQ(master.exchange(outputs).data, expected);
}

// Each call refuses before it touches anything: the area stays as it was.
TEST_F(IoCalls, RefuseBadHandlesLengthsAndPointers) {
  App app("SIM1", kStation);
  const int32_t req = app.pair().req;
  const uint8_t inputs[BX_IO_SIZE + 1] = {0x11, 0x22, 0x33, 0x44};
  uint8_t outputs[BX_IO_SIZE + 1] = {};
  const struct {
    const char* name;
    int32_t handle;
    bool null_data;
    uint16_t len;
    uint32_t result;
  } cases[] = {
      {"latest-opened 0 is no channel", 0, false, 4, BX_E_HANDLE},
      {"a channel never opened", req + 7, false, 4, BX_E_HANDLE},
      {"other tag bits", (req & 0xFFFFFF) | 0x02000000, false, 4, BX_E_HANDLE},
      {"one byte more than the area", req, false, BX_IO_SIZE + 1, BX_E_ARGUMENT},
      {"null data", req, true, 4, BX_E_ARGUMENT},
      {"null data, nothing to move", req, true, 0, 0},
      {"the whole area", req, false, BX_IO_SIZE, 0},
  };
  ASSERT_EQ(bx_write_inputs(req, inputs, 4), 0u);
  const uint8_t other[BX_IO_SIZE + 1] = {0xEE, 0xEE, 0xEE, 0xEE};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(bx_read_outputs(c.handle, c.null_data ? nullptr : outputs, c.len), c.result);
    if (c.result != 0) {
      EXPECT_EQ(bx_write_inputs(c.handle, c.null_data ? nullptr : other, c.len), c.result);
      EXPECT_EQ(bx_read_outputs(req, outputs, 4), 0u);  // the outputs are still all 0
      EXPECT_EQ(Bytes(outputs, outputs + 4), (Bytes{0, 0, 0, 0}));
    }
  }
  // No refused write reached the inputs the master reads.
  app.start();
  Master master(line, kStation);
  parameterise(master, app);
  EXPECT_EQ(master.exchange({0, 0, 0, 0}).data, (Bytes{0x11, 0x22, 0x33, 0x44}));

  // A closed channel names nothing; its partner still names the instance.
  ASSERT_EQ(bx_close(app.pair().ind), 0u);
  EXPECT_EQ(bx_read_outputs(app.pair().ind, outputs, 4), BX_E_HANDLE);
  EXPECT_EQ(bx_read_outputs(req, outputs, 4), 0u);
}

// An instance without a DP slave has no I/O: before its open, or at a station no master reaches.
TEST_F(IoCalls, NeedTheInstancesSlave) {
  board_test::Pair unopened = board_test::open_pair();
  App unreachable("SIM1", 127);
  uint8_t bytes[4] = {};
  for (int32_t handle : {unopened.req, unopened.ind, unreachable.pair().req}) {
    EXPECT_EQ(bx_read_outputs(handle, bytes, 4), BX_E_NO_SLAVE);
    EXPECT_EQ(bx_write_inputs(handle, bytes, 4), BX_E_NO_SLAVE);
  }
}

// Only the slave started first shows in the image; the calls reach each slave's own areas, and
// when the shown one stops, the image shows the other's at once.
TEST_F(IoCalls, ReachASlaveTheImageDoesNotShow) {
  App shown("SIM1", kStation);
  App hidden("SIM1", 6);
  shown.start();
  hidden.start();
  Master to_shown(line, kStation), to_hidden(line, 6);
  parameterise(to_shown, shown);
  parameterise(to_hidden, hidden);

  const uint8_t shown_in[] = {1, 2, 3, 4}, hidden_in[] = {5, 6, 7, 8};
  ASSERT_EQ(bx_write_inputs(shown.pair().req, shown_in, 4), 0u);
  ASSERT_EQ(bx_write_inputs(hidden.pair().req, hidden_in, 4), 0u);
  EXPECT_EQ(to_shown.exchange({0x10, 0x11, 0x12, 0x13}).data, (Bytes{1, 2, 3, 4}));
  EXPECT_EQ(to_hidden.exchange({0x20, 0x21, 0x22, 0x23}).data, (Bytes{5, 6, 7, 8}));
  EXPECT_EQ(read_outputs(shown.pair().req, 4), (Bytes{0x10, 0x11, 0x12, 0x13}));
  EXPECT_EQ(read_outputs(hidden.pair().ind, 4), (Bytes{0x20, 0x21, 0x22, 0x23}));

  const auto image_area = [&](uint32_t offset) {
    Bytes area(4);
    EXPECT_EQ(bxc_image_read(shown.pair().req, offset, area.data(), 4), 0u);
    return area;
  };
  EXPECT_EQ(image_area(BX_IMAGE_INPUTS), (Bytes{1, 2, 3, 4}));
  EXPECT_EQ(image_area(BX_IMAGE_OUTPUTS), (Bytes{0x10, 0x11, 0x12, 0x13}));
  shown.stop();
  EXPECT_EQ(image_area(BX_IMAGE_INPUTS), (Bytes{5, 6, 7, 8}));
  EXPECT_EQ(image_area(BX_IMAGE_OUTPUTS), (Bytes{0x20, 0x21, 0x22, 0x23}));
  EXPECT_EQ(shown.image(BX_IMAGE_DPS_STATE), BX_DPS_DATA_EXCH);
  // The stopped slave's outputs are safe (zero); its inputs stay for its next start.
  EXPECT_EQ(read_outputs(shown.pair().ind, 4), (Bytes{0, 0, 0, 0}));
}

// The master's outputs change while the application reads them: every read is one
// Data_Exchange's outputs, never bytes of two.
TEST_F(IoCalls, ReadOutputsWholeWhileTheMasterWrites) {
  constexpr int kExchanges = 20000;
  App app("SIM1", kStation);
  app.start();
  Master master(line, kStation);
  parameterise(master, app);
  std::atomic<bool> done{false};
  std::thread exchanging([&] {
    for (int i = 0; i < kExchanges; ++i) {
      const uint8_t b = static_cast<uint8_t>(i % 2 != 0 ? 0xFF : 0x00);
      master.exchange({b, b, b, b});
    }
    done.store(true);
  });
  int mixed = 0;
  while (!done.load()) {
    uint8_t out[4] = {};
    ASSERT_EQ(bx_read_outputs(app.pair().req, out, 4), 0u);
    if (out[0] != out[1] || out[1] != out[2] || out[2] != out[3]) ++mixed;
  }
  exchanging.join();
  EXPECT_EQ(mixed, 0);
}

}  // namespace
}  // namespace bus_test
