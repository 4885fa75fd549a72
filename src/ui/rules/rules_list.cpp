/*
 * Shows and edits the list of rules held in one rules file. LoadRulesList reads the file into
 * rows_, pairing each rule with its describing texts, and FillList rebuilds the list widget from
 * rows_. Adding, editing, deleting and moving all change rows_ and then redraw, while toggling a
 * check box writes straight back into rows_. A custom delegate paints each row as coloured words
 * after its check box. The file is written and the window size stored only once, in done, however
 * the window is closed.
 */
#include "ui/rules/rules_list.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "shell/app_paths.h"
#include "shell/report_error.h"
#include "ui/widgets/qt_text.h"
#include "ui/widgets/theme_colours.h"
#include "ui/rules/rule_editor.h"
#include "ui/widgets/window_entry_points.h"

namespace qm {

namespace {

// The delegate reads the four texts for a row from this item data role; the item's plain text
// holds the same sentence as one string.
constexpr int kRulesRole = Qt::UserRole + 1;  // QStringList of the four texts
// MoveFocused refuses to move a row to any position past 255.
constexpr int kMaxPosition = 255;
// The default window size, used when no size has been stored.
constexpr int kDesignWidth = 640;
constexpr int kDesignHeight = 320;

}  // namespace

// Each designed word colour is passed through ReadableOn against the row background. A selected
// row's plain words are always black, since the background is then fixed yellow.
RuleRowColours RuleRowColoursFor(const QPalette& palette, bool selected) {
  // A selected rule is marked yellow; its words stay the designed ones, made
  // readable on the yellow or on the list's own (perhaps dark) background.
  const QColor background = selected ? QColor(255, 255, 0) : palette.color(QPalette::Base);
  RuleRowColours c;
  c.background = background;
  c.plain = selected ? QColor(Qt::black) : ReadableOn(palette.color(QPalette::Text), background);
  c.field = ReadableOn(QColor(0, 128, 0), background);
  c.comparison = ReadableOn(QColor(255, 0, 0), background);
  c.criteria = ReadableOn(QColor(255, 0, 255), background);
  c.action = ReadableOn(QColor(0, 0, 255), background);
  return c;
}

namespace {

// One line of coloured words: " If the <field> <comparison> <criteria> then <action>".
class TRuleRowDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  // Paints the background, then the check box, then the words from left to right, and the focus
  // frame last. The painter state is saved and restored around all of it.
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    const QWidget* widget = opt.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    painter->save();
    const bool selected = opt.state & QStyle::State_Selected;
    const RuleRowColours colours = RuleRowColoursFor(opt.palette, selected);
    painter->fillRect(opt.rect, colours.background);
    QStyleOptionViewItem check(opt);
    check.rect = style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, widget);
    // The focus flag is removed from the check box's state so that only the whole-row focus frame
    // below shows focus.
    check.state = check.state & ~QStyle::State_HasFocus;
    check.state |= opt.checkState == Qt::Checked ? QStyle::State_On : QStyle::State_Off;
    style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &check, painter, widget);

    // Padding to four texts means a row without data paints empty words instead of indexing past
    // the end of the list.
    QStringList texts = index.data(kRulesRole).toStringList();
    while (texts.size() < 4) texts << QString();
    struct Piece {
      QString text;
      QColor colour;
      bool bold;
      bool underline;
    };
    const Piece pieces[] = {
        {" If the", colours.plain, false, false},
        {" ", colours.plain, false, false},
        {texts[0], colours.field, false, true},
        {" " + texts[1], colours.comparison, false, false},
        {" ", colours.plain, false, false},
        {texts[2], colours.criteria, true, false},
        {" then", colours.plain, false, false},
        {" ", colours.plain, false, false},
        {texts[3], colours.action, true, false},
    };
    // Words start 4 pixels right of the check box. x advances by each piece's width in its own
    // font, so bold pieces push the rest further right.
    int x = check.rect.right() + 4;
    const QRect text_rect = opt.rect.adjusted(0, 0, -2, 0);
    for (const Piece& p : pieces) {
      QFont f = opt.font;
      f.setBold(p.bold);
      f.setUnderline(p.underline);
      painter->setFont(f);
      painter->setPen(p.colour);
      QFontMetrics fm(f);
      QRect r(x, text_rect.top(), text_rect.right() - x, text_rect.height());
      // When x reaches the right edge, the remaining pieces are skipped.
      if (r.width() <= 0) break;
      painter->drawText(r, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, p.text);
      x += fm.horizontalAdvance(p.text);
    }
    if (opt.state & QStyle::State_HasFocus) {
      QStyleOptionFocusRect focus;
      focus.QStyleOption::operator=(opt);
      focus.rect = opt.rect.adjusted(1, 1, -1, -1);
      focus.backgroundColor = colours.background;
      style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, widget);
    }
    painter->restore();
  }

  // Wide enough for the bold criteria and action, so the list scrolls to
  // the row's end instead of cutting it off.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize s = QStyledItemDelegate::sizeHint(option, index);
    QFont bold = option.font;
    bold.setBold(true);
    QStringList texts = index.data(kRulesRole).toStringList();
    while (texts.size() < 4) texts << QString();
    const QFontMetrics plain(option.font), strong(bold);
    // The width is the plain-font parts plus the bold criteria and action plus 40 pixels. The
    // height is at least the bold line height plus 6.
    const int width = plain.horizontalAdvance(" If the  " + texts[0] + " " + texts[1] + "  then ") +
                      strong.horizontalAdvance(texts[2] + texts[3]) + 40;
    return QSize(std::max(s.width(), width), std::max(s.height(), strong.height() + 6));
  }
};

}  // namespace

