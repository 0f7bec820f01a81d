/*
 * Edits a worksheet's solution components one at a time, with a tab for each component and a form
 * for the current one. The dialog keeps its own copies in components_, while current_ holds the
 * index being edited, or -1 for none; racks_ holds the rack type behind each entry of the rack
 * combo. Switching tabs, adding, shifting and OK first write the form back through StoreComponent,
 * which validates the input and can refuse, leaving things as they were. muted_ makes TabChanged
 * ignore tab changes made by code. Callers add components and racks, run the dialog, then take
 * copies from Components().
 */
#include "mixora/ui/fsolncomponents.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QVBoxLayout>

#include "mixora/services/outils.h"
#include "mixora/ui/CSpinEdit.h"
#include "mixora/ui/fMsgBox.h"
#include "mixora/ui/fcalcconc.h"
#include "mixora/ui/odialogs.h"
#include "mixora/worksheet/oracktypes.h"

namespace mixora::ui {

namespace {

// Rack lines "number<TAB>type<TAB>label" drawn in columns at 20 and 96 pixels.
class TRackLineDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // The background and selection are painted with empty text, and the text is then split at tabs
  // into up to three parts placed in columns. For "3\tA\tB", "3" goes in pixels 0..20, "A" in
  // 20..96, and "B" from 96 to the right edge.
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem plain = option;
    initStyleOption(&plain, index);
    const QStringList parts = plain.text.split(QLatin1Char('\t'));
    plain.text.clear();
    // An invalid index stops the base paint from reading the text from the model again, which
    // would draw it a second time over the columns.
    QStyledItemDelegate::paint(painter, plain, QModelIndex());
    const QRect r = option.rect.adjusted(1, 1, -1, -1);
    const int stops[3] = {0, 20, 96};
    painter->save();
    if (option.state & QStyle::State_Selected) painter->setPen(option.palette.highlightedText().color());
    for (int i = 0; i < parts.size() && i < 3; ++i) {
      const int right = i < 2 ? r.left() + stops[i + 1] : r.right();
      painter->drawText(QRect(r.left() + stops[i], r.top(), right - r.left() - stops[i], r.height()),
                        Qt::AlignVCenter | Qt::AlignLeft, parts[i]);
    }
    painter->restore();
  }
};

// Three decimals, so 12.5 shows as "12.500".
QString ConcText(float v) { return QString::number(static_cast<double>(v), 'f', 3); }

}  // namespace

TSolnComponentsForm::TSolnComponentsForm(QWidget* owner) : TBaseForm(owner) {
  setWindowTitle(QStringLiteral("Worksheet component columns"));
  auto* layout = new QVBoxLayout(this);
  tabs = new QTabBar(this);
  tabs->setObjectName(QStringLiteral("tabs"));
  tabs->setExpanding(false);
  layout->addWidget(tabs);
  auto* form = new QFormLayout;
  const auto edit = [&](const char* name, const char* label, int max) {
    auto* e = new QLineEdit(this);
    e->setObjectName(QString::fromLatin1(name));
    // A max of 0 leaves the length unlimited, which is the case for the tube number and
    // concentration fields.
    if (max > 0) e->setMaxLength(max);
    form->addRow(QString::fromLatin1(label), e);
    return e;
  };
  editName = edit("editName", "Description", 8);
  editComment = edit("editComment", "Comment", 40);
  cbRackNum = new QComboBox(this);
  cbRackNum->setObjectName(QStringLiteral("cbRackNum"));
  cbRackNum->setItemDelegate(new TRackLineDelegate(cbRackNum));
  cbRackNum->setMinimumWidth(260);
  form->addRow(QStringLiteral("Rack number"), cbRackNum);
  editTubeNum = edit("editTubeNum", "Tube number", 0);
  editConc = edit("editConc", "Concentration", 0);
  editConcUnits = edit("editConcUnits", "Conc units", 8);
  auto* modes = new QHBoxLayout;
  rdoConc = new QRadioButton(QStringLiteral("Conc"), this);
  rdoConc->setObjectName(QStringLiteral("rdoConc"));
  rdoVolume = new QRadioButton(QStringLiteral("Volume"), this);
  rdoVolume->setObjectName(QStringLiteral("rdoVolume"));
  modes->addWidget(rdoConc);
  modes->addWidget(rdoVolume);
  form->addRow(QStringLiteral("Display as"), modes);
  layout->addLayout(form);
  auto* row = new QHBoxLayout;
  const auto button = [&](const char* name, const char* caption) {
    auto* b = new QPushButton(QString::fromLatin1(caption), this);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    row->addWidget(b);
    return b;
  };
  btnConcCalc = button("btnConcCalc", "&Conc Calculator");
  btnAdd = button("btnAdd", "&Add");
  btnDelete = button("btnDelete", "&Delete");
  btnShiftLeft = button("btnShiftLeft", "&<");
  btnShiftRight = button("btnShiftRight", "&>");
  layout->addLayout(row);
  AddOkCancelHelp(this, layout, btnOK, btnCancel, btnHelp);

  connect(tabs, &QTabBar::currentChanged, this, &TSolnComponentsForm::TabChanged);
  // textEdited fires only on user typing, so the tab caption follows the Description field without
  // reacting to setText from code.
  connect(editName, &QLineEdit::textEdited, this, [this](const QString& t) {
    if (current_ >= 0) tabs->setTabText(current_, t);
  });
  connect(btnAdd, &QPushButton::clicked, this, &TSolnComponentsForm::AddClick);
  connect(btnDelete, &QPushButton::clicked, this, &TSolnComponentsForm::DeleteClick);
  connect(btnShiftLeft, &QPushButton::clicked, this, [this] { Shift(-1); });
  connect(btnShiftRight, &QPushButton::clicked, this, [this] { Shift(1); });
  connect(btnConcCalc, &QPushButton::clicked, this, &TSolnComponentsForm::CalcClick);
  // Starts with no component, which gives a cleared form with every field disabled.
  SelectTab(-1);
}

