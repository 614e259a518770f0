#pragma once

#include <QPalette>

// The colours of the program's style sheet as a palette, for all the style draws from the palette
// where the sheet has no rule: check marks, radio dots, meter faces, progress bars, scroll views.
// Without it those parts keep the light default colours and a checked box reads as a disabled one.
namespace ThemePalette {

QPalette dark();

} // namespace ThemePalette
