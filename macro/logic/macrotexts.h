// The macro window's own texts: the status line is 47 characters wide and the caption 66,
// both padded with blanks.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace velmora {

inline constexpr std::size_t kStatusWidth = 47;
inline constexpr std::size_t kCaptionWidth = 66;

// `text` followed by blanks up to `width` characters (a longer text stays whole).
std::string PaddedText(std::string_view text, std::size_t width);

std::string ClearedStatus();                   // 47 blanks
std::string LoadOkStatus();                    // "LOAD OK!!"
std::string EndOfMacroStatus();                // "End of Executing Macro!"
std::string EndWithErrorStatus();              // "End of Executing Macro with Error!"
std::string NotStoppedStatus();                // "Macro could not be stopped!"
// "LOAD ERR [%d] : %s"; the engine's text is read up to its NUL or its 256 characters.
std::string LoadErrorStatus(std::int32_t number, const char *text, std::size_t capacity);
std::string ResetCaption();                    // "Macro"
std::string LoadedCaption(const std::string &path);  // "Macro:%s      "

// Messages of the macro window.
inline constexpr const char *kOpenErrorMessage = "Macro Process Open Error!!";
inline constexpr const char *kInitializeErrorMessage = "Macro Process Initialize Error!!";
inline constexpr const char *kFrameStartingMessage = "Frame Starting!!";
inline constexpr const char *kPleaseLoadMessage = "Please load file!!";
inline constexpr const char *kExecuteFailedMessage = "Failed Macro Execute!!";

}  // namespace velmora
