/*
 * Builds the modal options window from tabbed pages of controls. Most controls are tied to a
 * section and key of OptionsIni through two dynamic properties. LoadBound fills those controls,
 * and Settings() collects them together with the unbound values (quote and view colours, folders,
 * signature position, delete behaviour, print font choice) as section/key/text triples. On OK
 * these are written, except keys that were missing and still show what was shown for them; the
 * four fonts and a changed startup password are saved too. Then ApplyToRunningProgram pushes
 * fonts, colours and main-window options into open windows. A file-level pointer to the live
 * window lets ShowOptionsDialog raise it instead of opening a second one.
 */
#include "ui/options/options_dialog.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFileDialog>
#include <QFontDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include "shell/app_paths.h"
#include "shell/stored_passwords.h"
#include "ui/viewer/message_viewer_frame.h"
#include "ui/widgets/font_setting.h"
#include "ui/widgets/ok_cancel_dialog.h"
#include "ui/widgets/theme_colours.h"
#include "ui/widgets/main_window_link.h"
#include "ui/widgets/qt_text.h"
#include "ui/widgets/window_entry_points.h"

namespace qm {

namespace {

// Set by the constructor and cleared by the destructor only when it still points at that window.
// It backs Instance().
TfrmOptions* g_options = nullptr;

const char* const kSectionProp = "qmSection";
const char* const kDefaultProp = "qmDefault";
// The order gives each font's index in fonts[], fontSample[] and fontButton[]. The first three
// appear on the Fonts page; index 3 is the print font.
const char* const kFontSections[4] = {"MainWindowFont", "MsgPreviewFont", "MsgCompFont", "PrintingFont"};

// Packs red into the low byte, green into the next and blue into the third. For example, red 255
// gives 255, and blue 255 gives 0xFF0000.
int FromQColor(const QColor& c) { return c.red() | (c.green() << 8) | (c.blue() << 16); }

// The stored key is the object name without its three-character prefix. For example,
// "chkTrashPrompt" becomes "TrashPrompt" and "UD_VerifyMailInterval" becomes "VerifyMailInterval".
// Every bound control's name must therefore start with a three-character prefix.
std::string Key(const QObject* control) { return S(control->objectName()).substr(3); }

// Marks a control as bound. LoadBound and Settings() find it through the section property and use
// the default property when the key is absent.
template <class T>
T* Bind(T* control, const char* name, const char* section, const QVariant& def) {
  control->setObjectName(name);
  control->setProperty(kSectionProp, section);
  control->setProperty(kDefaultProp, def);
  return control;
}

QCheckBox* Check(QWidget* page, const char* name, const char* caption, const char* section, bool def) {
  return Bind(new QCheckBox(caption, page), name, section, def);
}

QLineEdit* Edit(QWidget* page, const char* name, const char* section, const char* def) {
  return Bind(new QLineEdit(page), name, section, QString(def));
}

QSpinBox* UpDown(QWidget* page, const char* name, const char* section, int def, int lo, int hi) {
  auto* s = Bind(new QSpinBox(page), name, section, def);
  s->setRange(lo, hi);
  s->setFixedWidth(70);
  return s;
}

QPushButton* Dots(QWidget* parent, const char* name) {
  auto* b = new QPushButton("...", parent);
  b->setObjectName(name);
  b->setFixedWidth(28);
  return b;
}

// The trailing stretch keeps the row's widgets packed to the left instead of spread across the
// page.
QHBoxLayout* Row(std::initializer_list<QWidget*> widgets, bool stretch = true) {
  auto* row = new QHBoxLayout;
  for (QWidget* w : widgets) row->addWidget(w);
  if (stretch) row->addStretch(1);
  return row;
}

QLabel* Title(const char* text, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  QFont f = l->font();
  f.setBold(true);
  l->setFont(f);
  return l;
}

// The page's object name is "ts" plus the caption without spaces, for example "tsGeneral". The
// layout is handed back through the reference so the caller keeps adding to the new page.
QWidget* NewPage(QTabWidget* tabs, const char* caption, QVBoxLayout*& layout) {
  auto* page = new QWidget(tabs);
  page->setObjectName(QString("ts") + QString(caption).remove(' '));
  layout = new QVBoxLayout(page);
  tabs->addTab(page, caption);
  return page;
}

// Strips any number of trailing '/' or '\' characters but never the last one, so "/" stays "/" and
// "mail//" becomes "mail".
std::string WithoutTrailingSlash(std::string s) {
  while (s.size() > 1 && (s.back() == '/' || s.back() == '\\')) s.pop_back();
  return s;
}

}  // namespace

// A font named "Serif" at size 12 reads "Serif 12pt".
std::string FontSampleText(const FontDesc& font) { return font.name + " " + std::to_string(font.size) + "pt"; }

// --- Colour panel -----------------------------------------------------------------

TColourPanel::TColourPanel(const char* name, int designed_colour, QWidget* parent)
    : QFrame(parent), designed_(designed_colour) {
  // The panel shows its colour by filling its background with the palette's Window colour, which
  // is why autoFillBackground is on.
  setObjectName(name);
  setFrameShape(QFrame::Box);
  setFixedSize(44, 20);
  setCursor(Qt::PointingHandCursor);
  setAutoFillBackground(true);
  SetColour(designed_colour);
}

// The colour is kept as the packed setting integer, and only converted for display.
void TColourPanel::SetColour(int colour) {
  colour_ = colour;
  QPalette p = palette();
  p.setColor(QPalette::Window, ColourFromSetting(colour));
  setPalette(p);
}

// Only the left button opens the colour choice; other buttons are ignored.
void TColourPanel::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) emit Clicked();
}

