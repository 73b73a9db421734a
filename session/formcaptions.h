// Makes every caption of a form built from a fixed-position template fit the font it is
// shown in (see CaptionFit): labels, radio buttons, check boxes, push buttons and frame
// titles grow to their text; frames and panels grow around what they hold.
#pragma once

class QWidget;

namespace velmora {

// A control with this property set to true keeps its width: it draws its own text to fit.
inline constexpr const char *kKeepsWidthProperty = "keepsWidth";

// Fits the controls inside `form` and returns the width `form` needs (at least its own);
// the caller decides how the form itself grows.
int FitCaptionsToFont(QWidget *form);

}  // namespace velmora
