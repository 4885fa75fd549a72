/*
 * Builds the modal editor for one mail rule and the entry points that open it. The base form lays
 * out the criteria row and an actions group, with a forward-address row only for incoming rules.
 * The two subclasses fill the action list and action_types_, which maps each list position to a
 * stored ActionType. SetRule copies a rule into the widgets and GetRule reads it back; move and
 * copy destinations are held as paths relative to MailDir while the boxes show only captions.
 * EditRule ties these steps together, and CreateRule appends a new rule to the account's rules
 * file.
 */
#include "ui/rules/rule_editor.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>
#include <memory>

#include "contacts/contact_store.h"
#include "platform/file_system.h"
#include "shell/app_paths.h"
#include "shell/report_error.h"
#include "store/mail_message.h"
#include "ui/prompts/browse_folders_dialog.h"
#include "ui/widgets/ok_cancel_dialog.h"
#include "ui/widgets/qt_text.h"
#include "ui/widgets/window_entry_points.h"

namespace qm {

// The extension is cut off by length: everything before the last ext.size() characters is kept.
// With name "Work.mbx" and ext ".mbx" the result is "Work"; a name with an empty extension comes
// back whole.
std::string DestinationCaption(const std::string& path) {
  std::string name = ExtractFileName(path);
  std::string ext = ExtractFileExt(name);
  return name.substr(0, name.size() - ext.size());
}

namespace {

QPushButton* BrowseButton(const char* name, QWidget* parent) {
  auto* b = new QPushButton("...", parent);
  b->setObjectName(name);
  b->setFixedWidth(28);
  return b;
}

QLineEdit* Edit(const char* name, QWidget* parent) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(name);
  return e;
}

}  // namespace

cRuleEditorForm::cRuleEditorForm(bool incoming, QWidget* parent) : QDialog(parent), incoming_(incoming) {
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  auto* criteria = new QHBoxLayout;
  criteria->addWidget(new QLabel("If the", this));
  cboField = new QComboBox(this);
  cboField->setObjectName("cboField");
  cboField->addItems({"Author", "Subject", "Recipient", "CC field", "Message body"});
  cboCriteriaType = new QComboBox(this);
  cboCriteriaType->setObjectName("cboCriteriaType");
  cboCriteriaType->addItems({"Is", "Is not", "Contains", "Doesn't contain", "Begins with", "Ends with"});
  criteria->addWidget(cboField);
  criteria->addWidget(cboCriteriaType);
  layout->addLayout(criteria);
  edtCriteria = Edit("edtCriteria", this);
  layout->addWidget(edtCriteria);

  grpActions = new QGroupBox(" Actions ", this);
  grpActions->setObjectName("grpActions");
  auto* grid = new QGridLayout(grpActions);
  cboAction = new QComboBox(grpActions);
  cboAction->setObjectName("cboAction");
  grid->addWidget(cboAction, 0, 0, 1, 3);
  int row = 1;
  // Each call fills the next grid row with a label, an edit box and a browse button; row 0 is
  // taken by the action combo box spanning all three columns.
  auto add_row = [&](const char* caption, QLineEdit* edit, QPushButton* button) {
    grid->addWidget(new QLabel(caption, grpActions), row, 0);
    grid->addWidget(edit, row, 1);
    grid->addWidget(button, row, 2);
    ++row;
  };
  edtMoveLocation = Edit("edtMoveLocation", grpActions);
  btnBrowseMove = BrowseButton("btnBrowseMove", grpActions);
  add_row("Move to:", edtMoveLocation, btnBrowseMove);
  edtCopyLocation = Edit("edtCopyLocation", grpActions);
  btnBrowseCopy = BrowseButton("btnBrowseCopy", grpActions);
  add_row("Copy to:", edtCopyLocation, btnBrowseCopy);
  edtSoundFile = Edit("edtSoundFile", grpActions);
  btnBrowseSound = BrowseButton("btnBrowseSound", grpActions);
  add_row("Sound:", edtSoundFile, btnBrowseSound);
  // The forward row exists only for incoming rules. For outgoing ones edtForwardAddress and
  // btnBrowseForward stay null, which is why SetRule and GetRule check the pointer.
  if (incoming_) {
    edtForwardAddress = Edit("edtForwardAddress", grpActions);
    btnBrowseForward = BrowseButton("btnBrowseForward", grpActions);
    add_row("Forward to:", edtForwardAddress, btnBrowseForward);
    connect(btnBrowseForward, &QPushButton::clicked, this, &cRuleEditorForm::btnBrowseForwardClick);
  }
  layout->addWidget(grpActions);

  const OkCancelButtons ok_cancel = MakeOkCancelButtons(this);
  btnOK = ok_cancel.ok;
  btnCancel = ok_cancel.cancel;
  layout->addLayout(OkCancelRow(ok_cancel));

  connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
  // textEdited fires only for user typing, not for setText, so presets written by cboFieldChange
  // or SetRule never count as an edit.
  connect(edtCriteria, &QLineEdit::textEdited, this, [this] { criteria_edited_ = true; });
  // activated fires only for a user choice, so the setCurrentIndex calls in SetRule and EditRule
  // do not replace the criteria text.
  connect(cboField, &QComboBox::activated, this, [this] { cboFieldChange(); });
  connect(btnBrowseMove, &QPushButton::clicked, this, [this] { btnBrowseLocationClick(true); });
  connect(btnBrowseCopy, &QPushButton::clicked, this, [this] { btnBrowseLocationClick(false); });
  connect(btnBrowseSound, &QPushButton::clicked, this, &cRuleEditorForm::btnBrowseSoundClick);
  resize(420, sizeHint().height());
}

