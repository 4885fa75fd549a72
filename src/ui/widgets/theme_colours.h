#pragma once
// Colours designed for a light window, kept readable whatever palette the
// desktop gives (light or dark). Every window takes its fixed colours
// through here, so the rule lives in one place.
#include <QColor>
#include <QPalette>

namespace qm {

// WCAG contrast: 1 (same) to 21 (black on white); text wants 4.5 or more.
constexpr double kReadableContrast = 4.5;
double RelativeLuminance(const QColor& colour);
double ContrastRatio(const QColor& a, const QColor& b);

// The application's palette (or the given one) has light text on a dark window.
bool IsDarkPalette();
bool IsDarkPalette(const QPalette& palette);

// `colour` itself when it reads on `background`; otherwise the same hue made
// lighter or darker, whichever gives more room, until it does.
QColor ReadableOn(const QColor& colour, const QColor& background);

// A dark palette for the whole application, for desktops without a dark
// theme of their own (the client's QUILLMAR_THEME=dark) and for tests.
QPalette DarkPalette();

// QUILLMAR_THEME=dark or =light in the environment puts the whole client in
// that palette (with the Fusion style, which follows any palette), whatever
// the desktop's theme; unset, the desktop's theme holds.
void ApplyThemeFromEnvironment();

// A stored colour setting (red in the low byte) drawn on `background`. A
// value other than the stock one is the user's choice and shown as it is;
// the stock one is made readable.
QColor SettingColourOn(int stored, int stock, const QColor& background);

// A background setting: the user's own as it is; the stock one as designed
// on a light palette, `dark` on a dark one.
QColor SettingBackground(int stored, int stock, const QColor& dark);

// Text on a background setting: the user's own colour as it is; the stock
// one becomes the palette's text colour when the background follows the
// palette, else it is made readable on `background`.
QColor SettingTextOn(int stored, int stock, const QColor& background);

}  // namespace qm
