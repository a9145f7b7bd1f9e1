#pragma once

#include "losmark/app/app_context.h"

#include <QWidget>

#include <memory>

namespace Ui {
class TForm3;
}

namespace losmark {

// The password-list window: derives several passwords and collects them in a list.
class TForm3 : public QWidget {
  Q_OBJECT
 public:
  explicit TForm3(AppContext& ctx, QWidget* parent = nullptr);
  ~TForm3() override;

  std::unique_ptr<Ui::TForm3> ui;

 private:
  AppContext& ctx_;
};

}  // namespace losmark
