// What the main window asks before Exit, Esc or its close box end the program: a trace whose
// captured frames were never saved is not lost by one key.
#pragma once

#include <string>

namespace velmora {

// The question for a trace holding `unsavedFrames` frames not saved since they were captured
// ("The trace holds N frames that are not saved. Exit anyway?", No the default), or empty
// when nothing would be lost and the program ends at once.
std::string ExitQuestion(int unsavedFrames);

}  // namespace velmora
