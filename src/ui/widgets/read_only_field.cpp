/*
 * Makes a selectable, unchangeable line edit; the cursor goes to the start so long text shows its
 * beginning.
 */
#include "ui/widgets/read_only_field.h"

#include <QLineEdit>

#include "ui/widgets/qt_text.h"

namespace qm {

QLineEdit* ReadOnlyField(QWidget* parent, const char* object_name, const std::string& text) {
  auto* edit = new QLineEdit(Q(text), parent);
  edit->setObjectName(object_name);
  edit->setReadOnly(true);
  edit->setCursorPosition(0);
  return edit;
}

}  // namespace qm
