/*
 * Builds and runs the window that asks for a new account's identity, login and two servers, then
 * saves it. Fields() turns the inputs into account settings and fills the rest: implicit TLS on
 * both servers, and sending logs in with the incoming user name and password. "Test" copies those
 * settings to a separate thread that probes both servers, and the report appears in the window
 * when the thread ends. OK checks the required fields and saves; a failed save leaves the window
 * open. ShowNewAccount opens the existing properties window instead when the account already has a
 * settings file.
 */
#include "ui/options/new_account_dialog.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QThread>
#include <memory>
#include <tuple>

#include "platform/file_system.h"
#include "shell/report_error.h"
#include "transport/server_probe.h"
#include "transport/tls_settings.h"
#include "ui/widgets/ok_cancel_dialog.h"
#include "ui/widgets/qt_text.h"
#include "ui/widgets/dialog_frame.h"
#include "ui/widgets/window_entry_points.h"

namespace qm {

TfrmNewAccount::TfrmNewAccount(const std::string& account, QWidget* parent) : QDialog(parent), account_(account) {
  auto* form = new QFormLayout;
  // Each plain field gets a minimum width of 36 'x' characters in the current font, so the width
  // follows the font instead of being fixed in pixels.
  auto field = [&](const char* name, const QString& caption) {
    auto* e = new QLineEdit;
    e->setObjectName(name);
    e->setMinimumWidth(e->fontMetrics().horizontalAdvance('x') * 36);
    form->addRow(caption, e);
    return e;
  };
  auto* intro = new QLabel("Fill in your address and the servers of your mail provider. The connections are "
                           "encrypted with TLS (POP3 port 995, SMTP port 465) and sending logs in with the "
                           "same user name and password; the account properties can change that later.");
  intro->setWordWrap(true);
  edtName = field("edtName", "Your &name:");
  edtEmail = field("edtEmail", "&E-mail address:");
  edtUserName = field("edtUserName", "&User name:");
  edtPassword = field("edtPassword", "&Password:");
  edtPassword->setEchoMode(QLineEdit::Password);
  // A server with its port beside it; the port starts at the TLS default.
  auto server = [&](const char* name, const char* port_name, const QString& caption, int port) {
    auto* e = new QLineEdit;
    e->setObjectName(name);
    // The server field is narrower than the plain fields (28 'x') because it shares its row with
    // the port field, which is capped at the width of 8 digits.
    e->setMinimumWidth(e->fontMetrics().horizontalAdvance('x') * 28);
    // The port is plain editable text. Fields() passes it on trimmed and does not check it here.
    auto* p = new QLineEdit(QString::number(port));
    p->setObjectName(port_name);
    p->setAccessibleName(caption + " port");
    p->setMaximumWidth(p->fontMetrics().horizontalAdvance('0') * 8);
    auto* row = new QHBoxLayout;
    row->addWidget(e, 1);
    row->addWidget(new QLabel("Port:"));
    row->addWidget(p);
    // A label of its own, so its mnemonic leads to the server field.
    auto* label = new QLabel(caption);
    label->setBuddy(e);
    form->addRow(label, row);
    return std::pair{e, p};
  };
  // std::tie unpacks the returned pair into the server member and its port member.
  std::tie(edtPOP3Server, edtPOP3Port) = server("edtPOP3Server", "edtPOP3Port", "&Incoming (POP3) server:",
                                                kDefaultPop3ImplicitTlsPort);
  std::tie(edtSMTPServer, edtSMTPPort) = server("edtSMTPServer", "edtSMTPPort", "Outgoing (&SMTP) server:",
                                                kDefaultSmtpImplicitTlsPort);
  btnTest = new QPushButton("&Test");
  btnTest->setObjectName("btnTest");
  // Without this, giving Test the focus could make it the button that Return presses. Return is
  // meant to stay with OK.
  btnTest->setAutoDefault(false);
  lblTestResult = new QLabel;
  lblTestResult->setObjectName("lblTestResult");
  lblTestResult->setWordWrap(true);
  lblTestResult->setTextInteractionFlags(Qt::TextSelectableByMouse);
  auto* test_row = new QHBoxLayout;
  test_row->addWidget(btnTest, 0, Qt::AlignTop);
  test_row->addWidget(lblTestResult, 1);

  OkCancelButtons buttons = SetUpOkCancelDialog(this, "frmNewAccount", "New account: " + Q(account),
                                                {DialogPart(intro), DialogPart(form), DialogPart(test_row, 1)});
  btnOK = buttons.ok;
  btnCancel = buttons.cancel;

  // textChanged fires for every change, including the setText below. textEdited fires only when
  // the user types. So mirroring the address never sets user_name_typed_, and the user's own
  // typing does.
  connect(edtEmail, &QLineEdit::textChanged, this, [this](const QString& text) {
    if (!user_name_typed_) edtUserName->setText(text);
  });
  connect(edtUserName, &QLineEdit::textEdited, this, [this] { user_name_typed_ = true; });
  connect(btnTest, &QPushButton::clicked, this, &TfrmNewAccount::btnTestClick);
  connect(btnOK, &QPushButton::clicked, this, &TfrmNewAccount::btnOKClick);
  // Typing starts in the first field, never on a button.
  edtName->setFocus();
}

cAccountSettings TfrmNewAccount::Fields() const {
  cAccountSettings s;
  // Every text except the password is trimmed, so a password's leading or trailing spaces are kept
  // exactly as typed.
  s.Name = S(edtName->text().trimmed());
  s.Email = S(edtEmail->text().trimmed());
  s.POP3Addr = S(edtPOP3Server->text().trimmed());
  s.POP3UserName = S(edtUserName->text().trimmed());
  s.POP3Password = S(edtPassword->text());
  s.POP3Security = kSecurityImplicitTls;
  s.POP3Port = S(edtPOP3Port->text().trimmed());
  s.SMTPAddr = S(edtSMTPServer->text().trimmed());
  s.SMTPSecurity = kSecurityImplicitTls;
  s.SMTPPort = S(edtSMTPPort->text().trimmed());
  s.SMTPAuthentificate = true;
  // Sending uses the incoming login, matching the intro text; the properties window can separate
  // them later.
  s.SMTPUserName = s.POP3UserName;
  s.SMTPPassword = s.POP3Password;
  return s;
}

void TfrmNewAccount::btnTestClick() {
  // Only one test runs at a time. The flag is cleared, and the button re-enabled, only in the
  // finished handler.
  if (testing_) return;
  testing_ = true;
  btnTest->setEnabled(false);
  lblTestResult->setText("Testing...");
  struct Results {
    cServerProbeResult pop3, smtp;
  };
  // The results are shared between the worker lambda and the finished handler, so they outlive
  // whichever side finishes with them first. The settings are copied by value, so the worker
  // thread never touches the widgets.
  auto results = std::make_shared<Results>();
  const cAccountSettings settings = Fields();
  // Not owned by the window: a window closed during the test must not take
  // a running thread with it.
  QThread* thread = QThread::create([results, settings] {
    // The POP3 probe runs first and the SMTP probe second, both on the worker thread, so a slow
    // server does not block the window.
    results->pop3 = ProbePop3Server(settings);
    results->smtp = ProbeSmtpServer(settings);
  });
  // The thread deletes itself once finished, since nothing else keeps a pointer to it.
  connect(thread, &QThread::finished, thread, &QObject::deleteLater);
  // With the window as context object, the handler runs on the window's thread after the worker
  // ends. Qt drops the connection if the window is already destroyed, so a closed window is never
  // updated.
  connect(thread, &QThread::finished, this, [this, results] {
    testing_ = false;
    btnTest->setEnabled(true);
    // Each server gets one line, for example "OK - " or "Failed - " followed by the probe's text;
    // POP3 comes first, then SMTP.
    auto line = [](const cServerProbeResult& r) { return QString(r.Ok ? "OK - " : "Failed - ") + Q(r.Text); };
    lblTestResult->setText(line(results->pop3) + "\n" + line(results->smtp));
    // The report's lines make room for themselves instead of squeezing the fields.
    FitDialogToTexts(this);
    emit TestFinished();
  });
  thread->start();
}

void TfrmNewAccount::btnOKClick() {
  // Without these the account could neither fetch nor send.
  const std::pair<QLineEdit*, const char*> required[] = {
      {edtEmail, "Please enter your e-mail address."},
      {edtPOP3Server, "Please enter the incoming (POP3) server."},
      {edtSMTPServer, "Please enter the outgoing (SMTP) server."}};
  // The fields are checked in this order. The first one that is empty, or holds only spaces, gets
  // the warning and the focus, and nothing is saved.
  for (auto [edit, text] : required)
    if (edit->text().trimmed().isEmpty()) {
      QMessageBox::warning(this, windowTitle(), text);
      edit->setFocus();
      return;
    }
  try {
    SaveAccount(account_, Fields());
  } catch (const std::exception& e) {
    // The window stays open so nothing typed is lost.
    ReportError(QuotedStr(e.what()) + " has occured while saving the account settings");
    return;
  }
  // accept() runs only after a successful save, so exec() reports Accepted only when the settings
  // file was written.
  accept();
}

// Returns true only when the window shown, new-account or properties, was accepted.
bool ShowNewAccount(const std::string& account, QWidget* parent) {
  // A name that is already an account keeps its settings.
  if (FileExists(AccountSettingsFile(account))) return ShowAccountProperties(account, parent);
  TfrmNewAccount window(account, parent);
  return window.exec() == QDialog::Accepted;
}

}  // namespace qm
