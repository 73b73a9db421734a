#include "exitquestion.h"

namespace velmora {

std::string ExitQuestion(int unsavedFrames)
{
    if (unsavedFrames <= 0)
        return {};
    return "The trace holds " + std::to_string(unsavedFrames) + " frames that are not saved. Exit anyway?";
}

}  // namespace velmora