// --- Dialog -----------------------------------------------------------------------

TfrmOptions* TfrmOptions::Instance() { return g_options; }

TfrmOptions::TfrmOptions(QWidget* parent) : QDialog(parent) {
  // Recorded before anything else so Instance() finds this window as soon as it exists.
  g_options = this;
  setObjectName("TfrmOptions");
  setWindowTitle("Options");
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowSystemMenuHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  auto* head = new QHBoxLayout;
  auto* picture = new QLabel(this);
  picture->setPixmap(style()->standardIcon(QStyle::SP_FileDialogDetailedView).pixmap(32, 32));
  auto* title = new QLabel("Quillmar Options", this);
  QFont big = title->font();
  big.setBold(true);
  big.setPointSize(big.pointSize() + 4);
  title->setFont(big);
  head->addWidget(picture);
  head->addWidget(title, 1);
  layout->addLayout(head);
  PageControl = new QTabWidget(this);
  PageControl->setObjectName("PageControl");
  layout->addWidget(PageControl, 1);
  const OkCancelButtons ok_cancel = MakeOkCancelButtons(this);
  btnOK = ok_cancel.ok;
  btnCancel = ok_cancel.cancel;
  layout->addLayout(OkCancelRow(ok_cancel));
  connect(btnOK, &QPushButton::clicked, this, &TfrmOptions::btnOKClick);

  // The pages must exist before any loading below, because loading finds the controls by their
  // section property and the member pointers set here.
  BuildPages();

  // Opening.
  int page = OptionsIni ? OptionsIni->ReadInteger("MainWnd", "OptionsPageIndex", 0) : 0;
  // A stored index outside the current tab count is ignored, so the first page stays selected.
  if (page >= 0 && page < PageControl->count()) PageControl->setCurrentIndex(page);
  LoadBound();
  if (OptionsIni) {
    cboSignaturePosition->setCurrentIndex(OptionsIni->ReadBool("Message", "PlaceReplyAtBottom", true) ? 1 : 0);
    pnlSingleQuote->SetColour(OptionsIni->ReadInteger("Colours", "SingleQuote", 0x3A67C5));
    pnlDoubleQuote->SetColour(OptionsIni->ReadInteger("Colours", "DoubleQuote", 0xA00000));
    // Only the three screen fonts are loaded here; the print font at index 3 is loaded with the
    // printing choices below.
    for (int i = 0; i < 3; ++i) LoadFont(*OptionsIni, fonts[i], kFontSections[i]);
    const std::pair<TColourPanel*, const char*> panels[] = {
        {PreviewPaneBackground, "PreviewPaneBackground"}, {LinkColour, "URL"},
        {HeaderPaneBackground, "HeaderPaneBackground"},   {SubjectHeaderColour, "SubjectField"},
        {FromHeaderColour, "FromField"},                  {MailToHeaderColour, "ToField"}};
    // A panel whose key is absent keeps the colour it was built with, which is passed as the
    // default.
    for (auto [panel, key] : panels) panel->SetColour(OptionsIni->ReadInteger("Colours", key, panel->designed_colour()));
    edtMail->setText(Q(OptionsIni->ReadString("Locations", "Mail", MailDir)));
    edtContacts->setText(Q(OptionsIni->ReadString("Locations", "Contacts", ContactsDir)));
    edtTempFolder->setText(Q(OptionsIni->ReadString("Locations", "Temp", TempDir)));
    edtAttachmentsFolder->setText(Q(OptionsIni->ReadString("Locations", "Attachments", AttachmentsDir)));
    // The shown password is kept so that OK writes it back only when the user changed it.
    shown_startup_pwd_ = ReadStartupPassword();
    edtStartupPwd->setText(Q(shown_startup_pwd_));
    int behaviour = OptionsIni->ReadInteger("Options", "DeleteAttachmentsBehavior", 0);
    // A stored value with no matching radio button leaves the first button, checked by BuildPages,
    // selected.
    if (QAbstractButton* b = deleteBehaviorGroup->button(behaviour)) b->setChecked(true);
    bool custom = OptionsIni->ReadBool("Printing", "UseCustomFont", false);
    (custom ? optUserCustomFont : optUsePreviewFont)->setChecked(true);
    LoadFont(*OptionsIni, fonts[3], kFontSections[3]);
    // Runs after all loading, so for each absent key it records the text the control now shows,
    // which is the default. When OK finds the same text for that key, it does not write the key.
    for (const Setting& v : Settings())
      if (!OptionsIni->ValueExists(v.section, v.key)) shown_for_missing_.insert({v.section, v.key, v.text});
  }
  // The samples can only be drawn once fonts[] has been loaded.
  for (int i = 0; i < 4; ++i) ShowSample(i);
  // Sets the browser path controls' enabled state to match the loaded check box. The click signal
  // fires only on user clicks, so the state would otherwise stay stale.
  chkUseCustomClick();
  adjustSize();
  // The window gets a fixed size: its natural size, but at least 520 by 440.
  setFixedSize(sizeHint().expandedTo(QSize(520, 440)));
}

