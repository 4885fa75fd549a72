/*
 * Shows one mail message: a header pane with subject, sender and recipients, an optional
 * remote-content bar, the body in an HTML view, and an attachment pane below a splitter.
 * ShowMessage is the one path that fills all of these. DisplayMessage chooses whether remote
 * images already let in are kept, and ApplySettings recolours and shows the current message again
 * through ShowMessage. shown_ and has_message_ hold the message on display, and save, print and
 * properties do nothing without one. Remote images come from a loader that lives only while they
 * are allowed for the shown message.
 */
#include "ui/viewer/message_viewer_frame.h"

#include <algorithm>
#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QFileDialog>
#include <QFrame>
#include <QLabel>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

#include "message/address_display.h"
#include "message/line_wrap.h"
#include "message/parse_message.h"
#include "message/text_to_html.h"
#include "platform/file_system.h"
#include "shell/app_paths.h"
#include "shell/command_line.h"
#include "shell/font_settings.h"
#include "shell/remote_content_senders.h"
#include "shell/report_error.h"
#include "shell/text_utils.h"
#include "ui/viewer/attachment_pane.h"
#include "ui/compose/compose_entry.h"
#include "ui/widgets/font_setting.h"
#include "ui/widgets/html_display.h"
#include "ui/widgets/long_runs.h"
#include "ui/viewer/message_properties.h"
#include "ui/widgets/open_link.h"
#include "ui/widgets/qt_text.h"
#include "ui/widgets/theme_colours.h"
#include "ui/widgets/window_entry_points.h"
#include "ui/viewer/message_link.h"
#include "ui/viewer/remote_image_loader.h"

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

int SettingFromColour(const QColor& colour) {
  // Packs red into the low byte, green into the next and blue into the third, the layout the
  // stored colour settings use: QColor(255, 128, 0) gives 0x0080FF.
  return colour.red() | (colour.green() << 8) | (colour.blue() << 16);
}

namespace {

constexpr int kHeaderHeight = 41;
constexpr int kCaptionLeft = 4;

QString HtmlColour(const QColor& c) { return c.name(QColor::HexRgb); }

// Without an Options.ini every colour is the stock value passed in.
int ReadColour(const char* key, int stock) { return OptionsIni ? OptionsIni->ReadInteger("Colours", key, stock) : stock; }

// The stock colours of the Options dialog; a stored one that differs is the user's.
constexpr int kHeaderPaneStock = 0xEFEFEF;
constexpr int kPreviewPaneStock = 0xFFFFFF;
constexpr int kLinkStock = 0xFF0000;
constexpr int kSingleQuoteStock = 0x3A67C5;
constexpr int kDoubleQuoteStock = 0xA00000;

void SetLabelColour(QLabel* label, const QColor& colour) {
  QPalette p = label->palette();
  p.setColor(QPalette::WindowText, colour);
  label->setPalette(p);
}

// Captions are bold and right-aligned so they end at the same edge next to their values.
QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, bool caption) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  // Message texts are shown as they are: never as markup, never with accelerators.
  label->setTextFormat(Qt::PlainText);
  if (caption) {
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  }
  return label;
}

// The header pane with its bottom bevel line.
class THeaderPane : public QFrame {
 public:
  using QFrame::QFrame;

 protected:
  void paintEvent(QPaintEvent* event) override {
    QFrame::paintEvent(event);
    QPainter p(this);
    p.setPen(palette().color(QPalette::Dark));
    // Two lines in the palette's dark and light colours along the bottom edge draw a sunken bevel
    // under the header fields.
    p.drawLine(0, height() - 2, width(), height() - 2);
    p.setPen(palette().color(QPalette::Light));
    p.drawLine(0, height() - 1, width(), height() - 1);
  }
};

}  // namespace

