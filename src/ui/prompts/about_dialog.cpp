/*
 * Builds and runs the frameless About window: a tinted panel with a logo, titles, the version, a
 * home-page link and a quote, above an OK and a System Info button. Because the window has no
 * frame, paintEvent draws its border and eventFilter makes it draggable. The constructor installs
 * the dialog as event filter on itself, the panel and each label, so a left press on the link
 * opens it and a left press on any of the others starts a system move of the window. ShowAbout
 * runs the dialog modally.
 */
#include "ui/prompts/about_dialog.h"

#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <QWindow>

#include "ui/widgets/dialog_frame.h"
#include "ui/widgets/open_link.h"
#include "ui/widgets/qt_text.h"
#include "ui/widgets/window_entry_points.h"
#include "ui/widgets/theme_colours.h"

namespace qm {

const char* const kHomePage = "https://quillmar.example.org/";

// Under a locale that writes the decimal separator as a comma, this gives "3,61 (Final)".
QString VersionText() { return QLocale().toString(3.61, 'f', 2) + " (Final)"; }

TfrmAbout::TfrmAbout(QWidget* parent) : QDialog(parent) {
  setObjectName("TfrmAbout");
  // With no title bar there is neither a border nor a place to drag the window, which is why
  // paintEvent and eventFilter supply both.
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
  setFixedSize(305, 251);
  setAutoFillBackground(true);
  QPalette white = palette();
  white.setColor(QPalette::Window, Qt::white);
  setPalette(white);

  auto* panel = new QWidget(this);
  panel->setObjectName("pnlAbout");
  panel->setAutoFillBackground(true);
  QPalette pp = panel->palette();
  pp.setColor(QPalette::Window, QColor(0xAD, 0xAE, 0xCE));  // 0xCEAEAD, red in the low byte
  pp.setColor(QPalette::WindowText, Qt::black);
  panel->setPalette(pp);

  auto* picture = new QLabel(panel);
  picture->setObjectName("imgLogo");
  picture->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
  auto* about = new QLabel("About Quillmar...", panel);
  QFont bold = about->font();
  bold.setBold(true);
  about->setFont(bold);
  auto* name = new QLabel("Torvane Quillmar", panel);
  QFont big = name->font();
  big.setBold(true);
  big.setPointSize(big.pointSize() + 4);
  name->setFont(big);
  auto* author = new QLabel("Made by the Torvane Quillmar developers", panel);
  VersionLabel = new QLabel(VersionText(), panel);
  VersionLabel->setObjectName("VersionLabel");
  HomePageLink = new QLabel(kHomePage, panel);
  HomePageLink->setObjectName("HomePageLink");
  HomePageLink->setCursor(Qt::PointingHandCursor);
  QPalette lp = HomePageLink->palette();
  // The link colour is derived from blue and the panel's own background in pp, so pp must already
  // hold that background.
  lp.setColor(QPalette::WindowText, ReadableOn(Qt::blue, pp.color(QPalette::Window)));
  HomePageLink->setPalette(lp);
  QFont underline = HomePageLink->font();
  underline.setUnderline(true);
  HomePageLink->setFont(underline);
  auto* quote = new QLabel("\"A letter is a conversation that waits for you.\"", panel);
  quote->setWordWrap(true);
  QFont italic = quote->font();
  italic.setItalic(true);
  quote->setFont(italic);

  // The layout gets no parent here; it becomes owned by inner once inner->addLayout takes it.
  auto* head = new QHBoxLayout;
  head->addWidget(picture, 0, Qt::AlignTop);
  head->addWidget(about, 1);
  auto* inner = new QVBoxLayout(panel);
  inner->addLayout(head);
  inner->addWidget(name);
  inner->addWidget(author);
  inner->addWidget(VersionLabel);
  inner->addWidget(HomePageLink);
  inner->addWidget(quote);
  inner->addStretch();

  btnOK = new QPushButton("&OK", this);
  btnOK->setObjectName("btnOK");
  btnOK->setDefault(true);
  connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
  btnSystemInfo = new QPushButton("&System Info", this);
  btnSystemInfo->setObjectName("btnSystemInfo");
  connect(btnSystemInfo, &QPushButton::clicked, this, &TfrmAbout::btnSystemInfoClick);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btnOK);
  buttons->addWidget(btnSystemInfo);

  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(6, 6, 6, 6);
  root->addWidget(panel, 1);
  root->addLayout(buttons);
  FitDialogToTexts(this);

  // Dragging anywhere but the buttons moves the window.
  for (QWidget* w : {static_cast<QWidget*>(this), panel, static_cast<QWidget*>(picture), static_cast<QWidget*>(about),
                     static_cast<QWidget*>(name), static_cast<QWidget*>(author), static_cast<QWidget*>(VersionLabel),
                     static_cast<QWidget*>(HomePageLink), static_cast<QWidget*>(quote)})
    w->installEventFilter(this);
}

// The base class paints first so the border lands on top; the rectangle is inset by one pixel so a
// 2-pixel pen stays inside the widget instead of being half clipped at the edges.
void TfrmAbout::paintEvent(QPaintEvent* event) {
  QDialog::paintEvent(event);
  QPainter p(this);
  p.setPen(QPen(Qt::black, 2));
  p.drawRect(rect().adjusted(1, 1, -1, -1));
}

// Only left-button presses are handled and consumed, so the labels never see them; every other
// event, including right clicks, goes to the base class.
bool TfrmAbout::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() == Qt::LeftButton) {
      // The link is tested before the move, otherwise a click on it would start dragging instead
      // of opening the page.
      if (watched == HomePageLink) {
        HomePageLinkClick();
        return true;
      }
      // windowHandle() is null until a native window exists, so the move is skipped rather than
      // dereferencing null.
      if (QWindow* handle = windowHandle()) handle->startSystemMove();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void TfrmAbout::HomePageLinkClick() { OpenLink(kHomePage); }

// Nothing is launched; the button only shows this fixed message.
void TfrmAbout::btnSystemInfoClick() {
  // The Windows system information tool never exists here.
  QMessageBox::information(this, "Torvane Quillmar",
                           "The Microsoft Information tool is not installed on your computer. System info is therefor "
                           "unavaliable.");
}

// The dialog lives on the stack and is destroyed as soon as exec returns.
void ShowAbout(QWidget* parent) {
  TfrmAbout about(parent);
  about.exec();
}

}  // namespace qm
