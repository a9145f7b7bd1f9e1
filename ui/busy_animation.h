// The small animations of the progress windows (search, format, copy): frames drawn by the
// program itself on a timer, so no video clip or codec is needed.
#pragma once
#include <QTimer>
#include <QWidget>

class TBusyAnimation : public QWidget {
  Q_OBJECT

 public:
  explicit TBusyAnimation(QWidget* parent = nullptr);

  // Frames first..last of the cycle (the clip's frame numbers; only their count matters here).
  void SetFrames(int first, int last);
  void Start();
  void Stop();
  bool Active() const { return timer_.isActive(); }
  int Frame() const { return frame_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QTimer timer_;
  int first_ = 1;
  int last_ = 8;
  int frame_ = 1;
};