TfrmOptions::~TfrmOptions() {
  if (g_options == this) g_options = nullptr;
}

void TfrmOptions::BuildPages() {
  QVBoxLayout* l = nullptr;

  // General.
  QWidget* p = NewPage(PageControl, "General", l);
  // Each tuple gives the object name, the caption and the default. All of these boxes are stored
  // in the "Options" section.
  for (auto [name, caption, def] : std::initializer_list<std::tuple<const char*, const char*, bool>>{
           {"chkTrashPrompt", "Prompt me on emptying the trash", true},
           {"chkSendUnsentAfterFetch", "Send unsent messages after fetching mail", false},
           {"chkFetchOnStartup", "Check for new mail when Quillmar starts", false},
           {"chkShowFullName", "&Show full name in the Author column", false},
           {"chkMinToTray", "&Minimize to the tray instead the taskbar", false},
           {"chkStartInTray", "Start minimized in the system tray", false},
           {"chkShowTrayIcon", "&Show tray icon", true},
           {"chkNotifyNewMail", "Show a desktop &notice when new mail arrives", true},
           {"chkOpenDefaultInbox", "&Open the Inbox of the default account on startup", true}})
    l->addWidget(Check(p, name, caption, "Options", def));
  l->addLayout(Row({Check(p, "chkVerifyMail", "Check for new mail every", "Options", false),
                    UpDown(p, "UD_VerifyMailInterval", "Options", 5, 1, 60), new QLabel("minutes.", p)}));
  l->addLayout(Row({Check(p, "chkMarkMsgRead", "Mark a message as read after", "Options", true),
                    UpDown(p, "UD_MarkMsgReadTimeout", "Options", 5, 0, 60), new QLabel("seconds", p)}));
  l->addStretch(1);

  // Message.
  p = NewPage(PageControl, "Message", l);
  for (auto [name, caption, def] : std::initializer_list<std::tuple<const char*, const char*, bool>>{
           {"chkSpellCheckBeforeSend", "Check spelling before sending  message", false},
           {"chkInsertDefSig", "Auto-insert default signature to messages", true},
           {"chkInsertDateTime", "Insert Time&&Date to all new e-mails", false},
           {"chkIncrementSubject", "Increment reply count in subject", true},
           {"chkInsertJewishDate", "&Add Jewish date to Gregorian calendar string", false}})
    l->addWidget(Check(p, name, caption, "Message", def));
  // The wrap column is stored as text, so its default is the string "72" rather than a number.
  auto* wrap = Edit(p, "edtWrapColumnSize", "Message", "72");
  wrap->setFixedWidth(50);
  l->addLayout(Row({Check(p, "chkAutoWrapMessage", "Wrap read and sent emails to", "Message", false), wrap,
                    new QLabel("characters per line", p)}));
  cboSignaturePosition = new QComboBox(p);
  cboSignaturePosition->setObjectName("cboSignaturePosition");
  cboSignaturePosition->addItems({"Above", "Below"});
  l->addLayout(Row({new QLabel("Begin composing", p), cboSignaturePosition, new QLabel(" the quoted message", p)}));
  edtMsgQuoteChar = Edit(p, "edtMsgQuoteChar", "Message", ">");
  edtMsgQuoteChar->setFixedWidth(60);
  l->addLayout(Row({new QLabel("String for quoting a message", p), edtMsgQuoteChar}));
  // The quote colour panels are not bound: the constructor loads them and Settings() saves them
  // under "Colours".
  pnlSingleQuote = new TColourPanel("pnlSingleQuote", 0x3A67C5, p);
  pnlDoubleQuote = new TColourPanel("pnlDoubleQuote", 0xA00000, p);
  l->addLayout(Row({pnlSingleQuote, new QLabel("Single quote colour", p)}));
  l->addLayout(Row({pnlDoubleQuote, new QLabel("Double quote colour", p)}));
  l->addStretch(1);

  // Replying.
  p = NewPage(PageControl, "Replying", l);
  l->addLayout(Row({new QLabel("Quote when", p), Check(p, "chkQuoteReplies", "Replying", "Message", true),
                    Check(p, "chkQuoteForwards", "Forwarding", "Message", true)}));
  l->addWidget(new QLabel("Message replying introduction:", p));
  l->addWidget(Edit(p, "edtReplyFormat", "Replying", "$FROM wrote on $DATE:"));
  auto* prefixes = new QGroupBox(" Subject prefixes ", p);
  auto* pf = new QFormLayout(prefixes);
  pf->addRow("Replies:", Edit(prefixes, "edtReplyPrefix", "Replying", "Re:"));
  pf->addRow("Forwards:", Edit(prefixes, "edtForwardPrefix", "Replying", "FW:"));
  l->addWidget(prefixes);
  l->addWidget(Check(p, "chkColourQuotedText", "Colour quoted text in the composition window", "Replying", true));
  auto* keywords = new QGroupBox(" Avaliable keywords ", p);
  auto* kl = new QVBoxLayout(keywords);
  kl->addWidget(new QLabel("$FROM: The message author\n$DATE: Date&time\n$TO: Recipient\n$NL: New line", keywords));
  kl->addWidget(new QLabel("Keywords are case sensitive", keywords));
  l->addWidget(keywords);
  l->addStretch(1);

  // Fonts.
  p = NewPage(PageControl, "Fonts", l);
  const char* font_captions[3] = {"Main window font:", "In the message preview pane:",
                                  "In the message composition window:"};
  // Index 3 is created here with the Fonts page as parent but is not laid out. The Printing page
  // later reparents it into its font group, so that page must be built after this loop.
  for (int i = 0; i < 4; ++i) {
    fontSample[i] = new QLabel(p);
    fontSample[i]->setObjectName(QString("lbl") + kFontSections[i]);
    fontSample[i]->setFrameShape(QFrame::StyledPanel);
    fontSample[i]->setMinimumWidth(240);
    fontButton[i] = Dots(p, (std::string("btn") + kFontSections[i]).c_str());
    connect(fontButton[i], &QPushButton::clicked, this, [this, i] {
      bool ok = false;
      QFont chosen = QFontDialog::getFont(&ok, ToQFont(fonts[i]), this);
      if (!ok) return;
      FontDesc d = fonts[i];
      d.name = S(chosen.family());
      // A font sized in pixels reports a point size of -1; in that case the previous point size is
      // kept.
      d.size = chosen.pointSize() > 0 ? chosen.pointSize() : d.size;
      d.bold = chosen.bold();
      d.italic = chosen.italic();
      d.underline = chosen.underline();
      FontChosen(i, d);
    });
    if (i < 3) {
      l->addWidget(new QLabel(font_captions[i], p));
      l->addLayout(Row({fontSample[i], fontButton[i]}));
    }
  }
  l->addStretch(1);

  // Sounds.
  p = NewPage(PageControl, "Sounds", l);
  for (auto [name, caption] : std::initializer_list<std::pair<const char*, const char*>>{
           {"edtNewMailSound", "New mail sound:"},
           {"edtMailErrorSound", "Error sound:"},
           {"edtMailSentSound", "Mail sent sound:"}}) {
    QLineEdit* edit = Edit(p, name, "Sounds", "");
    // "name + 3" skips the "edt" prefix, so "edtNewMailSound" gives buttons named
    // "btnBrowseNewMailSound" and "btnTestNewMailSound".
    QPushButton* browse = Dots(p, (std::string("btnBrowse") + (name + 3)).c_str());
    auto* test = new QPushButton("Test", p);
    test->setObjectName(QString("btnTest") + (name + 3));
    connect(browse, &QPushButton::clicked, this, [this, edit] {
      QFileDialog dialog(this, QString(), edit->text(), "Sound files (*.wav);;All files (*.*)");
      dialog.setFileMode(QFileDialog::ExistingFile);
      dialog.setDefaultSuffix("wav");
      if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        edit->setText(dialog.selectedFiles().first());
    });
    // The test plays the path as it is in the field now, with the application-directory expansion
    // applied, even before OK.
    connect(test, &QPushButton::clicked, this, [edit] { PlayNamedSound(ExpandAppDir(S(edit->text())), true); });
    l->addWidget(new QLabel(caption, p));
    auto* row = new QHBoxLayout;
    row->addWidget(edit, 1);
    row->addWidget(browse);
    row->addWidget(test);
    l->addLayout(row);
  }
  l->addStretch(1);

  // Colours.
  p = NewPage(PageControl, "Colours", l);
  l->addWidget(Title("Colour selection page", p));
  PreviewPaneBackground = new TColourPanel("PreviewPaneBackground", 0xFFFFFF, p);
  LinkColour = new TColourPanel("LinkColour", 0xFF0000, p);
  HeaderPaneBackground = new TColourPanel("HeaderPaneBackground", 0xEFEFEF, p);
  SubjectHeaderColour = new TColourPanel("SubjectHeaderColour", 0x800080, p);
  FromHeaderColour = new TColourPanel("FromHeaderColour", 0x800000, p);
  MailToHeaderColour = new TColourPanel("MailToHeaderColour", 0x000000, p);
  l->addLayout(Row({PreviewPaneBackground, new QLabel("Message preview pane background", p)}));
  l->addLayout(Row({LinkColour, new QLabel("Message hyperlinks", p)}));
  l->addWidget(new QLabel("Header pane:", p));
  l->addLayout(Row({HeaderPaneBackground, new QLabel("Background", p)}));
  l->addLayout(Row({SubjectHeaderColour, new QLabel("Subject", p)}));
  l->addLayout(Row({FromHeaderColour, new QLabel("From", p)}));
  l->addLayout(Row({MailToHeaderColour, new QLabel("MailTo", p)}));
  l->addStretch(1);
  // Every colour panel on any page opens the colour dialog, starting at its current colour. A
  // cancelled dialog returns an invalid colour, which ColourChosen ignores.
  for (TColourPanel* panel : {pnlSingleQuote, pnlDoubleQuote, PreviewPaneBackground, LinkColour,
                              HeaderPaneBackground, SubjectHeaderColour, FromHeaderColour, MailToHeaderColour})
    connect(panel, &TColourPanel::Clicked, this, [this, panel] {
      ColourChosen(panel, QColorDialog::getColor(ColourFromSetting(panel->Colour()), this));
    });

  // Folders.
  auto folder_row = [this](QWidget* page, QVBoxLayout* layout, const char* caption, const char* name) {
    auto* edit = new QLineEdit(page);
    edit->setObjectName(name);
    QPushButton* browse = Dots(page, (std::string("btnBrowse") + (name + 3)).c_str());
    connect(browse, &QPushButton::clicked, this, [this, edit] {
      // An empty result means the dialog was cancelled, so the field keeps its text.
      QString dir = QFileDialog::getExistingDirectory(this, "Please select the folder:", edit->text());
      if (!dir.isEmpty()) edit->setText(dir);
    });
    auto* label = new QLabel(caption, page);
    label->setWordWrap(true);
    layout->addWidget(label);
    auto* row = new QHBoxLayout;
    row->addWidget(edit, 1);
    row->addWidget(browse);
    layout->addLayout(row);
    return edit;
  };
  p = NewPage(PageControl, "Folders", l);
  edtMail = folder_row(p, l, "Store all my e-mails, contacts and signatures in the following folder:", "edtMail");
  edtContacts = folder_row(p, l, "Look  for addressbook group files in this folder:", "edtContacts");
  edtTempFolder = folder_row(p, l, "Use this folder for temporary storage:", "edtTempFolder");
  auto* note = new QLabel("Changes require a restart. Use $APPDIR for relative paths.", p);
  note->setWordWrap(true);
  l->addWidget(note);
  l->addStretch(1);

  // More.
  p = NewPage(PageControl, "More", l);
  auto* attachments = new QGroupBox(" Attachments ", p);
  auto* al = new QVBoxLayout(attachments);
  edtAttachmentsFolder = folder_row(attachments, al, "Storage folder:", "edtAttachmentsFolder");
  l->addWidget(attachments);
  l->addWidget(Check(p, "chkPromptStartupPwd", "&Prompt me for password on startup", "Options", false));
  edtStartupPwd = new QLineEdit(p);
  edtStartupPwd->setObjectName("edtStartupPwd");
  edtStartupPwd->setEchoMode(QLineEdit::Password);
  l->addWidget(edtStartupPwd);
  grpDeleteAttachmentsBehavior = new QGroupBox(" When deleting emails with attachments, ", p);
  grpDeleteAttachmentsBehavior->setObjectName("grpDeleteAttachmentsBehavior");
  // The button ids 0, 1 and 2 follow the loop order. They are the values stored as
  // DeleteAttachmentsBehavior.
  deleteBehaviorGroup = new QButtonGroup(this);
  auto* gl = new QVBoxLayout(grpDeleteAttachmentsBehavior);
  int id = 0;
  for (const char* caption :
       {"Prompt me to delete the attachments", "Delete attachments by default", "Keep the attachments"}) {
    auto* radio = new QRadioButton(caption, grpDeleteAttachmentsBehavior);
    deleteBehaviorGroup->addButton(radio, id++);
    gl->addWidget(radio);
  }
  // The first choice is checked by default. The constructor replaces it when a stored value
  // matches another id.
  deleteBehaviorGroup->button(0)->setChecked(true);
  l->addWidget(grpDeleteAttachmentsBehavior);
  l->addWidget(Check(p, "chkDontDeleteOutsideAttachsFolder", "&Don't delete files outside of the attachments folder",
                     "Options", true));
  l->addStretch(1);

  // Logging.
  p = NewPage(PageControl, "Logging", l);
  l->addWidget(Title("Logging to file feature", p));
  auto* logging_note = new QLabel("Use this feature to debug connection problems to your POP3 or SMTP servers.", p);
  logging_note->setWordWrap(true);
  l->addWidget(logging_note);
  l->addWidget(new QLabel(QString(QChar(0x2022)) + " The logfile's size limit is 100kb", p));
  l->addWidget(Check(p, "chkPOP3", "POP3 communications (incoming mail)", "Logging", false));
  l->addWidget(Check(p, "chkSMTP", "SMTP communications (outgoing mail)", "Logging", false));
  l->addWidget(Check(p, "chkErrors", "Error messages", "Logging", true));
  l->addStretch(1);

  // Advanced.
  p = NewPage(PageControl, "Advanced", l);
  for (auto [name, caption, def] : std::initializer_list<std::tuple<const char*, const char*, bool>>{
           {"chkScanForLinks", "Scan for links in messages", true},
           {"chkVerifyDefClient", "Check that Quillmar is the default mail client", true},
           {"chkHangUpAfterOp", "Hang up after fetching or sending mail", false},
           {"chkWaitBeforeHangup", "Wait 5 seconds before hanging up", true}})
    l->addWidget(Check(p, name, caption, "Options", def));
  // These boxes are stored in "Browser", not "Options", so the key becomes "UseCustom" in that
  // section.
  chkUseCustom = Check(p, "chkUseCustom", "Use a user defined browser in QM", "Browser", false);
  l->addWidget(chkUseCustom);
  edtPath = Edit(p, "edtPath", "Browser", "");
  btnBrowsePath = Dots(p, "btnBrowsePath");
  auto* path_row = new QHBoxLayout;
  path_row->addWidget(edtPath, 1);
  path_row->addWidget(btnBrowsePath);
  l->addLayout(path_row);
  connect(chkUseCustom, &QCheckBox::clicked, this, &TfrmOptions::chkUseCustomClick);
  connect(btnBrowsePath, &QPushButton::clicked, this, [this] {
    QFileDialog dialog(this, QString(), edtPath->text(), "Executable files (*.exe);;All files (*.*)");
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDefaultSuffix("exe");
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
      edtPath->setText(dialog.selectedFiles().first());
  });
  for (auto [name, caption, def] : std::initializer_list<std::tuple<const char*, const char*, bool>>{
           {"chkSuppressErrors", "Suppress error messages during mail operations", false},
           {"chkAddAppID", "&Add App ID to outgoing message headers", true},
           {"chkEmptyTrashOnQuit", "Empty the trash on exit", false}})
    l->addWidget(Check(p, name, caption, "Options", def));
  l->addLayout(Row({Check(p, "chkFetchSizeLimitExists", "Prompt when fetching email larger than", "Options", false),
                    UpDown(p, "UD_PromptSizeThreshold", "Options", 100, 1, 15000), new QLabel("KBs", p)}));
  l->addStretch(1);

  // Printing.
  p = NewPage(PageControl, "Printing", l);
  l->addWidget(Title("Printing controls", p));
  l->addWidget(new QLabel("Use this page to control the way printing is done", p));
  l->addWidget(new QLabel("Page margins (in centimeters):", p));
  auto* margins = new QGridLayout;
  int cell = 0;
  // The margins are stored as text in "Printing". Each one defaults to "1".
  for (auto [name, caption] : std::initializer_list<std::pair<const char*, const char*>>{
           {"edtTopMargin", "Top:"}, {"edtBottomMargin", "Bottom:"}, {"edtRightMargin", "Right:"},
           {"edtLeftMargin", "Left:"}}) {
    auto* edit = Edit(p, name, "Printing", "1");
    edit->setFixedWidth(50);
    // Two margins per grid row, each taking three columns (label, edit, "cm"). Cell 2 ("Right:")
    // lands in row 1, column 0, and cell 3 ("Left:") in row 1, column 3.
    margins->addWidget(new QLabel(caption, p), cell / 2, (cell % 2) * 3);
    margins->addWidget(edit, cell / 2, (cell % 2) * 3 + 1);
    margins->addWidget(new QLabel("cm", p), cell / 2, (cell % 2) * 3 + 2);
    ++cell;
  }
  // The stretch after the last used column keeps the grid packed to the left.
  margins->setColumnStretch(6, 1);
  l->addLayout(margins);
  auto* font_group = new QGroupBox(" Font ", p);
  auto* fg = new QVBoxLayout(font_group);
  optUsePreviewFont = new QRadioButton("Use the font I use in the Preview pane", font_group);
  optUsePreviewFont->setObjectName("optUsePreviewFont");
  optUserCustomFont = new QRadioButton("Use a custom font", font_group);
  optUserCustomFont->setObjectName("optUserCustomFont");
  fg->addWidget(optUsePreviewFont);
  fg->addWidget(optUserCustomFont);
  // Moves the print font's sample and button from the Fonts page into this group.
  fontSample[3]->setParent(font_group);
  fontButton[3]->setParent(font_group);
  fg->addLayout(Row({fontSample[3], fontButton[3]}));
  l->addWidget(font_group);
  l->addStretch(1);
}