TfraMessageViewer::TfraMessageViewer(QWidget* parent, bool in_main_window)
    : QWidget(parent), in_main_window_(in_main_window) {
  setObjectName("TfraMessageViewer");
  resize(422, 325);
  // shown_ is reset before anything else, so FreeShownMessage and the destructor always meet a
  // defined message.
  InitMessage(shown_);

  pnlHeaders = new THeaderPane(this);
  pnlHeaders->setObjectName("pnlHeaders");
  pnlHeaders->setFixedHeight(kHeaderHeight);
  pnlHeaders->setAutoFillBackground(true);
  {
    QPalette p = pnlHeaders->palette();
    // Inside the main window the stored header colour rule applies; elsewhere the pane takes the
    // button colour. ApplySettings, run at the end, reads HeaderPaneBackground with the pane's
    // colour as its default, so this choice stands when no colour is stored.
    p.setColor(QPalette::Window, in_main_window ? SettingBackground(kHeaderPaneStock, kHeaderPaneStock, palette().color(QPalette::Window))
                                                : palette().color(QPalette::Button));
    pnlHeaders->setPalette(p);
  }
  lblSubjectCaption = MakeLabel(pnlHeaders, "lblSubjectCaption", "Subject:", true);
  lblFromCaption = MakeLabel(pnlHeaders, "lblFromCaption", "From:", true);
  lblToCaption = MakeLabel(pnlHeaders, "lblToCaption", "To:", true);
  lblToCaption->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  lblSubject = MakeLabel(pnlHeaders, "lblSubject", "", false);
  lblFrom = MakeLabel(pnlHeaders, "lblFrom", "", false);
  lblTo = MakeLabel(pnlHeaders, "lblTo", "", false);
  ColourHeaderLabels();
  // Header labels are placed by hand, so the pane's resizes are watched to place them again.
  pnlHeaders->installEventFilter(this);

  // Palette roles only: the bar reads on light and dark desktops alike.
  pnlRemoteContent = new QFrame(this);
  pnlRemoteContent->setObjectName("pnlRemoteContent");
  pnlRemoteContent->setAutoFillBackground(true);
  pnlRemoteContent->setBackgroundRole(QPalette::ToolTipBase);
  pnlRemoteContent->setForegroundRole(QPalette::ToolTipText);
  lblRemoteContent = new QLabel("Remote content in this message is blocked", pnlRemoteContent);
  lblRemoteContent->setObjectName("lblRemoteContent");
  lblRemoteContent->setForegroundRole(QPalette::ToolTipText);
  btnLoadRemoteContent = new QPushButton("Load for this message", pnlRemoteContent);
  btnLoadRemoteContent->setObjectName("btnLoadRemoteContent");
  btnAlwaysRemoteContent = new QPushButton("Always for this sender", pnlRemoteContent);
  btnAlwaysRemoteContent->setObjectName("btnAlwaysRemoteContent");
  {
    auto* bar = new QHBoxLayout(pnlRemoteContent);
    bar->setContentsMargins(6, 3, 6, 3);
    bar->addWidget(lblRemoteContent, 1);
    bar->addWidget(btnLoadRemoteContent);
    bar->addWidget(btnAlwaysRemoteContent);
  }
  // Hidden until UpdateRemoteContentBar finds remote references in a message.
  pnlRemoteContent->hide();
  connect(btnLoadRemoteContent, &QPushButton::clicked, this, &TfraMessageViewer::btnLoadRemoteContentClick);
  connect(btnAlwaysRemoteContent, &QPushButton::clicked, this, &TfraMessageViewer::btnAlwaysRemoteContentClick);
  // Images arrive one by one: the body is laid out again at most this often.
  remote_refresh_ = new QTimer(this);
  remote_refresh_->setSingleShot(true);
  remote_refresh_->setInterval(250);
  // Single-shot: the first image starts the timer and images within the next 250 ms ride on the
  // same relayout.
  connect(remote_refresh_, &QTimer::timeout, this, [this] { MsgViewer->RefreshRemoteImages(); });

  MsgViewer = new THtmlDisplay(this);
  MsgViewer->setObjectName("MsgViewer");
  MsgViewer->setContextMenuPolicy(Qt::CustomContextMenu);
  pnlAttachments = new TAttachmentPane(this);

  AttachPaneSplitter = new QSplitter(Qt::Vertical, this);
  AttachPaneSplitter->setObjectName("AttachPaneSplitter");
  // Neither part can be collapsed, so the attachment pane never shrinks to nothing while visible.
  AttachPaneSplitter->setChildrenCollapsible(false);
  AttachPaneSplitter->addWidget(MsgViewer);
  AttachPaneSplitter->addWidget(pnlAttachments);
  // Extra height goes to the body; the attachment pane keeps its size when the frame grows.
  AttachPaneSplitter->setStretchFactor(0, 1);
  AttachPaneSplitter->setStretchFactor(1, 0);
  pnlAttachments->hide();
  connect(AttachPaneSplitter, &QSplitter::splitterMoved, this, [this] {
    // Only a height the user dragged to while the pane is shown is remembered, for the next time
    // it opens and for SaveAttachPaneHeight.
    if (pnlAttachments->isVisible()) attach_height_ = pnlAttachments->height();
  });

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(pnlHeaders);
  layout->addWidget(pnlRemoteContent);
  layout->addWidget(AttachPaneSplitter, 1);
  // Focusing the frame focuses the body, so keyboard scrolling works after a message is selected.
  setFocusProxy(MsgViewer);

  popBody = new QMenu(this);
  popBody->setObjectName("popBody");
  popCopy = popBody->addAction("&Copy to clipboard", MsgViewer, &QTextEdit::copy);
  popCopy->setObjectName("popCopy");
  popLaunch = popBody->addAction("&Launch as hyperlink", this, [this] {
    // The selected text, trimmed, is handled like a clicked link, so the same mailto and link
    // rules apply to it.
    MsgViewerLinkClick(S(WithoutAddedBreaks(MsgViewer->textCursor().selectedText()).trimmed()));
  });
  popLaunch->setObjectName("popLaunch");
  // An empty suffix means the dialog adds none to the typed name.
  popSaveToDisk = popBody->addAction("&Save to disk...", this, [this] { SaveMessageAs(""); });
  popSaveToDisk->setObjectName("popSaveToDisk");
  popPrint = popBody->addAction("&Print", this, &TfraMessageViewer::PrintShownMessage);
  popPrint->setObjectName("popPrint");
  popProperties = popBody->addAction("&Properties", this, &TfraMessageViewer::ShowProperties);
  popProperties->setObjectName("popProperties");
  connect(MsgViewer, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& pos) { popBody->popup(MsgViewer->viewport()->mapToGlobal(pos)); });
  connect(MsgViewer, &THtmlDisplay::LinkClicked, this, [this](const QString& link) { MsgViewerLinkClick(S(link)); });

  // Runs last, because it colours and sizes widgets made above.
  ApplySettings();
}

