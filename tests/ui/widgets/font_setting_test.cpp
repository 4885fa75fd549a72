// A stored font on the windows: its colour and its character set.
#include "ui/widgets/font_setting.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontDatabase>
#include <QLineEdit>

namespace qm {
namespace {

// Two installed families named plainly (no foundry in brackets).
QStringList TwoFamilies() {
  QStringList plain;
  for (const QString& family : QFontDatabase::families())
    if (!family.contains('[') && plain.size() < 2) plain << family;
  return plain;
}

TEST(FontSettingTest, ColourBecomesTheTextColourUnlessItIsASystemColour) {
  QLineEdit edit;
  const QColor own = edit.palette().color(QPalette::Text);
  FontDesc font;
  // The original's "window text" system colour, and the stored default black.
  for (int colour : {-2147483640, 0}) {
    font.colour = colour;
    ApplyFontSetting(&edit, font);
    EXPECT_EQ(edit.palette().color(QPalette::Text), own) << colour;
  }
  font.colour = 0x00FF0080;  // red 0x80, blue 0xFF
  ASSERT_FALSE(TwoFamilies().isEmpty());
  font.name = TwoFamilies().first().toStdString();
  font.size = 15;
  ApplyFontSetting(&edit, font);
  EXPECT_EQ(edit.palette().color(QPalette::Text), QColor(0x80, 0, 0xFF));
  EXPECT_EQ(edit.palette().color(QPalette::WindowText), QColor(0x80, 0, 0xFF));
  EXPECT_EQ(edit.font().pointSize(), 15);
  // Back to black: the palette's own again.
  font.colour = 0;
  ApplyFontSetting(&edit, font);
  EXPECT_EQ(edit.palette().color(QPalette::Text), own);
}

TEST(FontSettingTest, ACharacterSetTheFontLacksAddsAFontThatHasIt) {
  const QStringList hebrew = QFontDatabase::families(QFontDatabase::Hebrew);
  if (hebrew.isEmpty()) GTEST_SKIP() << "no font with Hebrew letters is installed";
  QString latinOnly;
  for (const QString& family : QFontDatabase::families(QFontDatabase::Latin))
    if (!QFontDatabase::writingSystems(family).contains(QFontDatabase::Hebrew)) latinOnly = family;
  if (latinOnly.isEmpty()) GTEST_SKIP() << "every installed font has Hebrew letters";
  FontDesc font;
  font.name = latinOnly.toStdString();
  font.charset = 177;  // Hebrew
  QFont f = ToQFont(font);
  ASSERT_EQ(f.families().size(), 2);
  EXPECT_EQ(f.families()[0], latinOnly);
  EXPECT_TRUE(QFontDatabase::writingSystems(f.families()[1]).contains(QFontDatabase::Hebrew));
  // A font that has the script, or the Western set, stays alone.
  font.name = hebrew.first().toStdString();
  EXPECT_EQ(ToQFont(font).families().size(), 1);
  font.name = latinOnly.toStdString();
  font.charset = 0;
  EXPECT_EQ(ToQFont(font).families().size(), 1);
}

// A desktop font unlike the stored default, so a kept name or size shows.
class DesktopFont {
 public:
  explicit DesktopFont(const QFont& font) : old_(QApplication::font()) { QApplication::setFont(font); }
  ~DesktopFont() { QApplication::setFont(old_); }

 private:
  QFont old_;
};

TEST(FontSettingTest, ANameTheSystemLacksGivesTheDesktopFontAtItsSizeWithTheStoredStyle) {
  const QStringList families = TwoFamilies();
  if (families.size() < 2) GTEST_SKIP() << "needs two installed fonts";
  DesktopFont desktop(QFont(families[0], 13));
  for (const char* name : {"MS Sans Serif", "No Such Font Here", ""}) {
    SCOPED_TRACE(name);
    FontDesc font;
    font.name = name;
    font.size = 8;
    font.italic = true;
    QLineEdit edit;
    edit.setFont(QFont(families[1], 20));  // what an earlier setting left
    ApplyFontSetting(&edit, font);
    EXPECT_EQ(edit.font().family(), families[0]);
    EXPECT_EQ(edit.font().pointSize(), 13);
    EXPECT_TRUE(edit.font().italic());
    EXPECT_EQ(ToQFont(font).family(), families[0]);
    EXPECT_EQ(ToQFont(font).pointSize(), 13);
  }
}

TEST(FontSettingTest, AFontTheSystemHasIsKeptAsStored) {
  const QStringList families = TwoFamilies();
  if (families.size() < 2) GTEST_SKIP() << "needs two installed fonts";
  DesktopFont desktop(QFont(families[0], 13));
  FontDesc font;
  font.name = families[1].toStdString();
  font.size = 8;
  font.bold = true;
  font.underline = true;
  font.colour = 0x000080;
  QLineEdit edit;
  ApplyFontSetting(&edit, font);
  EXPECT_EQ(edit.font().family(), families[1]);
  EXPECT_EQ(edit.font().pointSize(), 8);
  EXPECT_TRUE(edit.font().bold());
  EXPECT_TRUE(edit.font().underline());
  EXPECT_FALSE(edit.font().italic());
  EXPECT_EQ(edit.palette().color(QPalette::Text), QColor(0x80, 0, 0));
}

}  // namespace
}  // namespace qm