TfrmMessageRulesList::TfrmMessageRulesList(QWidget* parent) : QDialog(parent) {
  setObjectName("TfrmMessageRulesList");
  setWindowTitle(" Message rules editor");
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  auto* title = new QLabel("Rules management window", this);
  QFont bold = title->font();
  bold.setBold(true);
  title->setFont(bold);
  layout->addWidget(title);
  layout->addWidget(new QLabel("Use this window to manage incoming and outgoing rules", this));

  auto* middle = new QHBoxLayout;
  lstRules = new QListWidget(this);
  lstRules->setObjectName("lstRules");
  lstRules->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // The delegate is parented to the list, which owns it.
  lstRules->setItemDelegate(new TRuleRowDelegate(lstRules));
  middle->addWidget(lstRules, 1);
  auto* arrows = new QVBoxLayout;
  btnMoveUp = new QPushButton(this);
  btnMoveUp->setObjectName("btnMoveUp");
  btnMoveUp->setIcon(style()->standardIcon(QStyle::SP_ArrowUp));
  btnMoveUp->setToolTip("Move up");
  btnMoveDown = new QPushButton(this);
  btnMoveDown->setObjectName("btnMoveDown");
  btnMoveDown->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));
  btnMoveDown->setToolTip("Move down");
  arrows->addStretch(1);
  arrows->addWidget(btnMoveUp);
  arrows->addWidget(btnMoveDown);
  arrows->addStretch(1);
  middle->addLayout(arrows);
  layout->addLayout(middle, 1);

  auto* buttons = new QHBoxLayout;
  btnNew = new QPushButton("&New", this);
  btnNew->setObjectName("btnNew");
  btnProperties = new QPushButton("&Properties", this);
  btnProperties->setObjectName("btnProperties");
  btnDelete = new QPushButton("&Delete", this);
  btnDelete->setObjectName("btnDelete");
  btnClose = new QPushButton("&Close", this);
  btnClose->setObjectName("btnClose");
  buttons->addWidget(btnNew);
  buttons->addWidget(btnProperties);
  buttons->addWidget(btnDelete);
  buttons->addStretch(1);
  buttons->addWidget(btnClose);
  layout->addLayout(buttons);

  connect(btnNew, &QPushButton::clicked, this, &TfrmMessageRulesList::btnNewClick);
  connect(btnProperties, &QPushButton::clicked, this, &TfrmMessageRulesList::btnPropertiesClick);
  connect(btnDelete, &QPushButton::clicked, this, &TfrmMessageRulesList::btnDeleteClick);
  // Close goes through done like Escape and the window's close button do, so the rules are saved
  // whichever way the window ends.
  connect(btnClose, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
  connect(btnMoveUp, &QPushButton::clicked, this, [this] { MoveFocused(-1); });
  connect(btnMoveDown, &QPushButton::clicked, this, [this] { MoveFocused(1); });
  connect(lstRules, &QListWidget::itemDoubleClicked, this, [this] { btnPropertiesClick(); });
  // The filter sees Ctrl+Up and Ctrl+Down before the list does, so the list does not also move its
  // current row.
  lstRules->installEventFilter(this);
  // itemChanged fires for check-box toggles and also for the setCheckState and setData calls in
  // SetRowItem; filling_ tells the two apart.
  connect(lstRules, &QListWidget::itemChanged, this, &TfrmMessageRulesList::lstRulesItemChanged);

  // A stored size is used when the options file is present; either way the window is at least 300
  // by 200.
  int w = kDesignWidth, h = kDesignHeight;
  if (OptionsIni) {
    w = OptionsIni->ReadInteger("RulesListWindow", "Width", w);
    h = OptionsIni->ReadInteger("RulesListWindow", "Height", h);
  }
  resize(std::max(w, 300), std::max(h, 200));
}

