// What a notification from the card library means to the command line, with the texts the
// analyser shows for the card's reports.
#pragma once

#include <cstdint>

namespace velmora::cli {

inline constexpr const char *kInitializeErrorText = "Korvex Initialize Error!!";

enum class ReportKind {
    Frame,           // 1: a captured frame
    SendingEnded,    // 6: frame sending has ended
    CaptureStopped,  // 5, 7, 8: the card was restarted and monitoring stopped
    Fatal,           // 3, -1 and every other code: the session is over
};

struct CardReport {
    ReportKind kind;
    const char *text;  // message for the user; nullptr for frames and the end of sending
};

// Describes the result of one BQ_RecvFrom.
CardReport DescribeNotification(std::int32_t code);

}  // namespace velmora::cli