void TfrmOptions::LoadBound() {
  if (!OptionsIni) return;
  // Every descendant widget is scanned, so a bound control is loaded no matter which page or group
  // box it sits in.
  for (QWidget* w : findChildren<QWidget*>()) {
    QVariant section = w->property(kSectionProp);
    // Widgets without the section property are not bound and are skipped.
    if (!section.isValid()) continue;
    const std::string sec = S(section.toString());
    const QVariant def = w->property(kDefaultProp);
    if (auto* c = qobject_cast<QCheckBox*>(w))
      c->setChecked(OptionsIni->ReadBool(sec, Key(w), def.toBool()));
    else if (auto* e = qobject_cast<QLineEdit*>(w))
      e->setText(Q(OptionsIni->ReadString(sec, Key(w), S(def.toString()))));
    else if (auto* s = qobject_cast<QSpinBox*>(w))
      s->setValue(OptionsIni->ReadInteger(sec, Key(w), def.toInt()));
  }
}

std::vector<TfrmOptions::Setting> TfrmOptions::Settings() const {
  std::vector<Setting> out;
  // The order follows findChildren, so the bound entries come first and then the hand-written ones
  // below.
  for (QWidget* w : findChildren<QWidget*>()) {
    QVariant section = w->property(kSectionProp);
    if (!section.isValid()) continue;
    const std::string sec = S(section.toString());
    if (auto* c = qobject_cast<QCheckBox*>(w))
      out.push_back({sec, Key(w), c->isChecked() ? "1" : "0"});
    else if (auto* e = qobject_cast<QLineEdit*>(w))
      out.push_back({sec, Key(w), S(e->text())});
    else if (auto* s = qobject_cast<QSpinBox*>(w))
      out.push_back({sec, Key(w), std::to_string(s->value())});
  }
  // Index 1 is "Below", stored as PlaceReplyAtBottom "1".
  out.push_back({"Message", "PlaceReplyAtBottom", cboSignaturePosition->currentIndex() == 1 ? "1" : "0"});
  const std::pair<TColourPanel*, const char*> panels[] = {
      {pnlSingleQuote, "SingleQuote"},  {pnlDoubleQuote, "DoubleQuote"},
      {PreviewPaneBackground, "PreviewPaneBackground"}, {LinkColour, "URL"},
      {HeaderPaneBackground, "HeaderPaneBackground"},   {SubjectHeaderColour, "SubjectField"},
      {FromHeaderColour, "FromField"},                  {MailToHeaderColour, "ToField"}};
  for (auto [panel, key] : panels) out.push_back({"Colours", key, std::to_string(panel->Colour())});
  out.push_back({"Locations", "Mail", WithoutTrailingSlash(S(edtMail->text()))});
  out.push_back({"Locations", "Contacts", WithoutTrailingSlash(S(edtContacts->text()))});
  out.push_back({"Locations", "Temp", WithoutTrailingSlash(S(edtTempFolder->text()))});
  out.push_back({"Locations", "Attachments", WithoutTrailingSlash(S(edtAttachmentsFolder->text()))});
  // When no radio button is checked, checkedId() returns -1, which is stored as 0.
  out.push_back({"Options", "DeleteAttachmentsBehavior", std::to_string(std::max(0, deleteBehaviorGroup->checkedId()))});
  out.push_back({"Printing", "UseCustomFont", optUserCustomFont->isChecked() ? "1" : "0"});
  return out;
}

