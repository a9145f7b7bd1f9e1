/*
 * Keeps a number within a range and lets two arrow buttons move it. Every change of position or
 * bounds goes through setPosition, which clamps; only stepBy also emits clicked.
 */
#include "losmark/app/widgets/up_down.h"

#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace losmark {

UpDown::UpDown(QWidget* parent) : QWidget(parent), up_(new QToolButton(this)), down_(new QToolButton(this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  for (QToolButton* button : {up_, down_}) {
    button->setAutoRepeat(true);
    // A click on an arrow leaves the keyboard focus where it was, such as in the edit field.
    button->setFocusPolicy(Qt::NoFocus);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    button->setFixedWidth(16);
    layout->addWidget(button);
  }
  up_->setArrowType(Qt::UpArrow);
  down_->setArrowType(Qt::DownArrow);
  connect(up_, &QToolButton::clicked, this, [this] { stepBy(1); });
  connect(down_, &QToolButton::clicked, this, [this] { stepBy(-1); });
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
}

// std::clamp needs ordered bounds. With minimum 10 and maximum 5 the upper bound becomes 10, so
// the position is 10.
void UpDown::setPosition(int position) { position_ = std::clamp(position, minimum_, std::max(minimum_, maximum_)); }

void UpDown::setMinimum(int minimum) {
  minimum_ = minimum;
  setPosition(position_);
}

void UpDown::setMaximum(int maximum) {
  maximum_ = maximum;
  setPosition(position_);
}

void UpDown::setRange(int minimum, int maximum) {
  minimum_ = minimum;
  maximum_ = maximum;
  setPosition(position_);
}

// Reports even when the limit stops the step: at 100 of 100, a step up leaves 100 and still emits
// clicked.
void UpDown::stepBy(int steps) {
  setPosition(position_ + steps);
  emit clicked();
}

}  // namespace losmark