// Presets are applied at the first show rather than in the constructor, because EditRule sets the
// presets and the rule only after construction. preset_shown_ stops later shows from applying them
// again.
void cRuleEditorForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!preset_shown_) {
    preset_shown_ = true;
    cboFieldChange();
  }
}

void cRuleEditorForm::cboFieldChange() {
  // Once the user has typed, or a rule with non-empty criteria was loaded, choosing another field
  // leaves the text alone.
  if (criteria_edited_) return;
  int field = cboField->currentIndex();
  // Field index 1 (Subject), for example, writes presets_[1]. An index of -1 (no selection) leaves
  // the text unchanged.
  if (field >= 0 && field < static_cast<int>(presets_.size())) edtCriteria->setText(Q(presets_[field]));
}

void cRuleEditorForm::SetRule(const cMessageRule& rule) {
  // A stored index past the end of the list becomes -1 (no selection), which GetRule later skips,
  // so the stored value survives.
  cboField->setCurrentIndex(rule.CriteriaField < cboField->count() ? rule.CriteriaField : -1);
  cboCriteriaType->setCurrentIndex(rule.CriteriaType < cboCriteriaType->count() ? rule.CriteriaType : -1);
  edtCriteria->setText(Q(rule.Criteria));
  // If the ActionType appears more than once, the last match wins; choice stays -1 when the type
  // is not offered by this form.
  int choice = -1;
  for (size_t i = 0; i < action_types_.size(); ++i)
    if (action_types_[i] == rule.ActionType) choice = static_cast<int>(i);
  // For an action this form does not offer, the incoming form shows no selection, so GetRule
  // stores kActionNone. The outgoing form keeps its current choice, so that choice is what gets
  // saved.
  if (incoming_)
    cboAction->setCurrentIndex(choice);
  else if (choice >= 0)
    cboAction->setCurrentIndex(choice);
  copy_destination_ = rule.CopyDestination;
  move_destination_ = rule.MoveDestination;
  edtCopyLocation->setText(Q(DestinationCaption(copy_destination_)));
  edtMoveLocation->setText(Q(DestinationCaption(move_destination_)));
  edtSoundFile->setText(Q(rule.SoundFile));
  if (edtForwardAddress) edtForwardAddress->setText(Q(rule.ForwardAddress));
  active_ = rule.Active;
  // A loaded rule with criteria is treated as edited so presets cannot overwrite it; a rule with
  // empty criteria still takes presets.
  criteria_edited_ = !rule.Criteria.empty();
}

void cRuleEditorForm::GetRule(cMessageRule& rule) const {
  rule.Active = active_;
  // With no selection (-1) the rule keeps its previous field, and the same holds for the
  // comparison below.
  if (cboField->currentIndex() >= 0) rule.CriteriaField = static_cast<uint8_t>(cboField->currentIndex());
  if (cboCriteriaType->currentIndex() >= 0)
    rule.CriteriaType = static_cast<uint8_t>(cboCriteriaType->currentIndex());
  rule.Criteria = S(edtCriteria->text());
  int choice = cboAction->currentIndex();
  // With no valid choice, an incoming rule gets kActionNone while an outgoing rule keeps whatever
  // ActionType it already had.
  if (choice >= 0 && choice < static_cast<int>(action_types_.size()))
    rule.ActionType = action_types_[choice];
  else if (incoming_)
    rule.ActionType = kActionNone;
  // Destinations come from the members, not from the boxes, which show only captions.
  rule.CopyDestination = copy_destination_;
  rule.MoveDestination = move_destination_;
  rule.SoundFile = S(edtSoundFile->text());
  if (edtForwardAddress) rule.ForwardAddress = S(edtForwardAddress->text());
}

void cRuleEditorForm::ChooseDestination(bool move, const std::string& mailbox_path) {
  std::string relative = mailbox_path;
  // A path under MailDir is stored relative to it, so MailDir + "Work.mbx" is kept as "Work.mbx";
  // any other path is stored whole.
  if (relative.compare(0, MailDir.size(), MailDir) == 0) relative = relative.substr(MailDir.size());
  (move ? move_destination_ : copy_destination_) = relative;
  (move ? edtMoveLocation : edtCopyLocation)->setText(Q(DestinationCaption(relative)));
}

