#include "platform/size_text.h"

#include <langinfo.h>
#include <locale.h>

#include <cmath>

namespace qm {

NumberSeparators MakeNumberSeparators(const std::string& decimal, const std::string& group) {
  NumberSeparators s;
  if (!decimal.empty()) s.decimal = decimal;
  if (!group.empty() && group != s.decimal)
    s.group = group;
  else
    s.group = s.decimal == "," ? "." : ",";
  return s;
}

NumberSeparators UserNumberSeparators() {
  // Read through a locale object of its own: setting the process's locale
  // would change how every other number is printed and parsed.
  locale_t loc = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(0));
  if (loc == static_cast<locale_t>(0)) return {};
  const std::string decimal = nl_langinfo_l(RADIXCHAR, loc);
  const std::string group = nl_langinfo_l(THOUSEP, loc);
  freelocale(loc);
  return MakeNumberSeparators(decimal, group);
}

std::string FormatSizeText(int64_t bytes, const NumberSeparators& separators) {
  if (bytes < 1024) return std::to_string(bytes) + " bytes";
  const bool kilo = bytes < 1048576;
  const double value = static_cast<double>(bytes) / (kilo ? 1024.0 : 1048576.0);
  // Digits by integer arithmetic: printf would follow the process's locale.
  const long long hundredths = std::llround(value * 100.0);
  const std::string whole = std::to_string(hundredths / 100);
  const int cents = static_cast<int>(hundredths % 100);
  const std::string fraction{static_cast<char>('0' + cents / 10), static_cast<char>('0' + cents % 10)};
  std::string grouped;
  for (size_t i = 0; i < whole.size(); ++i) {
    if (i > 0 && (whole.size() - i) % 3 == 0) grouped += separators.group;
    grouped += whole[i];
  }
  return grouped + separators.decimal + fraction + (kilo ? " KB" : " MB");
}

}  // namespace qm
