// Debug output for the window modules: a line for whoever debugs the program, without the
// window modules reaching the platform layer. The program installs where the lines go (the
// platform's debug output, standard error while VELMORA_DEBUG is set); until then, or with
// none installed, they are dropped.
#pragma once

namespace velmora {

using DebugSink = void (*)(const char *text);

// Installs `sink` for every later DebugLine; null drops the lines.
void SetDebugSink(DebugSink sink);
// Hands `text` to the installed sink.
void DebugLine(const char *text);

}  // namespace velmora