void TfrmOptions::ShowSample(int which) {
  QLabel* sample = fontSample[which];
  sample->setText(Q(FontSampleText(fonts[which])));
  sample->setFont(ToQFont(fonts[which]));
  QPalette p = sample->palette();
  // The sample's text colour comes from the font's stored colour. The label's background is passed
  // in as well, presumably so the text stays readable on it.
  p.setColor(QPalette::WindowText, SettingTextOn(fonts[which].colour, kDefaultFontColour, p.color(QPalette::Window)));
  sample->setPalette(p);
}

void TfrmOptions::FontChosen(int which, const FontDesc& font) {
  fonts[which] = font;
  ShowSample(which);
  // The flag makes OK refresh the main window fonts and every message viewer.
  fonts_changed = true;
}

void TfrmOptions::ColourChosen(TColourPanel* panel, const QColor& chosen) {
  // A cancelled dialog leaves the panel unchanged, but the flag is set either way, so OK refreshes
  // the viewers.
  if (chosen.isValid()) panel->SetColour(FromQColor(chosen));
  colours_changed = true;
}

void TfrmOptions::chkUseCustomClick() {
  edtPath->setEnabled(chkUseCustom->isChecked());
  btnBrowsePath->setEnabled(chkUseCustom->isChecked());
}

