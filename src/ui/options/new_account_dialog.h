#pragma once
// The questions of a new account after its name: who the user is and where
// the servers are, set up with TLS and the login for sending from the start;
// "Test" tries both servers before anything is saved.
#include <QDialog>
#include <string>

#include "accounts/account_settings.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace qm {

class TfrmNewAccount : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmNewAccount(const std::string& account, QWidget* parent = nullptr);

  // The account as it will be saved: the fields over secure defaults.
  cAccountSettings Fields() const;
  // Tries both servers in the background; the result shows in lblTestResult.
  void btnTestClick();
  bool Testing() const { return testing_; }
  void btnOKClick();

  QLineEdit* edtName;
  QLineEdit* edtEmail;
  QLineEdit* edtUserName;
  QLineEdit* edtPassword;
  QLineEdit* edtPOP3Server;
  QLineEdit* edtSMTPServer;
  QLineEdit* edtPOP3Port;
  QLineEdit* edtSMTPPort;
  QPushButton* btnTest;
  QLabel* lblTestResult;
  QPushButton* btnOK;
  QPushButton* btnCancel;

 signals:
  void TestFinished();

 private:
  std::string account_;
  bool testing_ = false;
  // The user name follows the address until the user types one of their own.
  bool user_name_typed_ = false;
};

}  // namespace qm