TfraMessageViewer::~TfraMessageViewer() {
  // The loader goes first, so no image arrives while the message is being freed.
  StopRemoteContent();
  FreeShownMessage();
}

bool TfraMessageViewer::eventFilter(QObject* watched, QEvent* event) {
  if (watched == pnlHeaders && event->type() == QEvent::Resize) RepositionHeaderLabels();
  return QWidget::eventFilter(watched, event);
}

void TfraMessageViewer::RepositionHeaderLabels() {
  // The bold captions are measured: a fixed width cut "Subject:" short.
  QFontMetrics bold(lblSubjectCaption->font());
  // A larger desktop font or a stored header font needs taller lines, and the
  // pane grows to hold both of them.
  int line = std::max({fontMetrics().height(), bold.height(), lblSubject->fontMetrics().height(),
                       lblFrom->fontMetrics().height()}) + 2;
  // With a tallest font of 15 px the line is 17 px high, the rows start at 3 and 21, and 21 + 17 +
  // 3 = 41 keeps the stock height; at 20 px the line is 22 and the pane grows to 51.
  int top1 = 3;
  int top2 = top1 + line + 1;
  const int needed = std::max(kHeaderHeight, top2 + line + 3);
  // The height is set only when it changes, since setting it resizes the pane and calls this
  // method again from the event filter.
  if (pnlHeaders->height() != needed) pnlHeaders->setFixedHeight(needed);
  int width = pnlHeaders->width();
  // Both captions get the wider one's width, so the Subject and From values start at the same x.
  int caption_width = std::max(bold.horizontalAdvance(lblSubjectCaption->text()),
                               bold.horizontalAdvance(lblFromCaption->text())) + 2;
  int value_left = kCaptionLeft + caption_width + 4;
  lblSubjectCaption->setGeometry(kCaptionLeft, top1, caption_width, line);
  lblFromCaption->setGeometry(kCaptionLeft, top2, caption_width, line);
  lblSubject->setGeometry(value_left, top1, std::max(0, width - value_left - 4), line);
  // "To:" follows the sender on the same line.
  int from_width = lblFrom->text().isEmpty() ? 0 : lblFrom->fontMetrics().horizontalAdvance(lblFrom->text()) + 2;
  int to_caption_width = lblToCaption->fontMetrics().horizontalAdvance(lblToCaption->text()) + 2;
  // The sender gives way first: it is cut so that "To:" and at least 60 px of recipients still
  // fit; on a narrow pane it can shrink to 0.
  int max_from = std::max(0, width - value_left - to_caption_width - 60);
  from_width = std::min(from_width, max_from);
  lblFrom->setGeometry(value_left, top2, from_width, line);
  int to_left = value_left + from_width + 8;
  lblToCaption->setGeometry(to_left, top2, to_caption_width, line);
  int to_value_left = to_left + to_caption_width + 4;
  lblTo->setGeometry(to_value_left, top2, std::max(0, width - to_value_left - 4), line);
}

