// A stored font on the windows: its colour and its character set.
#include "ui/widgets/font_setting.h"

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QLineEdit>

namespace qm {
namespace {

TEST(FontSettingTest, ColourBecomesTheTextColourUnlessItIsASystemColour) {
  QLineEdit edit;
  const QColor own = edit.palette().color(QPalette::Text);
  FontDesc font;
  font.colour = -2147483640;  // the original's "window text" system colour
  ApplyFontSetting(&edit, font);
  EXPECT_EQ(edit.palette().color(QPalette::Text), own);
  font.colour = 0x00FF0080;  // red 0x80, blue 0xFF
  font.size = 15;
  ApplyFontSetting(&edit, font);
  EXPECT_EQ(edit.palette().color(QPalette::Text), QColor(0x80, 0, 0xFF));
  EXPECT_EQ(edit.palette().color(QPalette::WindowText), QColor(0x80, 0, 0xFF));
  EXPECT_EQ(edit.font().pointSize(), 15);
}

TEST(FontSettingTest, ACharacterSetTheFontLacksAddsAFontThatHasIt) {
  const QStringList hebrew = QFontDatabase::families(QFontDatabase::Hebrew);
  if (hebrew.isEmpty()) GTEST_SKIP() << "no font with Hebrew letters is installed";
  FontDesc font;
  font.name = "No Such Font Here";
  font.charset = 177;  // Hebrew
  QFont f = ToQFont(font);
  ASSERT_EQ(f.families().size(), 2);
  EXPECT_EQ(f.families()[0], "No Such Font Here");
  EXPECT_TRUE(QFontDatabase::writingSystems(f.families()[1]).contains(QFontDatabase::Hebrew));
  // A font that has the script, or the Western set, stays alone.
  font.name = hebrew.first().toStdString();
  EXPECT_EQ(ToQFont(font).families().size(), 1);
  font.name = "No Such Font Here";
  font.charset = 0;
  EXPECT_EQ(ToQFont(font).families().size(), 1);
}

}  // namespace
}  // namespace qm
