/*
 * Edits the spell checker settings and writes them back through SaveSpellSettings. The dictionary
 * box lists the languages found by AvailableDictionaries for the folder typed in the dialog, and
 * it is refilled when that folder changes. The box stays editable, so a name that is not found can
 * still be saved. Settings are written only on OK; Cancel writes nothing.
 */
#include "ui/compose/spell_options_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include "ui/widgets/qt_text.h"
#include "ui/compose/spell_checker.h"

namespace qm {

TfrmSpellOptions::TfrmSpellOptions(QWidget* parent) : QDialog(parent) {
  setObjectName("TfrmSpellOptions");
  setWindowTitle("Spell checker settings");
  SpellSettings s = LoadSpellSettings();
  cmbDictionary = new QComboBox(this);
  cmbDictionary->setObjectName("cmbDictionary");
  cmbDictionary->setEditable(true);
  edtDictionaryDir = new QLineEdit(Q(s.DictionaryDir), this);
  edtDictionaryDir->setObjectName("edtDictionaryDir");
  edtDictionaryDir->setPlaceholderText("the system's dictionaries");
  chkIgnoreUpperCase = new QCheckBox("Ignore words in &UPPER CASE", this);
  chkIgnoreUpperCase->setObjectName("chkIgnoreUpperCase");
  chkIgnoreUpperCase->setChecked(s.IgnoreUpperCase);
  chkIgnoreNumbers = new QCheckBox("Ignore words with &numbers", this);
  chkIgnoreNumbers->setObjectName("chkIgnoreNumbers");
  chkIgnoreNumbers->setChecked(s.IgnoreNumbers);
  // Filled before the saved name is set, so a listed name shows as the current item, and an
  // unlisted one still appears as typed text.
  FillDictionaries();
  cmbDictionary->setCurrentText(Q(s.Dictionary));
  // Refilling clears the box, so the typed or chosen name is kept and restored around it.
  connect(edtDictionaryDir, &QLineEdit::editingFinished, this, [this] {
    QString keep = cmbDictionary->currentText();
    FillDictionaries();
    cmbDictionary->setCurrentText(keep);
  });

  auto* form = new QFormLayout;
  form->addRow("&Dictionary:", cmbDictionary);
  form->addRow("Dictionary &folder:", edtDictionaryDir);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, [this] {
    btnOKClick();
    accept();
  });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(chkIgnoreUpperCase);
  layout->addWidget(chkIgnoreNumbers);
  layout->addStretch(1);
  layout->addWidget(buttons);
}

void TfrmSpellOptions::FillDictionaries() {
  cmbDictionary->clear();
  for (const std::string& lang : AvailableDictionaries(S(edtDictionaryDir->text())))
    cmbDictionary->addItem(lang == "en_US" ? QString(kDefaultDictionary) : Q(lang));
}

void TfrmSpellOptions::btnOKClick() {
  // A fresh struct with every field taken from the controls, so all four values are written on OK;
  // names and folders are trimmed.
  SpellSettings s;
  s.Dictionary = S(cmbDictionary->currentText().trimmed());
  s.IgnoreUpperCase = chkIgnoreUpperCase->isChecked();
  s.IgnoreNumbers = chkIgnoreNumbers->isChecked();
  s.DictionaryDir = S(edtDictionaryDir->text().trimmed());
  SaveSpellSettings(s);
}

}  // namespace qm