void TfrmMessageRulesList::LoadRulesList(const std::string& path, bool incoming) {
  path_ = path;
  incoming_ = incoming;
  rows_.clear();
  for (const cMessageRule& rule : LoadRules(path)) rows_.push_back({rule, DescribeRule(rule)});
  // The first row gets focus when there is one; with no rules nothing is selected.
  FillList(rows_.empty() ? -1 : 0);
}

void TfrmMessageRulesList::SetRowItem(int row) {
  QListWidgetItem* item = lstRules->item(row);
  const cRuleNodeInfo& info = rows_[row];
  // ItemIsUserCheckable lets the user toggle the check box, which lstRulesItemChanged then copies
  // into the row's rule.
  item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
  item->setCheckState(info.rule.Active ? Qt::Checked : Qt::Unchecked);
  item->setData(kRulesRole, QStringList{Q(info.texts.Field), Q(info.texts.Comparison), Q(info.texts.Criteria),
                                        Q(info.texts.Action)});
  item->setText(Q(" If the " + info.texts.Field + " " + info.texts.Comparison + " " + info.texts.Criteria +
                  " then " + info.texts.Action));
}

// filling_ stays set during the rebuild, so the itemChanged signals from addItem and SetRowItem do
// not write back into rows_.
void TfrmMessageRulesList::FillList(int focus_row) {
  filling_ = true;
  lstRules->clear();
  for (size_t i = 0; i < rows_.size(); ++i) {
    lstRules->addItem(QString());
    SetRowItem(static_cast<int>(i));
  }
  filling_ = false;
  if (focus_row >= 0 && focus_row < lstRules->count()) {
    // ClearAndSelect leaves only the focus row selected after the rebuild.
    lstRules->setCurrentRow(focus_row, QItemSelectionModel::ClearAndSelect);
    lstRules->setFocus();
  }
}

void TfrmMessageRulesList::lstRulesItemChanged(QListWidgetItem* item) {
  if (filling_) return;
  int row = lstRules->row(item);
  if (row >= 0 && row < static_cast<int>(rows_.size())) rows_[row].rule.Active = item->checkState() == Qt::Checked;
}

void TfrmMessageRulesList::btnNewClick() {
  cMessageRule rule;
  // A new rule opens with empty presets, is switched on, and is appended at the end with focus on
  // it.
  if (!EditRule(incoming_, rule, false, {}, this)) return;
  rule.Active = true;
  rows_.push_back({rule, DescribeRule(rule)});
  FillList(static_cast<int>(rows_.size()) - 1);
}