void TfraMessageViewer::FreeShownMessage() {
  // Only a message this frame marked as its own is freed; the reset runs either way.
  if (has_message_) FreeMessage(shown_);
  InitMessage(shown_);
  has_message_ = false;
}

void TfraMessageViewer::ShowAttachmentPane(bool show) {
  pnlAttachments->setVisible(show);
  if (show) {
    int total = AttachPaneSplitter->height();
    // The pane comes back at its remembered height, never below its minimum; the handle's width is
    // taken from the body's share.
    int pane = std::max(pnlAttachments->minimumHeight(), attach_height_);
    AttachPaneSplitter->setSizes({std::max(0, total - pane - AttachPaneSplitter->handleWidth()), pane});
  }
}

void TfraMessageViewer::DisplayMessage(const cMailMessage& message) {
  // The same text shown again (its row was refreshed) keeps the images the
  // user let in.
  const bool again = has_message_ && remote_allowed_ && message.Headers && message.Body &&
                     *message.Headers == *shown_.Headers && *message.Body == *shown_.Body;
  ShowMessage(message, !again);
}

void TfraMessageViewer::ShowMessage(const cMailMessage& message, bool new_message) {
  if (new_message) {
    // A new message stops the loader and drops images fetched for the old one before anything is
    // shown.
    StopRemoteContent();
    MsgViewer->ForgetRemoteContent();
  }
  FreeShownMessage();
  shown_ = message;
  // Missing lists are replaced by empty ones, so the code below and later actions can always
  // dereference them.
  if (!shown_.Body) shown_.Body = std::make_shared<StringList>();
  if (!shown_.Headers) shown_.Headers = std::make_shared<StringList>();
  if (!shown_.Attachments) shown_.Attachments = std::make_shared<StringList>();
  has_message_ = true;

  lblSubject->setText(Q(shown_.Subject));
  lblFrom->setText(Q(shown_.From));
  lblTo->setText(Q(DecodeAddressesForDisplay(shown_.To)));
  RepositionHeaderLabels();

  // Attachments and headers go to the view before the body is set, as the body's content is parsed
  // from there on.
  MsgViewer->SetAttachmentFiles(*shown_.Attachments, *shown_.Headers);
  // Colours depend on whether the body is the sender's HTML, so they are set before the text is
  // loaded.
  ColourBody(shown_.IsHTML);
  if (shown_.IsHTML) {
    MsgViewer->SetReceivedHtml(JoinLines(*shown_.Body));
  } else {
    // The wrapped lines replace the shown body itself, so a later save or print of shown_ uses the
    // wrapped text.
    if (IsAutoWrapOn()) *shown_.Body = SplitLines(WrapMessageText(JoinLines(*shown_.Body)));
    const StringList lines = LinesForDisplay(*shown_.Body);
    bool scan = !OptionsIni || OptionsIni->ReadBool("Options", "ScanForLinks", true);
    if (scan) {
      const QColor base = MsgViewer->palette().color(QPalette::Base);
      // Quote colours are made readable on the body's own background before they are turned into
      // HTML colours.
      const QColor single = SettingColourOn(ReadColour("SingleQuote", kSingleQuoteStock), kSingleQuoteStock, base);
      const QColor dbl = SettingColourOn(ReadColour("DoubleQuote", kDoubleQuoteStock), kDoubleQuoteStock, base);
      StringList html = TextToHTML(lines, ColorToHTML(static_cast<uint32_t>(SettingFromColour(single))),
                                   ColorToHTML(static_cast<uint32_t>(SettingFromColour(dbl))));
      MsgViewer->setHtml(Q(JoinLines(html)));
    } else {
      MsgViewer->setPlainText(PlainLines(lines));
    }
  }

  // The pane is filled even when hidden, so it is ready if it is shown later.
  ShowAttachmentPane(shown_.HasAttachments);
  pnlAttachments->Fill(*shown_.Attachments);
  // Re-showing the same message leaves the bar as it was.
  if (new_message) UpdateRemoteContentBar();
}

