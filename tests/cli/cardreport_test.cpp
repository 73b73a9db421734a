#include <gtest/gtest.h>

#include <cstring>

#include "cardreport.h"

namespace velmora::cli {
namespace {

TEST(CardReport, EachNotificationHasItsKindAndText)
{
    struct Case {
        std::int32_t code;
        ReportKind kind;
        const char *text;
    };
    const Case cases[] = {
        {1, ReportKind::Frame, nullptr},
        {6, ReportKind::SendingEnded, nullptr},
        {5, ReportKind::CaptureStopped, "Korvex Buffer Over Flow!!"},
        {7, ReportKind::CaptureStopped, "Korvex 72042 RBF Full!!"},
        {8, ReportKind::CaptureStopped, "Korvex 72042 Stop Receive!!"},
        {3, ReportKind::Fatal, "Korvex Processing Error!!"},
        {-1, ReportKind::Fatal, "Korvex UnKnown Error!! 1"},
        {0, ReportKind::Fatal, "Korvex UnKnown Error!! 2"},
        {2, ReportKind::Fatal, "Korvex UnKnown Error!! 2"},
        {4, ReportKind::Fatal, "Korvex UnKnown Error!! 2"},
        {9, ReportKind::Fatal, "Korvex UnKnown Error!! 2"},
        {-2, ReportKind::Fatal, "Korvex UnKnown Error!! 2"},
    };
    for (const Case &c : cases) {
        const CardReport report = DescribeNotification(c.code);
        EXPECT_EQ(report.kind, c.kind) << c.code;
        if (c.text)
            EXPECT_STREQ(report.text, c.text) << c.code;
        else
            EXPECT_EQ(report.text, nullptr) << c.code;
    }
}

}  // namespace
}  // namespace velmora::cli
