#pragma once

#include "losmark/app/app_context.h"

#include <QWidget>

#include <memory>

namespace Ui {
class TForm4;
}

namespace losmark {

// The update window: asks the maker's web server whether a newer version exists.
class TForm4 : public QWidget {
  Q_OBJECT
 public:
  explicit TForm4(AppContext& ctx, QWidget* parent = nullptr);
  ~TForm4() override;

  std::unique_ptr<Ui::TForm4> ui;

 private:
  AppContext& ctx_;
};

}  // namespace losmark
