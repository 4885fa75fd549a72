// The main window's answers to the windows below it.
#include "ui/widgets/main_window_link.h"

#include <QComboBox>
#include <QFont>

#include "ui/main/main_folder_tree.h"
#include "ui/main/main_window.h"
#include "ui/widgets/qt_text.h"

namespace qm {

// Null whenever no main window exists, so callers check before use.
QWidget* MainWindowWidget() { return TfrmMain::Instance(); }

// Copies the folder tree's font into `font`. It returns false, leaving `font` untouched, when
// there is no window or the tree is not made yet.
bool MainFolderTreeFont(QFont& font) {
  TfrmMain* main = TfrmMain::Instance();
  if (!main || !main->lstFolders) return false;
  font = main->lstFolders->font();
  return true;
}

// Empty when there is no main window; otherwise the group combo's shown text.
std::string MainPaneGroup() {
  TfrmMain* main = TfrmMain::Instance();
  return main ? S(main->cboContactGroups->currentText()) : std::string();
}

void SelectMainPaneGroup(const std::string& book) {
  TfrmMain* main = TfrmMain::Instance();
  if (!main) return;
  int at = main->cboContactGroups->findText(Q(book));
  if (at >= 0) main->cboContactGroups->setCurrentIndex(at);
}

void ReloadMainContactPane() {
  if (TfrmMain* main = TfrmMain::Instance()) main->ReloadContactPane();
}

void MainPaneGroupRenamed(const std::string& old_group, const std::string& new_group) {
  TfrmMain* main = TfrmMain::Instance();
  if (!main) return;
  QComboBox* groups = main->cboContactGroups;
  int at = groups->findText(Q(old_group));
  if (at >= 0) groups->setItemText(at, Q(new_group));
  main->ReloadContactPane();
}

void MainPaneGroupRemoved(const std::string& group) {
  TfrmMain* main = TfrmMain::Instance();
  if (!main) return;
  QComboBox* groups = main->cboContactGroups;
  int at = groups->findText(Q(group));
  // Index 0 is never removed, and neither is a group that is not found; the pane reloads either
  // way.
  if (at > 0) groups->removeItem(at);
  main->ReloadContactPane();
}

// Empty when there is no window or the combo has no entries, so callers can compare without
// further checks.
std::string MainPaneBookFile() {
  TfrmMain* main = TfrmMain::Instance();
  if (!main || main->cboContactGroups->count() == 0) return "";
  return main->SelectedContactFile();
}

void RefreshMainPaneFor(const std::string& book_file) {
  TfrmMain* main = TfrmMain::Instance();
  // An empty name is refused first, because MainPaneBookFile also returns empty and would
  // otherwise match.
  if (main && !book_file.empty() && MainPaneBookFile() == book_file) main->ReloadContactPane();
}

void ApplyMainWindowFonts() {
  if (TfrmMain* main = TfrmMain::Instance()) main->ApplyFonts();
}

// Does nothing without a main window; otherwise sets the check timer, mark-read, tray icon and
// full-name display in that order.
void ApplyMainWindowOptions(const MainWindowOptions& options) {
  TfrmMain* main = TfrmMain::Instance();
  if (!main) return;
  main->SetCheckMailTimer(options.check_mail, options.check_mail_minutes);
  main->SetMarkRead(options.mark_read, options.mark_read_seconds);
  main->SetTrayIconShown(options.tray_icon);
  main->SetShowFullName(options.full_name);
}

}  // namespace qm
