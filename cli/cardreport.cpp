#include "cardreport.h"

// Card library
#include "brondel.h"

namespace velmora::cli {

CardReport DescribeNotification(std::int32_t code)
{
    switch (code) {
    case BQ_NOTE_FRAME:
        return {ReportKind::Frame, nullptr};
    case BQ_NOTE_SEND_DONE:
        return {ReportKind::SendingEnded, nullptr};
    case BQ_NOTE_OVERFLOW:
        return {ReportKind::CaptureStopped, "Korvex Buffer Over Flow!!"};
    case BQ_NOTE_RECEIVE_FULL:
        return {ReportKind::CaptureStopped, "Korvex 72042 RBF Full!!"};
    case BQ_NOTE_RECEIVE_STOPPED:
        return {ReportKind::CaptureStopped, "Korvex 72042 Stop Receive!!"};
    case BQ_NOTE_FAILED:
        return {ReportKind::Fatal, "Korvex Processing Error!!"};
    case -1:
        return {ReportKind::Fatal, "Korvex UnKnown Error!! 1"};
    default:
        return {ReportKind::Fatal, "Korvex UnKnown Error!! 2"};
    }
}

}  // namespace velmora::cli
