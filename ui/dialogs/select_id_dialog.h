// The partition type chooser: every known type by name; returns the ID picked.
#pragma once
#include <QDialog>
#include <cstdint>
#include <memory>

namespace Ui {
class SelectIdDialog;
}
class QListWidget;

class TFSelectID : public QDialog {
  Q_OBJECT

 public:
  void done(int result) override;              // FormHide
  explicit TFSelectID(QWidget* parent = nullptr);  // FormCreate
  ~TFSelectID() override;

  QListWidget* ListBox() const;
  // In: the current ID (picks the row); out: the selected row's ID, written at every hide.
  std::uint8_t SelectedID = 0;

 protected:
  void showEvent(QShowEvent* event) override;  // FormShow

 private:
  std::unique_ptr<Ui::SelectIdDialog> ui_;
};

extern TFSelectID* FSelectID;
