/*
 * Builds the window from its generated form and limits its frame to a title bar with close button.
 */
#include "losmark/app/unit3.h"

#include "ui_unit3.h"

namespace losmark {

TForm3::TForm3(AppContext& ctx, QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui::TForm3>()), ctx_(ctx) {
  ui->setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
}

TForm3::~TForm3() = default;

}  // namespace losmark
