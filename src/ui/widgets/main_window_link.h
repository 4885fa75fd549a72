#pragma once
// What the windows below the main window ask of it. Declared here, under every
// window family, and implemented by the main window's files, so no lower window
// includes the main window. Without a main window each call does nothing and
// each question answers empty.
#include <string>

class QFont;
class QWidget;

namespace qm {

// The main window as the parent of another window; null without one.
QWidget* MainWindowWidget();
// The font of the main window's folder tree; false without one.
bool MainFolderTreeFont(QFont& font);

// --- The contact pane's list of books ---------------------------------------
std::string MainPaneGroup();
void SelectMainPaneGroup(const std::string& book);
void ReloadMainContactPane();
// The pane keeps its selection by name, so a rename follows it.
void MainPaneGroupRenamed(const std::string& old_group, const std::string& new_group);
void MainPaneGroupRemoved(const std::string& group);
// The file of the book the pane shows; empty without a main window.
std::string MainPaneBookFile();
// Reloads the pane when it shows this book.
void RefreshMainPaneFor(const std::string& book_file);

// --- What the Options dialog changes on OK -----------------------------------
struct MainWindowOptions {
  bool check_mail = false;
  int check_mail_minutes = 0;
  bool mark_read = false;
  int mark_read_seconds = 0;
  bool tray_icon = false;
  bool full_name = false;
};
void ApplyMainWindowFonts();
void ApplyMainWindowOptions(const MainWindowOptions& options);

}  // namespace qm
