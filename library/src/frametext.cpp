#include "frametext.h"

// Own
#include "exports.h"

// Standard library
#include <atomic>
#include <cstdio>
#include <cstring>

namespace brondel {

namespace {

const FrameFontDescription kFrameFontDescription = {"Terminal", 16, 0, 1};
std::atomic<const FrameFontDescription *> frameFont{nullptr};

struct Colours {
    std::uint32_t background;
    std::uint32_t text;
};

Colours ColoursFor(const FrameRecord &record, std::int32_t selected)
{
    if (selected == 1)
        return {0xFF0000, 0xFFFFFF};
    if (record.highlight == 1)
        return {0x00FF00, 0x000000};
    if (record.error == 1)
        return {0x0000FF, 0xFFFFFF};
    if (record.extEvent == 1)
        return {0x00FFFF, 0x000000};
    return {0xFFFFFF, 0x000000};
}

}  // namespace

int FormatFrameText(const FrameRecord &record, char *text)
{
    int length = std::snprintf(
        text, BQ_FRAME_TEXT_SIZE, "%05lu %010lu %1d%c%03X%c%03X%c%1X%c%02X%c",
        static_cast<unsigned long>(record.seq), static_cast<unsigned long>(record.time),
        static_cast<int>(record.broadcast), record.broadcastMark,
        static_cast<unsigned>(record.master), record.masterMark,
        static_cast<unsigned>(record.slave), record.slaveMark,
        static_cast<unsigned>(record.control), record.controlMark,
        static_cast<unsigned>(record.size), record.sizeMark);
    // A damaged record (read from a file) may claim more entries than the record holds.
    const int count = record.dataCount > BQ_DATA_ENTRIES ? BQ_DATA_ENTRIES : record.dataCount;
    static const char kHex[] = "0123456789ABCDEF";
    for (int i = 0; i < count; ++i) {
        text[length++] = kHex[record.data[i] >> 4];
        text[length++] = kHex[record.data[i] & 0xF];
        text[length++] = record.dataMark[i];
    }
    text[length] = '\0';
    return length;
}

void CreateFrameFont()
{
    frameFont.store(&kFrameFontDescription, std::memory_order_release);
}

void DeleteFrameFont()
{
    frameFont.store(nullptr, std::memory_order_release);
}

const FrameFontDescription *FrameFont()
{
    return frameFont.load(std::memory_order_acquire);
}

}  // namespace brondel

extern "C" int32_t BQ_MakeFrameText(const FrameRecord *record, char *text)
{
    if (record != nullptr && text != nullptr)
        brondel::FormatFrameText(*record, text);
    return 1;
}

extern "C" int32_t BQ_DrawFrameText(const FrameRecord *record, DrawContext *hdc,
                                    int32_t /*width*/, int32_t /*height*/, int32_t *x,
                                    int32_t *y, int32_t selected)
{
    if (record == nullptr || hdc == nullptr || x == nullptr || y == nullptr)
        return 1;
    char text[BQ_FRAME_TEXT_SIZE];
    brondel::FormatFrameText(*record, text);
    // A NUL mark byte ends the text, as it does for BQ_MakeFrameText's callers.
    const auto length = static_cast<int32_t>(std::strlen(text));
    void *context = hdc->context;

    if (hdc->setBackgroundMode)
        hdc->setBackgroundMode(context, BQ_BKMODE_OPAQUE);
    const brondel::Colours colours = brondel::ColoursFor(*record, selected);
    if (hdc->setBackgroundColor)
        hdc->setBackgroundColor(context, colours.background);
    if (hdc->setTextColor)
        hdc->setTextColor(context, colours.text);

    int32_t oldMapMode = 0;
    if (hdc->setMapMode)
        oldMapMode = hdc->setMapMode(context, BQ_MAPMODE_TEXT);
    const FrameFontDescription *font = brondel::FrameFont();
    const FrameFontDescription *oldFont = nullptr;
    const bool fontSelected = font != nullptr && hdc->selectFont != nullptr;
    if (fontSelected)
        oldFont = hdc->selectFont(context, font);

    if (hdc->drawText)
        hdc->drawText(context, *x, *y, text, length);
    int32_t width = 0;
    int32_t height = 0;
    if (hdc->measureText)
        hdc->measureText(context, text, length, &width, &height);
    *x = width;
    *y = height;

    if (hdc->setMapMode)
        hdc->setMapMode(context, oldMapMode);
    if (fontSelected)
        hdc->selectFont(context, oldFont);
    return 1;
}