TSolnComponentsForm::~TSolnComponentsForm() = default;

TSolnComponent* TSolnComponentsForm::Current() const {
  if (current_ < 0 || current_ >= static_cast<int>(components_.size())) return nullptr;
  return components_[static_cast<std::size_t>(current_)].get();
}

// The component is copied with Assign, so the caller's object is never changed. Adding the first
// tab makes QTabBar emit currentChanged, and muted_ keeps that from running TabChanged before
// current_ is set.
void TSolnComponentsForm::AddComponent(const TSolnComponent& component) {
  auto copy = std::make_unique<TSolnComponent>();
  copy->Assign(component);
  components_.push_back(std::move(copy));
  muted_ = true;
  tabs->addTab(QString::fromStdString(component.Name));
  muted_ = false;
  if (components_.size() == 1) SelectTab(0);
}

void TSolnComponentsForm::AddRack(const TRackType* rackType, const QString& label) {
  racks_.push_back(rackType);
  const QString caption = rackType ? QString::fromStdString(rackType->GetCaption()) : QString();
  // Entries are numbered from 1 by the rack count after the push, so combo index i is rack i+1 and
  // racks_[i]. A null rack type gets an empty caption, and StoreComponent later refuses that rack.
  cbRackNum->addItem(QStringLiteral("%1\t%2\t%3").arg(racks_.size()).arg(caption, label));
}

// Every tab is removed and re-added under muted_, so the rebuild causes no store or select; the
// current tab is then restored.
void TSolnComponentsForm::RebuildTabs() {
  muted_ = true;
  while (tabs->count() > 0) tabs->removeTab(0);
  for (const auto& c : components_) tabs->addTab(QString::fromStdString(c->Name));
  if (current_ >= 0) tabs->setCurrentIndex(current_);
  muted_ = false;
}

void TSolnComponentsForm::SelectTab(int index) {
  // Any index outside components_ becomes -1, meaning no component.
  current_ = index >= 0 && index < static_cast<int>(components_.size()) ? index : -1;
  muted_ = true;
  if (current_ >= 0) tabs->setCurrentIndex(current_);
  muted_ = false;
  const TSolnComponent* c = Current();
  if (!c) {
    for (QLineEdit* e : {editName, editComment, editTubeNum, editConc, editConcUnits}) e->clear();
    cbRackNum->setCurrentIndex(-1);
    // Auto-exclusive radio buttons cannot be unchecked directly, so exclusivity is turned off
    // while both are cleared.
    rdoConc->setAutoExclusive(false);
    rdoConc->setChecked(false);
    rdoVolume->setChecked(false);
    rdoConc->setAutoExclusive(true);
  } else {
    editName->setText(QString::fromStdString(c->Name));
    editComment->setText(QString::fromStdString(c->Description));
    // SourceRack is 1-based, so rack 3 selects combo index 2; a rack outside the combo's entries
    // shows no selection.
    cbRackNum->setCurrentIndex(c->SourceRack >= 1 && c->SourceRack <= cbRackNum->count() ? c->SourceRack - 1 : -1);
    editTubeNum->setText(QString::fromStdString(c->GetPrefix(Marker.toStdString())));
    editConc->setText(ConcText(c->BulkConc));
    editConcUnits->setText(QString::fromStdString(c->UnitsText));
    if (c->Flags & kUnitsConcentration) rdoConc->setChecked(true);
    else rdoVolume->setChecked(true);
  }
  EnableFields();
}

