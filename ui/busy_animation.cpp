/*
 * Draws a row of boxes with the lit one moving on at each 120 ms timer tick; the timer advances
 * frame_, and painting derives the lit box from it.
 */
#include "ui/busy_animation.h"

#include <QPainter>

TBusyAnimation::TBusyAnimation(QWidget* parent) : QWidget(parent) {
  timer_.setInterval(120);
  connect(&timer_, &QTimer::timeout, this, [this] {
    frame_ = frame_ >= last_ ? first_ : frame_ + 1;
    update();
  });
}

void TBusyAnimation::SetFrames(int first, int last) {
  first_ = first;
  // A reversed range becomes a single frame, so paintEvent counts at least one box.
  last_ = last < first ? first : last;
  frame_ = first_;
  update();
}

void TBusyAnimation::Start() {
  frame_ = first_;
  timer_.start();
  update();
}

void TBusyAnimation::Stop() { timer_.stop(); }

void TBusyAnimation::paintEvent(QPaintEvent*) {
  // A row of boxes with one lit box walking along it.
  QPainter p(this);
  const int count = last_ - first_ + 1;
  const int gap = 3;
  // Eight frames in 107 pixels give (107 - 3 * 9) / 8 = 10 per box.
  const int w = count > 0 ? (width() - gap * (count + 1)) / count : width();
  const int h = height() / 2;
  const int y = (height() - h) / 2;
  for (int i = 0; i < count; ++i) {
    const QRect box(gap + i * (w + gap), y, w, h);
    p.fillRect(box, i == frame_ - first_ ? palette().highlight() : palette().button());
    p.setPen(palette().shadow().color());
    p.drawRect(box.adjusted(0, 0, -1, -1));
  }
}
