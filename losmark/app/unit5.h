#pragma once

#include "losmark/app/app_context.h"

#include <QWidget>

#include <memory>

namespace Ui {
class TForm5;
}

namespace losmark {

// The info window: the licence agreement, with the maker's contact card beneath it.
class TForm5 : public QWidget {
  Q_OBJECT
 public:
  explicit TForm5(AppContext& ctx, QWidget* parent = nullptr);
  ~TForm5() override;

  std::unique_ptr<Ui::TForm5> ui;

 private:
  AppContext& ctx_;
};

}  // namespace losmark
