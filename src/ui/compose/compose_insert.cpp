// TfrmCompose: the Insert menu, signatures, quoted pasting and rewrapping.
#include "ui/compose/compose_insert.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QFont>
#include <QMenu>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextEdit>

#include "contacts/signatures.h"
#include "message/line_wrap.h"
#include "platform/file_system.h"
#include "platform/locale_format.h"
#include "shell/app_paths.h"
#include "shell/text_utils.h"
#include "ui/compose/compose_setup.h"
#include "ui/compose/compose_window.h"
#include "ui/compose/insert_signature.h"
#include "ui/widgets/qt_text.h"
#include "ui/compose/system_info.h"
#include "ui/widgets/window_entry_points.h"

namespace qm {

// E.g. "one\ntwo" with ">" builds ">one\n>two\n", and trimming the end leaves ">one\n>two".
std::string QuotedPasteText(const std::string& clipboard_text, const std::string& prefix) {
  std::string out;
  for (const std::string& line : SplitLines(clipboard_text)) out += prefix + line + "\n";
  while (!out.empty() && (out.back() == ' ' || out.back() == '\t' || out.back() == '\r' || out.back() == '\n'))
    out.pop_back();
  return out;
}

void TfrmCompose::AppendEditorLines(const StringList& lines) {
  QTextCursor c(RichEdit->document());
  c.movePosition(QTextCursor::End);
  // Lines follow the last line break; a last line without one gets it first.
  QString text = RichEdit->toPlainText();
  // Text goes in with an empty character format, so the new lines take no formatting from the text
  // at the end.
  if (!text.isEmpty() && !text.endsWith('\n')) c.insertText("\n", QTextCharFormat());
  for (const std::string& line : lines) c.insertText(Q(line) + "\n", QTextCharFormat());
  // The caret ends after the appended lines.
  RichEdit->setTextCursor(c);
}

void TfrmCompose::InsertAtCaret(const std::string& text) {
  QTextCursor c = RichEdit->textCursor();
  int keep = c.position();
  c.insertText(Q(text));
  // The caret goes back before the inserted text.
  c.setPosition(keep);
  RichEdit->setTextCursor(c);
}

void TfrmCompose::InsertSignature(const std::string& name) {
  StringList lines;
  // An empty name, or a signature that fails to load, inserts nothing.
  if (name.empty() || !LoadSignature(name, lines)) return;
  int keep = RichEdit->textCursor().position();
  // The blank line first keeps the signature apart from the text above it; the caret is then put
  // back where it was.
  lines.insert(lines.begin(), "");
  AppendEditorLines(lines);
  QTextCursor c = RichEdit->textCursor();
  c.setPosition(keep);
  RichEdit->setTextCursor(c);
}

void TfrmCompose::RebuildSignaturesMenu() {
  popSignatures->clear();
  StringList names = ListSignatures();
  std::string def = GetDefaultSignature();
  if (names.empty()) {
    popSignatures->addAction("No signatures present")->setEnabled(false);
  } else {
    for (const std::string& name : names) {
      QAction* a = popSignatures->addAction(Q(name));
      // The default signature is shown in bold and made the menu's default action.
      if (name == def) {
        QFont f = a->font();
        f.setBold(true);
        a->setFont(f);
        popSignatures->setDefaultAction(a);
      }
      // The name is read from the action when clicked, with a leading '&' removed so it matches
      // the signature's name.
      connect(a, &QAction::triggered, this, [this, a] {
        std::string caption = S(a->text());
        if (!caption.empty() && caption[0] == '&') caption.erase(0, 1);
        InsertSignature(caption);
      });
    }
  }
  popSignatures->addSeparator();
  // The menu is rebuilt after managing, so added or removed signatures show at once.
  connect(popSignatures->addAction("Manage signatures..."), &QAction::triggered, this,
          &TfrmCompose::mnuManageSignaturesClick);
}

void TfrmCompose::tbSignatureClick() { InsertSignature(GetDefaultSignature()); }

void TfrmCompose::mnuManageSignaturesClick() {
  ShowManageSignatures(this);
  RebuildSignaturesMenu();
}

void TfrmCompose::mnuInsertSignatureClick() {
  std::string name;
  if (PickSignature(name, this)) InsertSignature(name);
}

void TfrmCompose::mnuInsertTextFileClick() {
  QFileDialog dialog(this, "Insert text file");
  dialog.setNameFilters({"Text files (*.txt)", "All files (*.*)"});
  dialog.setDefaultSuffix("txt");
  dialog.setFileMode(QFileDialog::ExistingFile);
  // A cancelled dialog or an empty selection inserts nothing.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  AppendEditorLines(LoadLinesFromFile(S(dialog.selectedFiles().first())));
}

void TfrmCompose::mnuInsertDateClick() { InsertAtCaret(FormatShortDate(Now())); }
void TfrmCompose::mnuInsertTimeClick() { InsertAtCaret(FormatShortTime(Now())); }
// FormatDateText(0) means now: the short date, the long time unless it is exactly midnight, and
// the Hebrew date when that option is on.
void TfrmCompose::mnuInsertDateTimeClick() { InsertAtCaret(FormatDateText(0)); }

void TfrmCompose::mnuComputerInfoClick() { AppendEditorLines(SplitLines(GetSystemInfoText())); }

void TfrmCompose::mnuPasteQuotedClick() {
  QClipboard* clip = QApplication::clipboard();
  QString previous = clip->text();
  // Without an options file the prefix is ">".
  std::string prefix = OptionsIni ? OptionsIni->ReadString("Message", "MsgQuoteChar", ">") : ">";
  // The quoted text passes through the clipboard so that RichEdit's own paste inserts it; the
  // earlier clipboard text is put back afterwards.
  clip->setText(Q(QuotedPasteText(S(previous), prefix)));
  RichEdit->paste();
  clip->setText(previous);
}

void TfrmCompose::mnuRewrapClick() {
  int caret = RichEdit->textCursor().position();
  int scroll = RichEdit->verticalScrollBar()->value();
  // Updates and signals stay off while the text is replaced and are turned back on, in reverse
  // order, at the end.
  RichEdit->setUpdatesEnabled(false);
  RichEdit->blockSignals(true);
  RichEdit->setLineWrapMode(QTextEdit::NoWrap);
  std::string wrapped = WrapMessageText(EditorText());
  // The editor keeps "\n" line breaks.
  RichEdit->setPlainText(Q(ReplaceAll(wrapped, "\r\n", "\n")));
  RichEdit->setLineWrapMode(QTextEdit::WidgetWidth);
  QTextCursor c = RichEdit->textCursor();
  // characterCount includes the final paragraph separator, so minus one is the last valid caret
  // position; a caret past the shortened text lands at its end.
  c.setPosition(std::min(caret, RichEdit->document()->characterCount() - 1));
  RichEdit->setTextCursor(c);
  RichEdit->verticalScrollBar()->setValue(scroll);
  RichEdit->blockSignals(false);
  RichEdit->setUpdatesEnabled(true);
  SetModified();
  // Called by hand because signals were blocked while the text changed.
  RichEditSelectionChange();
}

}  // namespace qm
