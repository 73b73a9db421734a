// The question before a save replaces a file that is already there. A save dialog that does
// not prompt by itself, and an extension rule that can turn the typed name into another,
// would otherwise replace an earlier file without a word.
#pragma once

#include <string>

#include "messagesink.h"

namespace velmora {

// "<name> already exists. Replace it?" for the file name of `path`.
std::string ReplaceQuestion(const std::string &path);

// Whether a save may write `path`: yes when nothing is there (or a folder, which the open
// then refuses with its own message), else the user's answer to ReplaceQuestion.
bool MayWriteFile(MessageSink &messages, MessageOwner owner, const std::string &path);

}  // namespace velmora
