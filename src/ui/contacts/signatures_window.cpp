/*
 * Dialog that lists every signature, marks the default one with its own icon, and lets the user
 * add, edit, delete, rename in place and choose the default. Each action calls the signature store
 * and then FillList, which rebuilds the list from the store and refocuses the entry it touched, so
 * the list never holds edits of its own. Each row keeps its stored name in kNameRole, apart from
 * its shown text, so an in-place rename still knows the old name. A TQtContactsUi parented to the
 * dialog asks the delete confirmation.
 */
#include "ui/contacts/signatures_window.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "contacts/signatures.h"
#include "ui/contacts/contacts_ui_qt.h"
#include "ui/widgets/main_icons.h"
#include "ui/widgets/qt_text.h"
#include "ui/contacts/signature_edit.h"
#include "ui/widgets/window_entry_points.h"
#include "ui/widgets/window_entry_points_trace.h"

namespace qm {

namespace {

// Holds the stored name, because the visible text may already be edited before the rename is
// applied.
constexpr int kNameRole = Qt::UserRole + 1;

QIcon SignaturePicture(bool is_default) {
  return is_default ? CommandPicture("emblem-default") : CommandPicture("text-x-generic");
}

}  // namespace

TfrmSignatures::TfrmSignatures(QWidget* parent) : QDialog(parent), ui_(std::make_unique<TQtContactsUi>(this)) {
  setObjectName("frmSignatures");
  setWindowTitle("Manage signatures");
  setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

  lstSignatures = new QTreeWidget(this);
  lstSignatures->setObjectName("lstSignatures");
  lstSignatures->setRootIsDecorated(false);
  lstSignatures->setColumnCount(1);
  lstSignatures->setHeaderLabels({" Name"});
  // Renaming starts from the edit key or a click on an already selected row; a double click opens
  // the properties instead.
  lstSignatures->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
  lstSignatures->setContextMenuPolicy(Qt::CustomContextMenu);

  btnAdd = new QPushButton("&Add", this);
  btnAdd->setObjectName("btnAdd");
  btnProperties = new QPushButton("&Properties", this);
  btnProperties->setObjectName("btnProperties");
  btnDelete = new QPushButton("&Delete", this);
  btnDelete->setObjectName("btnDelete");
  btnClose = new QPushButton("&Close", this);
  btnClose->setObjectName("btnClose");
  auto* buttons = new QVBoxLayout;
  buttons->addWidget(btnAdd);
  buttons->addWidget(btnProperties);
  buttons->addWidget(btnDelete);
  buttons->addStretch();
  buttons->addWidget(btnClose);
  auto* root = new QHBoxLayout(this);
  root->addWidget(lstSignatures, 1);
  root->addLayout(buttons);
  resize(380, 260);

  popSignatures = new QMenu(this);
  popSignatures->setObjectName("popSignatures");
  // Each action gets an object name so that UpdateButtons can find it again with findChild.
  auto add_item = [this](const char* name, const char* caption, void (TfrmSignatures::*handler)()) {
    QAction* a = popSignatures->addAction(caption);
    a->setObjectName(name);
    connect(a, &QAction::triggered, this, handler);
  };
  add_item("popSetDefault", "&Set as the default signature", &TfrmSignatures::popSetDefaultClick);
  add_item("popProperties", "&Properties", &TfrmSignatures::btnPropertiesClick);
  add_item("popDelete", "&Delete", &TfrmSignatures::btnDeleteClick);
  popSignatures->addSeparator();
  add_item("popNew", "&New...", &TfrmSignatures::btnAddClick);

  connect(btnAdd, &QPushButton::clicked, this, &TfrmSignatures::btnAddClick);
  connect(btnProperties, &QPushButton::clicked, this, &TfrmSignatures::btnPropertiesClick);
  connect(btnDelete, &QPushButton::clicked, this, &TfrmSignatures::btnDeleteClick);
  connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
  connect(lstSignatures, &QTreeWidget::itemSelectionChanged, this, &TfrmSignatures::UpdateButtons);
  connect(lstSignatures, &QTreeWidget::itemDoubleClicked, this, [this] { btnPropertiesClick(); });
  connect(lstSignatures, &QTreeWidget::itemChanged, this,
          [this](QTreeWidgetItem* item, int column) { lstSignaturesEdited(item, column); });
  // Opens only over a row, and that row is made current first, so the menu acts on the one
  // clicked.
  connect(lstSignatures, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    QTreeWidgetItem* item = lstSignatures->itemAt(pos);
    if (!item) return;
    lstSignatures->setCurrentItem(item);
    popSignatures->popup(lstSignatures->viewport()->mapToGlobal(pos));
  });
  FillList();
}

TfrmSignatures::~TfrmSignatures() = default;

