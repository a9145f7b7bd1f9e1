#pragma once

#include <QWidget>

class QToolButton;

namespace losmark {

// A pair of arrow buttons that steps a position within a range, kept apart from the
// edit field it serves: the field may hold any text, the position is always a number.
class UpDown : public QWidget {
  Q_OBJECT
  Q_PROPERTY(int position READ position WRITE setPosition)
  Q_PROPERTY(int minimum READ minimum WRITE setMinimum)
  Q_PROPERTY(int maximum READ maximum WRITE setMaximum)
 public:
  explicit UpDown(QWidget* parent = nullptr);

  int position() const { return position_; }
  int minimum() const { return minimum_; }
  int maximum() const { return maximum_; }
  void setPosition(int position);  // clamped, emits nothing
  void setMinimum(int minimum);
  void setMaximum(int maximum);
  void setRange(int minimum, int maximum);

  // What a click on an arrow does: step, then report it.
  void stepBy(int steps);

 signals:
  void clicked();

 private:
  QToolButton* up_;
  QToolButton* down_;
  int position_ = 0;
  int minimum_ = 0;
  int maximum_ = 100;
};

}  // namespace losmark