void TfrmMessageRulesList::btnPropertiesClick() {
  int row = lstRules->currentRow();
  if (row < 0 || row >= static_cast<int>(rows_.size())) return;
  cMessageRule rule = rows_[row].rule;
  if (!EditRule(incoming_, rule, true, {}, this)) return;
  // The rule's Active state is kept from the row, so only the check box can change it.
  rule.Active = rows_[row].rule.Active;
  rows_[row] = {rule, DescribeRule(rule)};
  // setCheckState and setData both emit itemChanged, so filling_ guards this single-row refresh
  // the same way it guards FillList.
  filling_ = true;
  SetRowItem(row);
  filling_ = false;
  lstRules->viewport()->update();
}

void TfrmMessageRulesList::btnDeleteClick() {
  // A current row is required, but every selected row is removed, not just the current one.
  if (lstRules->currentRow() < 0) return;
  std::vector<cRuleNodeInfo> kept;
  int first_removed = -1;
  for (int i = 0; i < lstRules->count(); ++i) {
    if (lstRules->item(i)->isSelected()) {
      if (first_removed < 0) first_removed = i;
    } else {
      kept.push_back(rows_[i]);
    }
  }
  if (first_removed < 0) return;
  rows_ = std::move(kept);
  // Focus goes to where the first removed row was, or to the new last row. For example, removing
  // rows 3 and 4 of five leaves three rows and focuses min(3, 2) = 2. If every row was removed the
  // value is -1 and nothing gets focus.
  FillList(std::min(first_removed, static_cast<int>(rows_.size()) - 1));
}

void TfrmMessageRulesList::MoveFocused(int delta) {
  int row = lstRules->currentRow();
  int target = row + delta;
  // Nothing moves without a current row, or when the target falls outside the rows or past
  // kMaxPosition; row 0 moved up gives target -1 and is ignored.
  if (row < 0 || target < 0 || target >= static_cast<int>(rows_.size()) || target > kMaxPosition) return;
  std::swap(rows_[row], rows_[target]);
  // The focus stays where the row was, now on the row it changed places with.
  FillList(row);
}

bool TfrmMessageRulesList::eventFilter(QObject* watched, QEvent* event) {
  if (watched == lstRules && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // A handled Ctrl+Up or Ctrl+Down returns true, which consumes the key so the list does not
    // also act on it.
    if ((key->modifiers() & Qt::ControlModifier) && lstRules->currentRow() >= 0 &&
        (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down)) {
      MoveFocused(key->key() == Qt::Key_Up ? -1 : 1);
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void TfrmMessageRulesList::done(int result) {
  // saved_ makes the save happen at most once, even if done runs again.
  if (!saved_) {
    saved_ = true;
    try {
      cRulesArray rules;
      for (const cRuleNodeInfo& r : rows_) rules.push_back(r.rule);
      // Rules are saved in list order, which is their order in the file. An empty path, meaning
      // nothing was loaded, skips the write.
      if (!path_.empty()) SaveRules(path_, rules);
    } catch (const std::exception& e) {
      // A save error is reported and the window still closes.
      ReportError(QuotedStr(e.what()) + " has occured while saving the rules file " + QuotedStr(path_));
    }
    if (OptionsIni) {
      OptionsIni->WriteInteger("RulesListWindow", "Height", height());
      OptionsIni->WriteInteger("RulesListWindow", "Width", width());
    }
  }
  QDialog::done(result);
}

void ShowRulesList(const std::string& account, bool incoming) {
  // Without an account no window is shown.
  if (account.empty()) return;
  TfrmMessageRulesList window(QApplication::activeWindow());
  window.LoadRulesList(incoming ? IncomingRulesFile(account) : OutgoingRulesFile(account), incoming);
  window.exec();
}

}  // namespace qm
