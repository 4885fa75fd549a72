#pragma once
// A font kept in the settings (name, size, style, colour, character set) as
// the windows apply it.
#include <QColor>
#include <QFont>

#include "shell/font_settings.h"

class QWidget;

namespace qm {

// A stored colour, red in the low byte.
QColor ColourFromSetting(int value);

// Name, size, style and character set over `base`. A name the system lacks
// (such as the stored default "MS Sans Serif") gives the desktop's font at
// the desktop's size instead. A character set the font does not cover adds
// a font that does as its fallback.
QFont ToQFont(const FontDesc& font, const QFont& base = QFont());

// The font, and its colour as the widget's text colour. A negative colour
// (a system colour of the original settings) and the default black leave
// the widget's own (the palette's, light or dark).
constexpr int kDefaultFontColour = 0;
void ApplyFontSetting(QWidget* widget, const FontDesc& font);

}  // namespace qm
