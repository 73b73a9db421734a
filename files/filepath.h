// File-name rules shared by every file reader and writer of the program.
#pragma once

#include <string>
#include <string_view>

namespace velmora {

// The extension of the file name in `path`: what follows the last "." of the part after the
// last path separator; empty when the file name has no ".".
std::string FileExtension(std::string_view path);

// `path` with its file name given `extension`: everything after the last "." of the file name
// is replaced, or "." and the extension are appended when the file name has no ".". The
// directory part is never changed. Paths of any length work.
std::string SetFileExtension(std::string_view path, std::string_view extension);

}  // namespace velmora
