// One handler at a time, as both shells run every event: a handler that arrives while another
// runs (from a repaint or a message box inside the first) is dropped, and none runs once the
// program has ended.
#include "window/handler_gate.h"

#include <string>

#include <gtest/gtest.h>

namespace kirlo {
namespace {

TEST(HandlerGate, AHandlerArrivingInsideAnotherIsDropped) {
    HandlerGate gate;
    std::string ran;
    gate.Run(
        [&] {
            ran += "first(";
            // What the event loop of a repaint or a box delivers meanwhile.
            gate.Run([&] { ran += "second"; }, [&] { ran += "show second"; });
            ran += ")";
        },
        [&] { ran += " shown"; });
    EXPECT_EQ(ran, "first() shown");

    ran.clear();
    gate.Run([&] { ran += "next"; }, [&] { ran += " shown"; });
    EXPECT_EQ(ran, "next shown") << "the gate stayed shut after the first handler";
}

TEST(HandlerGate, AHandlerThatThrowsLeavesTheGateOpen) {
    HandlerGate gate;
    EXPECT_THROW(gate.Run([] { throw 1; }, [] {}), int);
    bool ran = false;
    gate.Run([&] { ran = true; }, [] {});
    EXPECT_TRUE(ran);
}

TEST(HandlerGate, NothingRunsOnceTheProgramEnds) {
    HandlerGate gate;
    std::string ran;
    gate.Run(
        [&] {
            ran += "exit";
            gate.End();
        },
        [&] { ran += " shown"; });
    EXPECT_EQ(ran, "exit") << "the window was shown after the program ended";
    gate.Run([&] { ran += " later"; }, [&] { ran += " shown"; });
    EXPECT_EQ(ran, "exit");
    EXPECT_TRUE(gate.Ending());
}

}  // namespace
}  // namespace kirlo
