// TSampleListForm: the small window of the loading guide that lists the samples of one zone
// (rack index) in a list box filling it. OnClose tells its owner that the window is going.
//
//   auto* list = new TSampleListForm(owner);  list->SetZoneNumber(3);
//   list->TheListBox()->addItems(names);  list->OnClose = [&](TSampleListForm&) { ... };
#pragma once

#include <QListWidget>

#include <cstdint>
#include <functional>

#include "ostrel64/forms/widgets/UBaseForm.h"

namespace ostrel64 {

class TSampleListForm : public TBaseForm {
  Q_OBJECT
  Q_CLASSINFO("LxClassName", "TSampleListForm")

 public:
  explicit TSampleListForm(QWidget* parent = nullptr);

  QListWidget* TheListBox() const { return FLabelsListBox; }
  std::int32_t ZoneNumber() const { return FZoneNumber; }
  void SetZoneNumber(std::int32_t zone) { FZoneNumber = zone; }
  std::function<void(TSampleListForm&)> OnClose;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  QListWidget* FLabelsListBox;
  std::int32_t FZoneNumber = 0;
};

}  // namespace ostrel64
