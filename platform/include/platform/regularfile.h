// Opening a file for reading only when it is a regular file. A named pipe, a device, a socket
// or a folder given where a file is expected is refused before anything is read from it, so a
// reader neither waits for ever for a writer that never comes (a pipe) nor reads without end
// (/dev/zero). Readers meant to take a stream (a waveform from standard input or a pipe) open
// their input by other means.
#pragma once

#include <cstdio>
#include <string>

namespace platform {

// What `path` names when it is no regular file ("a named pipe", "a folder", ...), empty for
// a regular file or a path that names nothing (links are followed).
std::string NotRegularFileKind(const std::string &path);

// The text a reader shows for a path it refuses: "not a regular file (a named pipe)".
std::string NotRegularFileText(const std::string &kind);

// Opens `path` for reading when it is a regular file: the descriptor, or -1 with `error`
// holding why (the system's text, or NotRegularFileText). The open itself never waits.
int OpenRegularFile(const std::string &path, std::string &error);
// The same as a stdio stream ("rb"); null with `error`.
std::FILE *OpenRegularFileStream(const std::string &path, std::string &error);

}  // namespace platform