void TfrmSignatures::FillList(const std::string& focus) {
  // filling_ lets lstSignaturesEdited ignore item changes made while the list is rebuilt.
  filling_ = true;
  {
    // Blocks the list's signals during the rebuild, so neither itemChanged nor selection changes
    // fire for each item; UpdateButtons runs once afterwards.
    const QSignalBlocker block(lstSignatures);
    lstSignatures->clear();
    const std::string default_sig = GetDefaultSignature();
    QTreeWidgetItem* wanted = nullptr;
    for (const std::string& name : ListSignatures()) {
      auto* item = new QTreeWidgetItem(lstSignatures, {Q(name)});
      item->setData(0, kNameRole, Q(name));
      // Names are compared exactly, so the default is marked only when its stored name matches,
      // case included.
      item->setIcon(0, SignaturePicture(name == default_sig));
      item->setFlags(item->flags() | Qt::ItemIsEditable);
      if (!focus.empty() && name == focus) wanted = item;
    }
    // With no focus given, or when that name no longer exists (e.g. after a delete), the first row
    // is focused; an empty list focuses nothing.
    if (!wanted && lstSignatures->topLevelItemCount() > 0) wanted = lstSignatures->topLevelItem(0);
    if (wanted) lstSignatures->setCurrentItem(wanted);
  }
  filling_ = false;
  UpdateButtons();
}

std::string TfrmSignatures::FocusedSignature() const {
  QTreeWidgetItem* item = lstSignatures->currentItem();
  // Empty when the current row is not selected, so the actions below treat that as no selection.
  return item && item->isSelected() ? S(item->data(0, kNameRole).toString()) : std::string();
}

void TfrmSignatures::UpdateButtons() {
  const bool selected = !lstSignatures->selectedItems().isEmpty();
  btnProperties->setEnabled(selected);
  btnDelete->setEnabled(selected);
  // The New entry is left enabled, since adding needs no selection.
  for (const char* name : {"popSetDefault", "popProperties", "popDelete"})
    if (auto* a = popSignatures->findChild<QAction*>(name)) a->setEnabled(selected);
}

void TfrmSignatures::btnAddClick() {
  TfrmSignature dialog(true, this);
  if (dialog.exec() != QDialog::Accepted) return;
  CreateSignature(dialog.SignatureName(), dialog.SignatureLines());
  // Refocuses on the name just entered, trimmed as the dialog returns it.
  FillList(dialog.SignatureName());
}

void TfrmSignatures::btnPropertiesClick() {
  const std::string name = FocusedSignature();
  if (name.empty()) return;
  StringList lines;
  // If the signature cannot be loaded, no dialog opens.
  if (!LoadSignature(name, lines)) return;
  TfrmSignature dialog(false, this);
  dialog.SetSignature(name, lines);
  if (dialog.exec() != QDialog::Accepted) return;
  const std::string new_name = dialog.SignatureName();
  const bool updated = UpdateSignature(name, new_name, dialog.SignatureLines());
  // If the update reports failure, focus stays on the old name.
  FillList(updated ? new_name : name);
}

void TfrmSignatures::btnDeleteClick() {
  const std::string name = FocusedSignature();
  if (name.empty()) return;
  // The confirmation is asked through ui_, parented to this dialog; the list is refilled whether
  // or not the user agreed.
  ConfirmAndDeleteSignature(name, *ui_);
  FillList();
}

void TfrmSignatures::popSetDefaultClick() {
  const std::string name = FocusedSignature();
  if (name.empty()) return;
  SetDefaultSignature(name);
  FillList(name);
}

// A cleared or unchanged name leaves the store untouched, and the refill then puts the stored name
// back as the row's text.
void TfrmSignatures::lstSignaturesEdited(QTreeWidgetItem* item, int column) {
  if (filling_ || column != 0) return;
  const std::string old_name = S(item->data(0, kNameRole).toString());
  const std::string new_name = S(item->text(0).trimmed());
  bool renamed = false;
  if (!new_name.empty() && new_name != old_name) renamed = ChangeSignatureName(old_name, new_name);
  // Refilled later: the edit is still closing its editor on this item.
  const std::string focus = renamed ? new_name : old_name;
  // focus is captured by value, because the local ends with this call before the queued refill
  // runs.
  QMetaObject::invokeMethod(this, [this, focus] { FillList(focus); }, Qt::QueuedConnection);
}

// Returns at once when the trace hook takes the call; otherwise it runs the dialog modally,
// parented to the given or the active window.
void ShowManageSignatures(QWidget* parent) {
  if (TraceWindowEntryPoint("ShowManageSignatures")) return;
  TfrmSignatures dialog(parent ? parent : QApplication::activeWindow());
  dialog.exec();
}

}  // namespace qm