void TfraMessageViewer::StopRemoteContent() {
  // Cleared first, so LoadRemoteContent accepts a later request for the next message.
  remote_allowed_ = false;
  remote_refresh_->stop();
  // Deleted at once: a late image must not land in the next message.
  delete remote_loader_;
  remote_loader_ = nullptr;
}

void TfraMessageViewer::UpdateRemoteContentBar() {
  const bool asks = has_message_ && !MsgViewer->RemoteReferences().empty();
  // A sender on the always list gets the images at once, without the bar.
  if (asks && RemoteContentSenders().Contains(GetEmailAddress(shown_.From))) {
    LoadRemoteContent();
    return;
  }
  // Without an email address in From there is no sender to remember, so the Always button is
  // hidden.
  btnAlwaysRemoteContent->setVisible(!GetEmailAddress(shown_.From).empty());
  pnlRemoteContent->setVisible(asks && !remote_allowed_);
}

void TfraMessageViewer::LoadRemoteContent() {
  pnlRemoteContent->hide();
  // A second request, or one with no message shown, does nothing, so only one loader ever runs.
  if (remote_allowed_ || !has_message_) return;
  remote_allowed_ = true;
  remote_loader_ = new TRemoteImageLoader(this);
  connect(remote_loader_, &TRemoteImageLoader::ImageFetched, this, [this](const QString& url, const QByteArray& data) {
    MsgViewer->AddRemoteImage(S(url), data);
    // While the timer runs, new images wait for the coming relayout instead of starting another.
    if (!remote_refresh_->isActive()) remote_refresh_->start();
  });
  connect(remote_loader_, &TRemoteImageLoader::Finished, this, [this] {
    // The last relayout is done at once rather than after the remaining delay.
    remote_refresh_->stop();
    MsgViewer->RefreshRemoteImages();
  });
  remote_loader_->Fetch(MsgViewer->RemoteReferences());
}

void TfraMessageViewer::btnLoadRemoteContentClick() { LoadRemoteContent(); }

