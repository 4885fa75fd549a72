/*
 * Formats byte sizes with the decimal point and group separator of Qt's default locale.
 */
#include "ui/widgets/size_text.h"

#include <QLocale>

#include "ui/widgets/qt_text.h"

namespace qm {

std::string FormatSizeText(int64_t bytes) {
  const QLocale locale;
  return FormatSizeText(bytes, MakeNumberSeparators(S(locale.decimalPoint()), S(locale.groupSeparator())));
}

}  // namespace qm
