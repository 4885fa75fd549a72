#include "ui/widgets/font_setting.h"

#include <QApplication>
#include <QFontDatabase>
#include <QPalette>
#include <QWidget>

#include "ui/widgets/qt_text.h"

namespace qm {

namespace {

// The script a stored character set number stands for; Any where it names
// none (ANSI, default, OEM and the Latin code pages fall to the font itself).
QFontDatabase::WritingSystem ScriptOfCharset(int charset) {
  switch (charset) {
    case 2: return QFontDatabase::Symbol;
    case 128: return QFontDatabase::Japanese;
    case 129:
    case 130: return QFontDatabase::Korean;
    case 134: return QFontDatabase::SimplifiedChinese;
    case 136: return QFontDatabase::TraditionalChinese;
    case 161: return QFontDatabase::Greek;
    case 163: return QFontDatabase::Vietnamese;
    case 177: return QFontDatabase::Hebrew;
    case 178: return QFontDatabase::Arabic;
    case 204: return QFontDatabase::Cyrillic;
    case 222: return QFontDatabase::Thai;
    default: return QFontDatabase::Any;
  }
}

}  // namespace

QColor ColourFromSetting(int value) { return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF); }

QFont ToQFont(const FontDesc& font, const QFont& base) {
  QFont f = base;
  const QString family = Q(font.name);
  if (!family.isEmpty() && QFontDatabase::hasFamily(family)) {
    f.setFamily(family);
    if (font.size > 0) f.setPointSize(font.size);
  } else {
    // A name this system lacks (the stored default among them) would get
    // whatever fontconfig substitutes at a size chosen for another screen;
    // the desktop's own font at its own size reads as the user expects.
    const QFont desktop;
    f.setFamilies({desktop.family()});
    if (desktop.pointSizeF() > 0)
      f.setPointSizeF(desktop.pointSizeF());
    else
      f.setPixelSize(desktop.pixelSize());
  }
  f.setBold(font.bold);
  f.setItalic(font.italic);
  f.setUnderline(font.underline);
  const QFontDatabase::WritingSystem script = ScriptOfCharset(font.charset);
  if (script != QFontDatabase::Any && !QFontDatabase::writingSystems(f.family()).contains(script)) {
    const QStringList covering = QFontDatabase::families(script);
    if (!covering.isEmpty()) f.setFamilies({f.family(), covering.first()});
  }
  return f;
}

void ApplyFontSetting(QWidget* widget, const FontDesc& font) {
  widget->setFont(ToQFont(font, widget->font()));
  QPalette p = widget->palette();
  const QPalette::ColorRole roles[] = {QPalette::Text, QPalette::WindowText, QPalette::ButtonText};
  // Black is the stored default: the palette's own text colour serves it and
  // stays readable when the desktop's theme is dark. A colour set before
  // gives way to the surrounding palette again.
  if (font.colour < 0 || font.colour == kDefaultFontColour) {
    const QPalette around = widget->parentWidget() ? widget->parentWidget()->palette() : QApplication::palette(widget);
    bool changed = false;
    for (QPalette::ColorRole role : roles) {
      if (!p.isBrushSet(QPalette::Active, role)) continue;
      p.setColor(role, around.color(role));
      changed = true;
    }
    if (changed) widget->setPalette(p);
    return;
  }
  const QColor colour = ColourFromSetting(font.colour);
  for (QPalette::ColorRole role : roles) p.setColor(role, colour);
  widget->setPalette(p);
}

}  // namespace qm