void TfraMessageViewer::btnAlwaysRemoteContentClick() {
  const std::string sender = GetEmailAddress(shown_.From);
  // Without a message or an address nothing is stored and nothing loaded.
  if (!has_message_ || sender.empty()) return;
  try {
    RemoteContentSenders().Add(sender);
  } catch (const std::exception& e) {
    // This message loads all the same; the next one asks again.
    ReportError(QuotedStr(e.what()) + " has occured while saving the remote content senders");
  }
  LoadRemoteContent();
}

void TfraMessageViewer::ColourHeaderLabels() {
  const QColor pane = pnlHeaders->palette().color(QPalette::Window);
  for (QLabel* caption : {lblSubjectCaption, lblFromCaption, lblToCaption})
    SetLabelColour(caption, ReadableOn(palette().color(QPalette::WindowText), pane));
  // The stock colours of the window and of the Options dialog are made
  // readable on the pane; the user's own are shown as they are.
  const auto field = [&](QLabel* label, const char* key, int shown, int options_stock) {
    // A missing key reads back as the window's own stock colour.
    const int stored = ReadColour(key, shown);
    const QColor colour = ColourFromSetting(stored);
    // Example: a stored FromField equal to either its window stock or its Options stock is
    // adjusted by ReadableOn against the pane, while any other value is used exactly as stored.
    SetLabelColour(label, stored == shown || stored == options_stock ? ReadableOn(colour, pane) : colour);
  };
  field(lblSubject, "SubjectField", 0x800000, 0x800080);  // navy
  field(lblFrom, "FromField", 0x800080, 0x800000);        // purple
  field(lblTo, "ToField", 0xFF0000, 0x000000);            // blue
}

void TfraMessageViewer::ColourBody(bool sender_html) {
  FontDesc font;
  if (OptionsIni) LoadFont(*OptionsIni, font, "MsgPreviewFont");
  // The body colours are worked out against the background chosen here, so text and links stay
  // readable on it.
  const int stored = ReadColour("PreviewPaneBackground", kPreviewPaneStock);
  // A sender's HTML was written for a light page: on a dark theme it keeps
  // the stock white one, or its dark texts would vanish.
  const QColor dark_theme_page = sender_html ? ColourFromSetting(kPreviewPaneStock) : palette().color(QPalette::Base);
  const QColor background = SettingBackground(stored, kPreviewPaneStock, dark_theme_page);
  const QColor text = SettingTextOn(font.colour, kDefaultFontColour, background);
  const QColor link = SettingColourOn(ReadColour("URL", kLinkStock), kLinkStock, background);
  QPalette p = MsgViewer->palette();
  p.setColor(QPalette::Base, background);
  p.setColor(QPalette::Text, text);
  p.setColor(QPalette::Link, link);
  p.setColor(QPalette::LinkVisited, link);
  MsgViewer->setPalette(p);
  // Single quotes become spaces, so a font name cannot close the quoted CSS string around it.
  QString family = QString(Q(font.name)).replace('\'', ' ');
  // Links and fixed-width text in the body follow the chosen link colour and font family.
  MsgViewer->document()->setDefaultStyleSheet(
      QString("a { color: %1; } pre, tt, code, kbd, samp { font-family: '%2'; }").arg(HtmlColour(link), family));
}

void TfraMessageViewer::ClearMessage() {
  // The labels are emptied and laid out again before the message is freed, so no stale sender
  // width remains.
  lblSubject->clear();
  lblFrom->clear();
  lblTo->clear();
  RepositionHeaderLabels();
  StopRemoteContent();
  FreeShownMessage();
  MsgViewer->ForgetRemoteContent();
  // Clearing the view's attachment list keeps the next message from reaching the old files.
  MsgViewer->SetAttachmentFiles({});
  MsgViewer->clear();
  pnlAttachments->Clear();
  pnlRemoteContent->hide();
}

