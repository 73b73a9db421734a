#include "capturerecorder.h"

namespace velmora::cli {

bool CaptureRecorder::add(FrameRecord record)
{
    numbering_.assign(record, mode_);
    numbering_.clearFirstRecordPending();
    ++frames_;
    return sink_.add(record);
}

}  // namespace velmora::cli