void TSolnComponentsForm::EnableFields() {
  const TSolnComponent* c = Current();
  // Diluent components allow only the comment to change, but they can still be shifted.
  const bool editable = c && !c->IsDiluent();
  for (QWidget* w : std::initializer_list<QWidget*>{editName, cbRackNum, editTubeNum, editConc, editConcUnits, rdoConc,
                                                    rdoVolume, btnDelete, btnConcCalc}) {
    w->setEnabled(editable);
  }
  editComment->setEnabled(c != nullptr);
  btnShiftLeft->setEnabled(c != nullptr);
  btnShiftRight->setEnabled(c != nullptr);
}

// Returns true when there is no current component. Every check runs before any assignment, so a
// refusal leaves the component unchanged and the form keeps the user's input.
bool TSolnComponentsForm::StoreComponent() {
  TSolnComponent* c = Current();
  if (!c) return true;
  if (c->IsDiluent()) {
    c->Description = editComment->text().toStdString();
    return true;
  }
  const auto refuse = [this](QWidget* field, const QString& text) {
    ShowMsgBox(this, text, mtError, 0, mbOKOnly);
    field->setFocus();
    return false;
  };
  const int rack = cbRackNum->currentIndex() + 1;
  // An empty combo selection is index -1, which gives rack 0 and is refused.
  if (rack < 1 || rack > 99) {
    return refuse(cbRackNum, QStringLiteral("Rack number must be whole number within range 1 to %1").arg(99));
  }
  // Rack numbers past racks_, and racks added with a null type, both end in the "no associated
  // rack type" message.
  const TRackType* type = rack <= static_cast<int>(racks_.size()) ? racks_[static_cast<std::size_t>(rack - 1)] : nullptr;
  if (!type) return refuse(cbRackNum, QStringLiteral("Rack number %1 has no associated rack type").arg(rack));
  QString tubeText = editTubeNum->text().trimmed();
  // A tube number that starts with Marker has the marker removed and sets kCompReuse. With Marker
  // "*", the text "*5" means tube 5 with reuse; an empty Marker never marks.
  const bool marked = !Marker.isEmpty() && tubeText.startsWith(Marker);
  if (marked) tubeText = tubeText.mid(Marker.size());
  const auto tube = ReadWholeNumber(tubeText);
  // The valid tube range depends on the chosen rack type, 1..NumberOfTubes().
  if (!tube || *tube < 1 || *tube > type->NumberOfTubes()) {
    return refuse(editTubeNum,
                  QStringLiteral("Tube number must be whole number within range 1 to %1").arg(type->NumberOfTubes()));
  }
  float conc = 0;
  // A nonzero code from StrToFloatCode means the text did not parse; parsed values must also lie
  // in 0..9999.
  if (StrToFloatCode(editConc->text().toStdString(), conc) != 0 || conc < 0 || conc > 9999) {
    return refuse(editConc, QStringLiteral("Conc must be within range %1 to %2").arg(ConcText(0), ConcText(9999)));
  }
  c->Name = editName->text().toStdString();
  c->Description = editComment->text().toStdString();
  c->SourceRack = rack;
  c->SourceTube = *tube;
  c->BulkConc = conc;
  c->UnitsText = editConcUnits->text().toStdString();
  // The display mode: a percent or ratio column keeps its kind while its mode is unchanged.
  const bool asConc = rdoConc->isChecked() && conc > 0;
  if (asConc != ((c->Flags & kUnitsConcentration) != 0)) c->SetUnitsKind(asConc ? kUnitsConcentration : kUnitsVolume);
  c->SetFlag(kCompReuse, marked);
  return true;
}

