// The trace window's controls by the number its form gives them, for the program's GUI tests.
#pragma once

namespace velmora::test::tracewindow {

constexpr int kJump = 1000;
constexpr int kTraceView = 1001;
constexpr int kFind = 1002;
constexpr int kSummary = 1008;
constexpr int kAutoScroll = 1012;
constexpr int kFrameBox = 1013;
constexpr int kMonitorStart = 1019;
constexpr int kMonitorStop = 1020;
constexpr int kFrameStart = 1021;
constexpr int kFrameStop = 1022;

}  // namespace velmora::test::tracewindow
