/*
 * Runs a spell check over a QTextEdit, one misspelt word at a time. TfrmSpellCheck shows the word,
 * its suggestions and an editable replacement. Its buttons record a Choice and close the dialog.
 * RunSpellCheck reuses one dialog for the whole pass. For each word from the checker, it selects
 * the word in the editor and asks the dialog. Then it applies the choice and moves the search
 * position past the word or its replacement.
 */
#include "ui/compose/spell_dialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

#include "ui/compose/spell_checker.h"

namespace qm {

TfrmSpellCheck::TfrmSpellCheck(QWidget* parent) : QDialog(parent) {
  setObjectName("TfrmSpellCheck");
  setWindowTitle("Spell check");
  lblNotFound = new QLabel("Not in dictionary:", this);
  lblNotFound->setObjectName("lblNotFound");
  edtWord = new QLineEdit(this);
  edtWord->setObjectName("edtWord");
  auto* lblSuggestions = new QLabel("&Suggestions:", this);
  lstSuggestions = new QListWidget(this);
  lstSuggestions->setObjectName("lstSuggestions");
  lblSuggestions->setBuddy(lstSuggestions);
  auto button = [this](QPushButton*& b, const char* name, const char* text, Choice c) {
    b = new QPushButton(text, this);
    b->setObjectName(name);
    // Not auto-default, so Enter goes to the default Change button and not to whichever button has
    // focus.
    b->setAutoDefault(false);
    // Every button closes the dialog through Choose, so Chosen() names the button that ended
    // exec().
    connect(b, &QPushButton::clicked, this, [this, c] { Choose(c); });
  };
  button(btnIgnore, "btnIgnore", "&Ignore", Ignore);
  button(btnIgnoreAll, "btnIgnoreAll", "I&gnore all", IgnoreAll);
  button(btnAdd, "btnAdd", "&Add", Add);
  button(btnChange, "btnChange", "&Change", Change);
  button(btnCancel, "btnCancel", "Cancel", Cancel);
  btnChange->setDefault(true);

  // Picking a suggestion copies it into the edit box; Replacement reads the box, so the user can
  // still edit it.
  connect(lstSuggestions, &QListWidget::currentTextChanged, edtWord, &QLineEdit::setText);
  connect(lstSuggestions, &QListWidget::itemDoubleClicked, this, [this] { Choose(Change); });

  auto* left = new QVBoxLayout;
  left->addWidget(lblNotFound);
  left->addWidget(edtWord);
  left->addWidget(lblSuggestions);
  left->addWidget(lstSuggestions, 1);
  auto* right = new QVBoxLayout;
  for (QPushButton* b : {btnIgnore, btnIgnoreAll, btnAdd, btnChange}) right->addWidget(b);
  right->addStretch(1);
  right->addWidget(btnCancel);
  auto* main = new QHBoxLayout(this);
  main->addLayout(left, 1);
  main->addLayout(right);
  resize(400, 260);
}

void TfrmSpellCheck::SetWord(const QString& word, const std::vector<QString>& suggestions) {
  lblNotFound->setText("Not in dictionary: " + word);
  lstSuggestions->clear();
  for (const QString& s : suggestions) lstSuggestions->addItem(s);
  if (lstSuggestions->count() > 0)
    lstSuggestions->setCurrentRow(0);
  else
    edtWord->setText(word);
  edtWord->setFocus();
  // Selected and focused, so typing replaces the word at once.
  edtWord->selectAll();
}

QString TfrmSpellCheck::Replacement() const { return edtWord->text(); }

void TfrmSpellCheck::Choose(Choice c) {
  choice_ = c;
  if (c == Cancel)
    reject();
  else
    accept();
}

bool RunSpellCheck(QTextEdit* editor, TSpellChecker& checker, QWidget* parent) {
  if (!checker.IsConfigured()) return false;
  QTextCursor cursor = editor->textCursor();
  // The check always starts at the top, wherever the caret was.
  cursor.movePosition(QTextCursor::Start);
  editor->setTextCursor(cursor);
  TfrmSpellCheck dialog(parent);
  int from = 0;
  int start = 0, length = 0;
  // The text is read again on each pass because Change edits it and shifts later positions.
  while (checker.FindNextMisspelling(editor->toPlainText(), from, start, length)) {
    QTextCursor word = editor->textCursor();
    word.setPosition(start);
    word.setPosition(start + length, QTextCursor::KeepAnchor);
    editor->setTextCursor(word);
    editor->ensureCursorVisible();
    QString text = word.selectedText();
    dialog.SetWord(text, checker.Suggest(text));
    // The same dialog is shown for each word; SetWord refreshes its label, list and box first.
    dialog.exec();
    switch (dialog.Chosen()) {
      case TfrmSpellCheck::Cancel:
        return false;
      case TfrmSpellCheck::Ignore:
        from = start + length;
        break;
      case TfrmSpellCheck::IgnoreAll:
        checker.IgnoreAll(text);
        from = start + length;
        break;
      case TfrmSpellCheck::Add:
        // The result is not checked; the checker accepts the word for this session even if
        // default.udt cannot be written.
        checker.AddToUserDictionary(text);
        from = start + length;
        break;
      case TfrmSpellCheck::Change: {
        QString replacement = dialog.Replacement();
        word.insertText(replacement);
        editor->setTextCursor(word);
        // Example: "wrld" at 6 changed to "world" gives from=11, so the new word is not checked
        // again.
        from = start + static_cast<int>(replacement.size());
        break;
      }
    }
  }
  return true;
}

}  // namespace qm