void TSolnComponentsForm::TabChanged(int index) {
  // A tab change made by code, or a click on the current tab, is ignored. If the current form is
  // refused, the tab bar goes back to current_ under muted_, so the user stays on the faulty
  // component.
  if (muted_ || index == current_) return;
  if (!StoreComponent()) {
    muted_ = true;
    tabs->setCurrentIndex(current_);
    muted_ = false;
    return;
  }
  SelectTab(index);
}

// Returns independent copies made with Assign, so callers cannot change the dialog's components.
std::vector<TSolnComponent> TSolnComponentsForm::Components() const {
  std::vector<TSolnComponent> out;
  for (const auto& c : components_) {
    out.emplace_back();
    out.back().Assign(*c);
  }
  return out;
}

void TSolnComponentsForm::AddClick() {
  if (!StoreComponent()) return;
  // At kMaxComponentTabs nothing is added and nothing is shown, though the current form has
  // already been stored.
  if (components_.size() >= static_cast<std::size_t>(kMaxComponentTabs)) return;
  auto fresh = std::make_unique<TSolnComponent>();
  // A new component borrows the rack, tube, concentration, units and flags of the current
  // non-diluent component; otherwise it takes NewRackNum, tube 1, NewConc and NewUnits. Its name
  // is always NewName.
  const TSolnComponent* lender = Current();
  if (lender && !lender->IsDiluent()) {
    fresh->SourceRack = lender->SourceRack;
    fresh->SourceTube = lender->SourceTube;
    fresh->BulkConc = lender->BulkConc;
    fresh->UnitsText = lender->UnitsText;
    fresh->Flags = lender->Flags;
  } else {
    fresh->SourceRack = NewRackNum;
    fresh->SourceTube = 1;
    fresh->BulkConc = NewConc;
    fresh->UnitsText = NewUnits.toStdString();
  }
  fresh->Name = NewName.toStdString();
  fresh->Number = 0;  // new: the worksheet gives it empty cells
  components_.push_back(std::move(fresh));
  // current_ is set before RebuildTabs so that the rebuilt tab bar lands on the new tab.
  current_ = static_cast<int>(components_.size()) - 1;
  RebuildTabs();
  SelectTab(current_);
  editName->setFocus();
}

void TSolnComponentsForm::DeleteClick() {
  if (!Current()) return;
  // Only Yes deletes. The form's unsaved edits go away with the component, because nothing is
  // stored first.
  if (ShowMsgBox(this, QStringLiteral("Delete this component?"), mtConfirmation, 0, mbYesNo) != mrYes) return;
  components_.erase(components_.begin() + current_);
  // After a delete the first component becomes current, or none when the list is empty.
  current_ = components_.empty() ? -1 : 0;
  RebuildTabs();
  SelectTab(current_);
}

void TSolnComponentsForm::Shift(int by) {
  const int to = current_ + by;
  // No move happens past either end or without a current component; the form is stored before the
  // swap, so the edits move with the component.
  if (!Current() || to < 0 || to >= static_cast<int>(components_.size())) return;
  if (!StoreComponent()) return;
  std::swap(components_[static_cast<std::size_t>(current_)], components_[static_cast<std::size_t>(to)]);
  current_ = to;
  RebuildTabs();
  SelectTab(current_);
}

void TSolnComponentsForm::CalcClick() {
  TSolnComponent* c = Current();
  if (!c || c->IsDiluent()) return;
  TCalcConcForm calc(Table, this);
  if (RunModal(calc) != mrOk) return;
  const TCompoundEl* el = calc.GetSelected();
  if (!el) return;
  editName->setText(QString::fromStdString(el->name));
  // setText does not emit textEdited, so the tab caption is updated here by hand.
  tabs->setTabText(current_, editName->text());
  editComment->setText(calc.GetDescription());
  editConc->setText(ConcText(el->value));
  editConcUnits->setText(QString::fromStdString(el->units));
  // Conc is checked only for a positive value; otherwise the radio buttons keep their previous
  // state.
  if (el->value > 0) rdoConc->setChecked(true);
}

void TSolnComponentsForm::done(int result) {
  // OK stores the current form, and a refusal keeps the dialog open.
  if (result != mrCancel && !StoreComponent()) return;
  TBaseForm::done(result);
}

// Cancel closes without storing the current form.
void TSolnComponentsForm::reject() { TBaseForm::done(mrCancel); }

}  // namespace mixora::ui
