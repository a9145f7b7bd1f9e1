/*
 * Shows the keys of one settings section in a list and hands control back to the main dialog on
 * closing. ShowSection can be called again for another section; closeEvent makes the main dialog
 * usable and refills its lists.
 */
#include "losmark/app/unit7.h"

#include "ui_unit7.h"

#include "losmark/app/settings_access.h"
#include "losmark/app/unit2.h"

#include <QCloseEvent>

namespace losmark {

TForm7::TForm7(AppContext& ctx, QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui::TForm7>()), ctx_(ctx) {
  ui->setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  connect(ui->Button1, &QPushButton::clicked, this, &QWidget::close);
}

TForm7::~TForm7() = default;

void TForm7::ShowSection(const QString& section) {
  show();
  setWindowTitle(section);
  // Cleared first, because addItems appends and would mix two sections.
  ui->ListBox1->clear();
  ui->ListBox1->addItems(ReadKeys(section));
  ui->ListBox1->setFocus();
}

void TForm7::setDeleteEnabled(bool enabled) { ui->Button2->setEnabled(enabled); }

void TForm7::closeEvent(QCloseEvent* event) {
  // The main dialog was disabled while this window was open.
  if (ctx_.Form2) {
    ctx_.Form2->setEnabled(true);
    ctx_.Form2->show();
    ctx_.Form2->ReloadEntryLists();
  }
  event->accept();
}

}  // namespace losmark
