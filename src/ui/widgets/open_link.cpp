/*
 * Opens links in the user's chosen browser or through the desktop, and local files through the
 * desktop.
 */
#include "ui/widgets/open_link.h"

#include <QDesktopServices>
#include <QProcess>
#include <QUrl>

#include "shell/app_paths.h"
#include "ui/widgets/qt_text.h"

namespace qm {

bool OpenLinkWithBrowser(const std::string& link) {
  if (link.empty()) return false;
  // Without an options file the desktop handler is used.
  bool custom = OptionsIni && OptionsIni->ReadBool("Browser", "UseCustom", false);
  if (custom) {
    std::string program = ExpandAppDir(OptionsIni->ReadString("Browser", "Path", ""));
    // An argument starting with "-" would be a switch for the browser.
    if (program.empty() || link[0] == '-') return false;
    return QProcess::startDetached(Q(program), {Q(link)});
  }
  // fromUserInput lets a link without a scheme still open, because Qt guesses one.
  return QDesktopServices::openUrl(QUrl::fromUserInput(Q(link)));
}

void OpenLink(const std::string& link) { OpenLinkWithBrowser(link); }

bool OpenWithShell(const std::string& path) {
  return QDesktopServices::openUrl(QUrl::fromLocalFile(Q(path)));
}

}  // namespace qm
