// The resize analysis: a small box shown while the table works out how far an existing
// partition may shrink and grow.
#pragma once
#include <QDialog>
#include <cstdint>
#include <memory>

#include "engine/tables/table_entry.h"

namespace Ui {
class SearchPartParamDialog;
}
class TBusyAnimation;

class TFSearchPartParam : public QDialog {
  Q_OBJECT

 public:
  explicit TFSearchPartParam(QWidget* parent = nullptr);  // FormCreate
  ~TFSearchPartParam() override;

  // Shows the box, runs the analysis and hides it again: QDialog::Accepted when the entry could
  // be read, else QDialog::Rejected.
  int ShowModal();
  TBusyAnimation* Animation() const;

  ::TableRef TableRef = nullptr;
  std::uint8_t Index = 0;
  TTableEntry Entry;
  std::uint32_t LowLimit = 0;
  std::uint32_t HighLimit = 0;
  std::uint32_t MinSize = 0;
  std::uint32_t MaxSize = 0;

 private:
  int Analyse();
  std::unique_ptr<Ui::SearchPartParamDialog> ui_;
};

extern TFSearchPartParam* FSearchPartParam;
