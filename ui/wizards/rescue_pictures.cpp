/*
 * Paints the wizard's pictures with QPainter at fixed pixel positions, so no image files are
 * needed. Each call draws a new pixmap on a ground prepared by Blank and keeps no state between
 * calls. QPixmap needs a running GUI application, so none of these may be called before it exists.
 */
#include "ui/wizards/rescue_pictures.h"

#include <QPainter>
#include <QPainterPath>

namespace rescuepictures {
namespace {

// A new QPixmap holds undefined pixels, so it is filled before anything is painted on it.
QPixmap Blank(int w, int h, QColor fill = Qt::transparent) {
  QPixmap p(w, h);
  p.fill(fill);
  return p;
}

// Parts scale with r: a 32 by 32 floppy gets a shutter 16 wide and 10 high.
void DrawFloppy(QPainter& g, QRect r) {
  g.setPen(QPen(Qt::black, 1));
  g.setBrush(QColor(40, 60, 140));
  g.drawRect(r);
  g.setBrush(QColor(200, 200, 200));
  g.drawRect(r.x() + r.width() / 4, r.y(), r.width() / 2, r.height() / 3);  // shutter
  g.setBrush(Qt::white);
  g.drawRect(r.x() + r.width() / 6, r.y() + r.height() / 2, r.width() * 2 / 3, r.height() / 2 - 2);  // label
}

}  // namespace

QPixmap StatusDone() {
  QPixmap p = Blank(16, 16);
  QPainter g(&p);
  g.setRenderHint(QPainter::Antialiasing);
  g.setPen(QPen(QColor(0, 140, 0), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  g.drawPolyline(QPolygon({QPoint(3, 8), QPoint(7, 12), QPoint(13, 3)}));
  return p;
}

QPixmap StatusFail() {
  QPixmap p = Blank(16, 16);
  QPainter g(&p);
  g.setRenderHint(QPainter::Antialiasing);
  g.setPen(QPen(QColor(200, 0, 0), 3, Qt::SolidLine, Qt::RoundCap));
  g.drawLine(4, 4, 12, 12);
  g.drawLine(12, 4, 4, 12);
  return p;
}

QPixmap Warning() {
  QPixmap p = Blank(32, 32);
  QPainter g(&p);
  g.setRenderHint(QPainter::Antialiasing);
  g.setPen(QPen(Qt::black, 1));
  g.setBrush(QColor(255, 210, 0));
  g.drawPolygon(QPolygon({QPoint(16, 2), QPoint(30, 29), QPoint(2, 29)}));
  g.setPen(QPen(Qt::black, 3, Qt::SolidLine, Qt::RoundCap));
  g.drawLine(16, 11, 16, 20);
  g.drawPoint(16, 25);
  return p;
}

QColor RingBackground() { return QColor(0, 128, 128); }

QPixmap RescueRing() {
  QPixmap p = Blank(96, 96, RingBackground());
  QPainter g(&p);
  g.setRenderHint(QPainter::Antialiasing);
  const QRectF outer(8, 8, 80, 80), inner(30, 30, 36, 36);
  // Eight slices of 45 degrees, counter-clockwise from three o'clock; even ones are white, odd
  // ones red.
  for (int i = 0; i < 8; ++i) {
    QPainterPath slice;
    slice.moveTo(48, 48);
    slice.arcTo(outer, i * 45.0, 45.0);
    slice.closeSubpath();
    g.fillPath(slice, i % 2 ? QColor(230, 30, 30) : Qt::white);
  }
  // Painting the middle in the ground colour makes the hole, so it has to follow the slices.
  g.setBrush(RingBackground());
  g.setPen(Qt::NoPen);
  g.drawEllipse(inner);
  g.setBrush(Qt::NoBrush);
  g.setPen(QPen(Qt::black, 1));
  g.drawEllipse(outer);
  g.drawEllipse(inner);
  return p;
}

QPixmap WriteDiskFrame(int frame) {
  QPixmap p = Blank(120, 48);
  QPainter g(&p);
  DrawFloppy(g, QRect(80, 8, 32, 32));
  // Frame 1 puts the sheet at x = 8 and frame 8 at x = 64, where its right edge, 78, stops just
  // short of the floppy at 80. Frame 9 would start over at 8.
  const int x = 8 + ((frame - 1) % 8) * 8;  // the sheet travels towards the floppy
  g.setPen(QPen(Qt::black, 1));
  g.setBrush(Qt::white);
  g.drawRect(x, 14, 14, 20);
  for (int line = 0; line < 4; ++line) g.drawLine(x + 3, 18 + line * 4, x + 11, 18 + line * 4);
  return p;
}

}  // namespace rescuepictures
