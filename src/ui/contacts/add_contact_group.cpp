/*
 * Shows the generic text prompt titled for a new contact folder. The entered name is trimmed and
 * handed to AddGroup, which reports through a Qt contacts UI. A thrown error is reported and
 * counts as not added.
 */
#include "ui/contacts/add_contact_group.h"

#include <exception>

#include "contacts/contact_groups.h"
#include "shell/report_error.h"
#include "shell/text_utils.h"
#include "ui/contacts/contacts_ui_qt.h"
#include "ui/widgets/window_entry_points_trace.h"

namespace qm {

TfrmAddContactGroup::TfrmAddContactGroup(QWidget* parent)
    : TfrmGenericPromptDialog("Add contact folder", "New contact directory", "", false, parent) {
  setObjectName("frmAddContactGroup");
}

bool AddGroupDialog(QWidget* parent) {
  if (TraceWindowEntryPoint("AddGroupDialog")) return false;
  auto [ok, name] = PromptText<TfrmAddContactGroup>("", parent);
  if (!ok) return false;
  // Blanks are trimmed before AddGroup sees the name, so " Work " and "Work" are the same group.
  name = TrimBlanks(name);
  TQtContactsUi ui(parent);
  try {
    return AddGroup(name, ui);
  } catch (const std::exception& e) {
    ReportError(QuotedStr(e.what()) + " has occured in AddGroup ()");
    return false;
  }
}

}  // namespace qm