void TfrmOptions::btnOKClick() {
  if (OptionsIni) {
    // All writes below happen inside one update scope of the ini file.
    IniFile::UpdateScope batch(*OptionsIni);
    for (const Setting& v : Settings())
      if (!shown_for_missing_.count({v.section, v.key, v.text})) OptionsIni->WriteString(v.section, v.key, v.text);
    // All four fonts are always saved, whether they changed or not.
    for (int i = 0; i < 4; ++i) SaveFont(*OptionsIni, fonts[i], kFontSections[i]);
    const std::string startup_pwd = S(edtStartupPwd->text());
    if (startup_pwd != shown_startup_pwd_) WriteStartupPassword(startup_pwd);
  }
  // Runs even without an options file, so the open windows still follow the controls.
  ApplyToRunningProgram();
  accept();
}

void TfrmOptions::ApplyToRunningProgram() {
  if (fonts_changed) ApplyMainWindowFonts();
  if (fonts_changed || colours_changed) {
    // Every message viewer in every top-level window re-reads its settings, not only the viewers
    // of the main window.
    for (QWidget* top : QApplication::topLevelWidgets())
      for (TfraMessageViewer* viewer : top->findChildren<TfraMessageViewer*>()) viewer->ApplySettings();
  }
  MainWindowOptions options;
  // These lookups depend on the object names given in BuildPages. Renaming a control there breaks
  // this lookup.
  options.check_mail = findChild<QCheckBox*>("chkVerifyMail")->isChecked();
  options.check_mail_minutes = findChild<QSpinBox*>("UD_VerifyMailInterval")->value();
  options.mark_read = findChild<QCheckBox*>("chkMarkMsgRead")->isChecked();
  options.mark_read_seconds = findChild<QSpinBox*>("UD_MarkMsgReadTimeout")->value();
  options.tray_icon = findChild<QCheckBox*>("chkShowTrayIcon")->isChecked();
  options.full_name = findChild<QCheckBox*>("chkShowFullName")->isChecked();
  ApplyMainWindowOptions(options);
}

void TfrmOptions::done(int result) {
  // done() runs on OK, Cancel and close alike, so the last page shown is remembered however the
  // window closes.
  if (OptionsIni) OptionsIni->WriteInteger("MainWnd", "OptionsPageIndex", PageControl->currentIndex());
  QDialog::done(result);
}

void ShowOptionsDialog(QWidget* parent) {
  // Only one options window is open at a time; a second request brings the open one to the front.
  if (TfrmOptions* open = TfrmOptions::Instance()) {
    open->raise();
    open->activateWindow();
    return;
  }
  TfrmOptions dialog(parent);
  dialog.exec();
}

}  // namespace qm
