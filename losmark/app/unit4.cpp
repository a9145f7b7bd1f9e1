/*
 * Sets up the generated form in a dialog frame whose only requested button is the close button.
 */
#include "losmark/app/unit4.h"

#include "ui_unit4.h"

namespace losmark {

TForm4::TForm4(AppContext& ctx, QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui::TForm4>()), ctx_(ctx) {
  ui->setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
}

TForm4::~TForm4() = default;

}  // namespace losmark