void cRuleEditorForm::btnBrowseLocationClick(bool move) {
  std::string chosen;
  const std::string& current = move ? move_destination_ : copy_destination_;
  // Browsing starts from the full path of the current destination, or from an empty path if none
  // is set. A cancelled browse or an empty choice changes nothing.
  if (BrowseForMailbox(current.empty() ? std::string() : MailDir + current, chosen, this) && !chosen.empty())
    ChooseDestination(move, chosen);
}

void cRuleEditorForm::btnBrowseSoundClick() {
  // The dialog opens at the current sound text, with WAV files as the first filter.
  QFileDialog dialog(this, QString(), edtSoundFile->text(), "Sound files (*.wav);;All files (*.*)");
  dialog.setObjectName("dlgOpenSound");
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setDefaultSuffix("wav");
  if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
    edtSoundFile->setText(dialog.selectedFiles().first());
}

void cRuleEditorForm::btnBrowseForwardClick() {
  std::string address = S(edtForwardAddress->text());
  if (BrowseContactsDialog(address)) edtForwardAddress->setText(Q(address));
}

TfrmIncomingRule::TfrmIncomingRule(QWidget* parent) : cRuleEditorForm(true, parent) {
  setObjectName("TfrmIncomingRule");
  setWindowTitle("Edit incoming rule");
  action_types_ = {kActionMove, kActionCopy, kActionDelete, kActionLeaveOnServer,
                   kActionIgnore, kActionPlaySound, kActionForward, kActionPrint};
  cboAction->addItems({"Move to folder", "Copy to folder", "Delete right away", "Don't delete from server",
                       "Ignore it", "Play sound", "Forward to address", "Print it"});
  cboAction->setCurrentIndex(0);
}

TfrmOutgoingRule::TfrmOutgoingRule(QWidget* parent) : cRuleEditorForm(false, parent) {
  setObjectName("TfrmOutgoingRule");
  setWindowTitle("Outgoing rule editor");
  action_types_ = {kActionMove, kActionCopy, kActionPlaySound};
  cboAction->addItems({"Move to folder", "Copy to folder", "Play sound"});
  cboAction->setCurrentIndex(0);
}

// The form type is chosen by direction, and presets are set before exec so the first show can
// apply them. A new rule gets only its comparison preset, so its field stays at the first entry
// (Author) and the author preset fills the criteria.
bool EditRule(bool incoming, cMessageRule& rule, bool existing, const cRuleEditorForm::Presets& presets,
              QWidget* parent, uint8_t criteria_type) {
  std::unique_ptr<cRuleEditorForm> editor;
  if (incoming)
    editor = std::make_unique<TfrmIncomingRule>(parent);
  else
    editor = std::make_unique<TfrmOutgoingRule>(parent);
  editor->SetPresets(presets);
  if (existing)
    editor->SetRule(rule);
  else
    editor->cboCriteriaType->setCurrentIndex(criteria_type);
  // On Cancel the caller's rule is left untouched.
  if (editor->exec() != QDialog::Accepted) return false;
  editor->GetRule(rule);
  return true;
}

namespace {

void CreateRule(const std::string& account, bool incoming, const cRuleEditorForm::Presets& presets,
                uint8_t criteria_type = kCriteriaIs) {
  cMessageRule rule;
  if (!EditRule(incoming, rule, false, presets, QApplication::activeWindow(), criteria_type)) return;
  // GetRule copied active_, which is false for a form that never got a rule, so a new rule is
  // switched on here. An append failure is reported instead of being passed on.
  rule.Active = true;
  const std::string path = incoming ? IncomingRulesFile(account) : OutgoingRulesFile(account);
  try {
    AppendRule(path, rule);
  } catch (const std::exception& e) {
    ReportError(QuotedStr(e.what()) + " has occured in AppendRule ()");
  }
}

}  // namespace

void CreateRuleFromMessage(const std::string& account, const cMailMessage& msg, bool incoming) {
  // The author is matched by address, so the sender is found under any
  // display name.
  const std::string author = msg.FromAddress.empty() ? msg.From : msg.FromAddress;
  // The presets follow the field order (author, subject, recipient, CC, body), and the body preset
  // is empty. The comparison is Contains when an address is known and Is when only the From text
  // is available.
  CreateRule(account, incoming, {author, msg.Subject, msg.To, msg.CC, std::string()},
             msg.FromAddress.empty() ? kCriteriaIs : kCriteriaContains);
}

void CreateIncomingRule(const std::string& account, const std::string& contact_name, const std::string& book_file) {
  // The contact's address fills the author preset, so the rule starts out
  // matching mail from that contact.
  cRuleEditorForm::Presets presets;
  // Without both a contact name and a book file, every preset stays empty.
  if (!contact_name.empty() && !book_file.empty()) {
    cContact contact;
    ReadContact(book_file, contact_name, true, contact);
    // Only the email address is used; every other preset stays empty.
    presets[kFieldFrom] = contact.Email;
  }
  CreateRule(account, true, presets);
}

}  // namespace qm
