/*
 * Builds a modal box from a TMessageBox and reports the pressed button's id as the result of
 * exec(). Both constructors end in Build, which creates the widgets and files each answer button
 * in a map under its id. Button() and reject() read that map later. The Help button stays out of
 * it, so it does not count as an answer.
 */
#include "ui/message_dialog.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "ui/dialog_frame.h"
#include "ui/display_text.h"

namespace {

// An id without a case of its own gets the caption "OK", but a click still reports that id.
QString ButtonCaption(int id) {
  switch (id) {
    case idbtn::Yes: return QStringLiteral("&Ja");
    case idbtn::No: return QStringLiteral("&Nein");
    case idbtn::Cancel: return QStringLiteral("Abbrechen");
    default: return QStringLiteral("OK");
  }
}

// With hasIcon false the returned pixmap is only a filler for the return type and must not be
// shown.
QStyle::StandardPixmap KindIcon(std::uint8_t kind, bool& hasIcon) {
  hasIcon = true;
  switch (kind) {
    case mbkind::Warning: return QStyle::SP_MessageBoxWarning;
    case mbkind::Error: return QStyle::SP_MessageBoxCritical;
    case mbkind::Information: return QStyle::SP_MessageBoxInformation;
    case mbkind::Confirmation: return QStyle::SP_MessageBoxQuestion;
    default: hasIcon = false; return QStyle::SP_MessageBoxInformation;
  }
}

}  // namespace

TMessageDialog::TMessageDialog(const TMessageBox& box, QWidget* parent) : QDialog(parent) {
  Build(FromDisplayText(box.Caption), FromDisplayText(box.Text), box);
}

// Takes both strings ready as QString; from the TMessageBox only the kind, the buttons and the
// help fields are used.
TMessageDialog::TMessageDialog(const QString& caption, const QString& text,
                               const TMessageBox& buttons, QWidget* parent)
    : QDialog(parent) {
  Build(caption, text, buttons);
}

void TMessageDialog::Build(const QString& caption, const QString& text, const TMessageBox& box) {
  setWindowTitle(caption);
  setModal(true);

  auto* body = new QHBoxLayout;
  bool hasIcon = false;
  const QStyle::StandardPixmap icon = KindIcon(box.Kind, hasIcon);
  if (hasIcon) {
    auto* iconLabel = new QLabel(this);
    const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    iconLabel->setPixmap(style()->standardIcon(icon, nullptr, this).pixmap(size, size));
    iconLabel->setAlignment(Qt::AlignTop);
    body->addWidget(iconLabel);
  }
  text_ = new QLabel(this);
  // Without a fixed format QLabel guesses, and a message containing tags could be drawn as rich
  // text.
  text_->setTextFormat(Qt::PlainText);
  text_->setText(text);
  text_->setWordWrap(true);
  text_->setMinimumWidth(260);
  text_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  body->addWidget(text_, 1);

  auto* row = new QHBoxLayout;
  row->addStretch();
  for (int id : box.Buttons) {
    auto* button = new QPushButton(ButtonCaption(id), this);
    // The id is captured by value because the loop variable is gone when the click arrives;
    // done(id) closes the box and makes exec() return id.
    connect(button, &QPushButton::clicked, this, [this, id] { done(id); });
    buttons_[id] = button;
    row->addWidget(button);
  }
  // The first listed button answers Enter, so the order of Buttons matters. An empty list has no
  // front element to read.
  if (!box.Buttons.empty()) {
    QPushButton* first = buttons_[box.Buttons.front()];
    first->setDefault(true);
    first->setFocus();
  }
  if (box.HasHelp) {
    help_ = new QPushButton(QStringLiteral("Hilfe"), this);
    help_->setAutoDefault(false);
    // Copied so that the lambda does not refer to box, which may be gone before the button is
    // clicked.
    const std::int32_t context = box.HelpContext;
    connect(help_, &QPushButton::clicked, this, [context] { MessageBoxHelpCallback(context); });
    row->addWidget(help_);
  }
  row->addStretch();

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(body);
  layout->addLayout(row);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  UseFixedDialogFrame(this);
}

QPushButton* TMessageDialog::Button(int id) const {
  auto it = buttons_.find(id);
  return it == buttons_.end() ? nullptr : it->second;
}

QString TMessageDialog::Text() const { return text_->text(); }

// QDialog::reject() is not called, as it would end exec() with 0 instead of the id of a shown
// button. When neither condition holds nothing happens and the box stays open.
void TMessageDialog::reject() {
  if (buttons_.count(idbtn::Cancel)) done(idbtn::Cancel);
  else if (buttons_.size() == 1 && buttons_.count(idbtn::OK)) done(idbtn::OK);
}
