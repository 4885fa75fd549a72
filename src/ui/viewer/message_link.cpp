/*
 * Acts on a link clicked in a received message by the action ClassifyLink gives it. Web links open
 * directly, links that may start a program open only after a warning the user confirms, and the
 * refused and compose cases show a notice with the trimmed link and open nothing.
 */
#include "ui/viewer/message_link.h"

#include <QMessageBox>

#include "message/link_policy.h"
#include "shell/text_utils.h"
#include "ui/widgets/open_link.h"
#include "ui/widgets/qt_text.h"

namespace qm {

void OpenMessageLink(QWidget* parent, const std::string& link) {
  LinkTarget target = ClassifyLink(link);
  switch (target.action) {
    case LinkAction::kOpen:
      // Only the classified URL is opened, never the raw clicked text.
      OpenLinkWithBrowser(target.url);
      return;
    case LinkAction::kAsk: {
      QMessageBox ask(QMessageBox::Warning, "Open link",
                      QString("This link is not a web address; opening it may start a program:\n\n%1\n\n"
                              "Open it anyway?")
                          .arg(Q(target.url)),
                      QMessageBox::Yes | QMessageBox::No, parent);
      ask.setObjectName("dlgAskOpenLink");
      // No is the default, so pressing Enter does not open the link.
      ask.setDefaultButton(QMessageBox::No);
      if (ask.exec() == QMessageBox::Yes) OpenLinkWithBrowser(target.url);
      return;
    }
    case LinkAction::kRefuse:
    // Compose links get the same refusal here, because mailto is handled before this function is
    // called.
    case LinkAction::kCompose: {
      QMessageBox refused(QMessageBox::Information, "Open link",
                          QString("Links to files or programs on this computer are not opened from a message:\n\n%1")
                              .arg(Q(TrimBlanks(link))),
                          QMessageBox::Ok, parent);
      refused.setObjectName("dlgLinkRefused");
      refused.exec();
      return;
    }
  }
}

}  // namespace qm
