/*
 * Builds the read-only properties dialog for one message: labels for sender, recipients, subject
 * and account with its received date, and a box with the raw header lines. The dialog's size is
 * read from the MsgPropsWindow section when it is built and written back in done, whichever way it
 * closes. The Close button sits in a panel without a layout and is centred by the event filter
 * each time the panel is resized. It also has the helpers that turn a stored date-time into a Qt
 * date-time and into the user's short date text.
 */
#include "ui/viewer/message_properties.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

#include "message/address_display.h"
#include "shell/app_paths.h"
#include "ui/widgets/dialog_frame.h"
#include "ui/widgets/long_runs.h"
#include "ui/widgets/qt_text.h"

namespace qm {

namespace {
// Lines for a Qt text view, which wants plain line feeds.
QString PlainLines(const StringList& lines) {
  QString out;
  for (const std::string& line : lines) {
    out += Q(line);
    out += QChar('\n');
  }
  return out;
}
}  // namespace

QDateTime QDateTimeOf(TDateTime value) {
  // The parts start with fixed values, so the Qt date-time is built from defined numbers even if
  // decoding leaves some unset.
  int y = 1899, m = 12, d = 30, h = 0, mi = 0, s = 0, ms = 0;
  DecodeDate(value, y, m, d);
  DecodeTime(value, h, mi, s, ms);
  return QDateTime(QDate(y, m, d), QTime(h, mi, s, ms));
}

std::string DateTimeText(TDateTime value) {
  // QLocale() is the application's default locale, so the text follows the user's short date and
  // time formats.
  return S(QLocale().toString(QDateTimeOf(value), QLocale::ShortFormat));
}

namespace {
QLabel* ValueLabel(QWidget* parent, const char* name) {
  auto* label = new QLabel(parent);
  label->setObjectName(name);
  // Plain text with mouse selection: the values can be copied but are never read as markup.
  label->setTextFormat(Qt::PlainText);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return label;
}
QLabel* Caption(QWidget* parent, const QString& text) {
  auto* label = new QLabel(text, parent);
  label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  return label;
}
}  // namespace

TfrmMessageProperties::TfrmMessageProperties(QWidget* parent) : QDialog(parent) {
  setObjectName("TfrmMessageProperties");
  setWindowTitle("Message properties window");
  setMinimumSize(409, 423);
  // Without an Options.ini the stock size is used; a stored size smaller than the minimum is
  // raised to it, so 300 by 500 becomes 409 by 500.
  int height = OptionsIni ? OptionsIni->ReadInteger("MsgPropsWindow", "Height", 423) : 423;
  int width = OptionsIni ? OptionsIni->ReadInteger("MsgPropsWindow", "Width", 409) : 409;
  resize(std::max(width, 409), std::max(height, 423));

  auto* title = new QLabel("Message properties", this);
  QFont bold = title->font();
  bold.setBold(true);
  bold.setPointSize(bold.pointSize() + 2);
  title->setFont(bold);
  lblFrom = ValueLabel(this, "lblFrom");
  lblTo = ValueLabel(this, "lblTo");
  lblCC = ValueLabel(this, "lblCC");
  lblSubject = ValueLabel(this, "lblSubject");
  lblAccount = ValueLabel(this, "lblAccount");

  auto* grid = new QGridLayout;
  // Row 0 holds only the title, in the value column; the captions start on row 1.
  grid->addWidget(title, 0, 1);
  const std::pair<const char*, QLabel*> rows[] = {
      {"From", lblFrom}, {"To", lblTo}, {"CC", lblCC}, {"Subject", lblSubject}, {"Account", lblAccount}};
  int row = 1;
  for (const auto& [caption, label] : rows) {
    grid->addWidget(Caption(this, caption), row, 0);
    grid->addWidget(label, row, 1);
    ++row;
  }
  // Only the value column stretches, so long addresses get the room and captions keep their own
  // width.
  grid->setColumnStretch(1, 1);

  auto* headers_caption = new QLabel(" Message headers", this);
  memoHeaders = new QPlainTextEdit(this);
  memoHeaders->setObjectName("memoHeaders");
  memoHeaders->setReadOnly(true);
  // Header lines are not wrapped, so each raw header stays on one line and the horizontal scroll
  // bar reaches its end.
  memoHeaders->setLineWrapMode(QPlainTextEdit::NoWrap);
  memoHeaders->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memoHeaders->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

  pnlButtons = new QWidget(this);
  pnlButtons->setObjectName("pnlButtons");
  pnlButtons->setFixedHeight(36);
  btnClose = new QPushButton("&Close", pnlButtons);
  btnClose->setObjectName("btnClose");
  btnClose->setDefault(true);
  btnClose->resize(75, 25);
  // Close rejects the dialog, the same path Escape and the window's close button take, so all of
  // them reach done.
  connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
  // The panel has no layout: the filter below places the button on every resize.
  pnlButtons->installEventFilter(this);

  auto* root = new QVBoxLayout(this);
  root->addLayout(grid);
  root->addWidget(headers_caption);
  root->addWidget(memoHeaders, 1);
  root->addWidget(pnlButtons);
  FitDialogToTexts(this);
}

bool TfrmMessageProperties::eventFilter(QObject* watched, QEvent* event) {
  if (watched == pnlButtons && event->type() == QEvent::Resize) {
    // Kept centred; the fraction is dropped.
    btnClose->move((pnlButtons->width() - btnClose->width()) / 2, (pnlButtons->height() - btnClose->height()) / 2);
  }
  // The event is still passed on, so the panel is also handled normally.
  return QDialog::eventFilter(watched, event);
}

void TfrmMessageProperties::LoadProperties(const cMailMessage& message) {
  lblFrom->setText(Q(message.From));
  lblTo->setText(Q(DecodeAddressesForDisplay(message.To)));
  lblCC->setText(Q(DecodeAddressesForDisplay(message.CC)));
  lblSubject->setText(Q(message.Subject));
  // The account line carries the received date, formatted by DateTimeText.
  lblAccount->setText(Q(message.Account + " (received on " + DateTimeText(message.Date) + ")"));
  // A message without header lines shows an empty box.
  memoHeaders->setPlainText(message.Headers ? PlainLines(LinesForDisplay(*message.Headers)) : QString());
}

void TfrmMessageProperties::done(int result) {
  if (OptionsIni) {
    // Saved on every close path, because Close, Escape and the window frame all end in done.
    OptionsIni->WriteInteger("MsgPropsWindow", "Height", height());
    OptionsIni->WriteInteger("MsgPropsWindow", "Width", width());
  }
  QDialog::done(result);
}

}  // namespace qm
