#pragma once
// Opening a link from a received message: web addresses open, other schemes
// only after the user agreed, local files never.
#include <string>

class QWidget;

namespace qm {

// mailto links are the caller's (they open a compose window).
void OpenMessageLink(QWidget* parent, const std::string& link);

}  // namespace qm
