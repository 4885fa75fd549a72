/*
 * Measures colour contrast by the WCAG luminance formula and uses it to keep the stock colours of
 * settings readable on light or dark palettes. ReadableOn moves a colour's lightness in small
 * steps until it reaches the threshold. The Setting functions apply it only to stock values. A
 * dark palette can also be forced on the whole application from the environment.
 */
#include "ui/widgets/theme_colours.h"

#include <QApplication>
#include <QStyle>
#include <cmath>

#include "ui/widgets/font_setting.h"

namespace qm {

namespace {

double Linear(double channel) {
  // Undoes sRGB gamma: the darkest channels scale linearly, the rest follow the 2.4 power curve.
  return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

}  // namespace

double RelativeLuminance(const QColor& colour) {
  const QColor c = colour.toRgb();
  return 0.2126 * Linear(c.redF()) + 0.7152 * Linear(c.greenF()) + 0.0722 * Linear(c.blueF());
}

double ContrastRatio(const QColor& a, const QColor& b) {
  double la = RelativeLuminance(a), lb = RelativeLuminance(b);
  // The lighter colour goes on top, so the ratio is never below 1; white on black gives 1.05 /
  // 0.05 = 21.
  if (la < lb) std::swap(la, lb);
  return (la + 0.05) / (lb + 0.05);
}

bool IsDarkPalette() { return IsDarkPalette(QApplication::palette()); }

bool IsDarkPalette(const QPalette& palette) {
  return RelativeLuminance(palette.color(QPalette::Window)) < RelativeLuminance(palette.color(QPalette::WindowText));
}

QColor ReadableOn(const QColor& colour, const QColor& background) {
  if (ContrastRatio(colour, background) >= kReadableContrast) return colour;
  // The direction is chosen from the background alone: on a dark background white contrasts more,
  // so the colour is made lighter.
  const bool lighter = ContrastRatio(Qt::white, background) > ContrastRatio(Qt::black, background);
  const QColor hsl = colour.toHsl();
  const float hue = hsl.hslHueF(), saturation = hsl.hslSaturationF();
  float lightness = hsl.lightnessF();
  QColor out = colour;
  // Small steps keep the colour as close to the designed one as reads.
  for (int i = 0; i < 100 && ContrastRatio(out, background) < kReadableContrast; ++i) {
    lightness = std::clamp(lightness + (lighter ? 0.01f : -0.01f), 0.0f, 1.0f);
    // Greys report a hue of -1; it is passed on as 0.
    out = QColor::fromHslF(hue < 0 ? 0 : hue, saturation, lightness).toRgb();
  }
  return out;
}

QPalette DarkPalette() {
  QPalette p;
  const QColor window(0x2B, 0x2B, 0x2E), base(0x1E, 0x1E, 0x21), text(0xE6, 0xE6, 0xE6), disabled(0x80, 0x80, 0x80);
  p.setColor(QPalette::Window, window);
  p.setColor(QPalette::WindowText, text);
  p.setColor(QPalette::Base, base);
  p.setColor(QPalette::AlternateBase, window);
  p.setColor(QPalette::ToolTipBase, window);
  p.setColor(QPalette::ToolTipText, text);
  p.setColor(QPalette::PlaceholderText, disabled);
  p.setColor(QPalette::Text, text);
  p.setColor(QPalette::Button, QColor(0x35, 0x35, 0x38));
  p.setColor(QPalette::ButtonText, text);
  p.setColor(QPalette::BrightText, Qt::white);
  p.setColor(QPalette::Light, QColor(0x4A, 0x4A, 0x4E));
  p.setColor(QPalette::Midlight, QColor(0x3E, 0x3E, 0x42));
  p.setColor(QPalette::Mid, QColor(0x25, 0x25, 0x28));
  p.setColor(QPalette::Dark, QColor(0x18, 0x18, 0x1A));
  p.setColor(QPalette::Shadow, Qt::black);
  p.setColor(QPalette::Highlight, QColor(0x35, 0x74, 0xC6));
  p.setColor(QPalette::HighlightedText, Qt::white);
  p.setColor(QPalette::Link, QColor(0x7A, 0xB4, 0xFF));
  p.setColor(QPalette::LinkVisited, QColor(0xC0, 0x9A, 0xFF));
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    p.setColor(QPalette::Disabled, role, disabled);
  return p;
}

void ApplyThemeFromEnvironment() {
  const QByteArray wanted = qgetenv("QUILLMAR_THEME").toLower();
  // Compared after lowering case, so DARK works too; any other value leaves the desktop's palette
  // alone.
  if (wanted != "dark" && wanted != "light") return;
  QApplication::setStyle("Fusion");
  QApplication::setPalette(wanted == "dark" ? DarkPalette() : QApplication::style()->standardPalette());
}

QColor SettingColourOn(int stored, int stock, const QColor& background) {
  const QColor colour = ColourFromSetting(stored);
  // Matching the stock value is the only test of whether the user chose a colour.
  return stored == stock ? ReadableOn(colour, background) : colour;
}

QColor SettingBackground(int stored, int stock, const QColor& dark) {
  if (stored == stock && IsDarkPalette()) return dark;
  return ColourFromSetting(stored);
}

QColor SettingTextOn(int stored, int stock, const QColor& background) {
  if (stored != stock) return ColourFromSetting(stored);
  const QColor text = QApplication::palette().color(QPalette::Text);
  // The palette's own text colour is preferred when it reads, so stock text follows a dark theme.
  if (ContrastRatio(text, background) >= kReadableContrast) return text;
  return ReadableOn(ColourFromSetting(stock), background);
}

}  // namespace qm