void TfraMessageViewer::ApplySettings() {
  {
    QPalette p = pnlHeaders->palette();
    // The pane's current colour is the default, so with no stored value the colour chosen in the
    // constructor stays.
    const int stored = ReadColour("HeaderPaneBackground", SettingFromColour(p.color(QPalette::Window)));
    p.setColor(QPalette::Window, SettingBackground(stored, kHeaderPaneStock, palette().color(QPalette::Window)));
    pnlHeaders->setPalette(p);
  }
  ColourHeaderLabels();
  // The header pane is shown unless the View setting hides it; without an Options.ini it is shown.
  pnlHeaders->setVisible(!OptionsIni || OptionsIni->ReadBool("View", "MessageHeadersVisible", true));

  FontDesc font;
  if (OptionsIni) LoadFont(*OptionsIni, font, "MsgPreviewFont");
  const QFont qfont = ToQFont(font);
  MsgViewer->document()->setDefaultFont(qfont);
  MsgViewer->setFont(qfont);
  // With no message, the body is coloured as plain text.
  ColourBody(has_message_ && shown_.IsHTML);

  if (OptionsIni) attach_height_ = OptionsIni->ReadInteger("MsgViewerFrame", "AttachPaneHeight", attach_height_);
  // A pane already shown takes on the height just read.
  if (pnlAttachments->isVisible()) ShowAttachmentPane(true);
  RepositionHeaderLabels();

  // The style sheet applies while parsing: show the message again with it.
  if (has_message_) {
    cMailMessage again = shown_;
    // ShowMessage frees the shown message first; with the flag cleared it does not free the lists
    // handed back in again.
    has_message_ = false;  // the lists are handed straight back
    // Passed as not new, so the remote images already loaded and the bar stay as they were.
    ShowMessage(again, false);
  }
}

void TfraMessageViewer::SaveAttachPaneHeight() {
  // Only a visible pane has a height worth taking; otherwise the last remembered one is written.
  if (pnlAttachments->isVisible()) attach_height_ = pnlAttachments->height();
  if (OptionsIni) OptionsIni->WriteInteger("MsgViewerFrame", "AttachPaneHeight", attach_height_);
}

void TfraMessageViewer::PrintShownMessage() {
  if (has_message_) PrintMessage(shown_);
}

void TfraMessageViewer::SaveMessageAsText(const std::string& path, const cMailMessage& message) {
  StringList lines;
  if (message.Headers) lines = *message.Headers;
  // An empty line always separates headers from body, even when either is missing.
  lines.emplace_back();
  if (message.Body) lines.insert(lines.end(), message.Body->begin(), message.Body->end());
  SaveLinesToFile(path, lines);
}

void TfraMessageViewer::SaveMessageAs(const QString& default_ext) {
  if (!has_message_) return;
  QFileDialog dialog(this, "Save as", QString(), "Text files (*.txt);;All files (*.*)");
  dialog.setObjectName("dlgSaveMessage");
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setDefaultSuffix(default_ext);
  dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
  dialog.setSizeGripEnabled(true);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  std::string path = S(dialog.selectedFiles().first());
  // A path whose folder does not exist is dropped without saving anything.
  if (!DirectoryExists(ExtractFilePath(path))) return;
  try {
    SaveMessageAsText(path, shown_);
  } catch (...) {
    // Nothing beyond what the dialog said.
  }
}

void TfraMessageViewer::ShowProperties() {
  if (!has_message_) return;
  // The dialog runs modally over the frame and is destroyed when it returns.
  TfrmMessageProperties props(this);
  props.LoadProperties(shown_);
  props.exec();
}

void TfraMessageViewer::MsgViewerLinkClick(const std::string& clicked) {
  const std::string link = TrimBlanks(clicked);
  // The prefix test ignores case and works on links shorter than seven characters, since substr
  // then returns the whole string.
  if (LowerCaseAscii(link.substr(0, 7)) == "mailto:") {
    CommandLineInfo request;
    request.has_command_line = true;
    // The address and subject of the mailto link fill a request, as if they had come from the
    // command line.
    SplitMailtoUrl(link, request.address, request.subject);
    OpenComposeForRequest(request);
    return;
  }
  // Received mail: the link may lead anywhere.
  OpenMessageLink(this, link);
}

}  // namespace qm
