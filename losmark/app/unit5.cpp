/*
 * Loads the generated form into a plain dialog with title and close button, and keeps the shared
 * context.
 */
#include "losmark/app/unit5.h"

#include "ui_unit5.h"

namespace losmark {

TForm5::TForm5(AppContext& ctx, QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui::TForm5>()), ctx_(ctx) {
  ui->setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
}

TForm5::~TForm5() = default;

}  // namespace losmark
