/*
 * Paints the program's pictures in code instead of loading image files. SplashPicture layers a
 * diagonal gradient, the key and three texts; ProgramIcon repeats one design at six sizes. Both
 * take the key from drawKey, and fitted shrinks the title and the build line where the system's
 * fonts run wide.
 */
#include "losmark/app/artwork.h"

#include "losmark/app/version.h"

#include <QFont>
#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace losmark {

namespace {

// A key: ring and bit, in the given square.
void drawKey(QPainter& painter, const QRectF& box, const QColor& color) {
  // Measures are fractions of the box width. The shaft lies at 0.49, the middle of the ring (0.3 +
  // 0.38 / 2), and starts at the ring's right edge, 0.08 + 0.38 = 0.46. In the splash box (24, 40,
  // 140) that gives y = 108.6.
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(color, box.width() * 0.1));
  painter.setBrush(Qt::NoBrush);
  const qreal s = box.width();
  painter.drawEllipse(QRectF(box.left() + s * 0.08, box.top() + s * 0.3, s * 0.38, s * 0.38));
  const qreal y = box.top() + s * 0.49;
  painter.drawLine(QPointF(box.left() + s * 0.46, y), QPointF(box.left() + s * 0.94, y));
  painter.drawLine(QPointF(box.left() + s * 0.78, y), QPointF(box.left() + s * 0.78, y + s * 0.2));
  painter.drawLine(QPointF(box.left() + s * 0.92, y), QPointF(box.left() + s * 0.92, y + s * 0.16));
  painter.restore();
}

// The font made smaller until text fits into width: fonts differ between systems.
QFont fitted(QFont font, const QString& text, int width) {
  // Stops at 6 points even if the text is still too wide. A font sized in pixels reports -1 and
  // comes back unchanged.
  while (font.pointSize() > 6 && QFontMetrics(font).horizontalAdvance(text) > width) {
    font.setPointSize(font.pointSize() - 1);
  }
  return font;
}

}  // namespace

QPixmap SplashPicture() {
  QPixmap pixmap(481, 225);
  QPainter painter(&pixmap);
  QLinearGradient gradient(0, 0, 481, 225);
  gradient.setColorAt(0, QColor(20, 40, 90));
  gradient.setColorAt(1, QColor(5, 10, 30));
  painter.fillRect(pixmap.rect(), gradient);
  drawKey(painter, QRectF(24, 40, 140, 140), QColor(240, 200, 60));
  painter.setPen(Qt::white);
  const QString titleText = QStringLiteral("Losmark ") + ShortVersion();
  painter.setFont(fitted(QFont(QStringLiteral("Sans Serif"), 34, QFont::Bold), titleText, 290));
  painter.drawText(QRect(180, 50, 290, 60), Qt::AlignLeft | Qt::AlignVCenter, titleText);
  QFont line(QStringLiteral("Sans Serif"), 11);
  painter.setFont(line);
  painter.drawText(QRect(180, 115, 290, 50), Qt::AlignLeft | Qt::TextWordWrap,
                   QString::fromUtf8(kFileDescription));
  painter.setPen(QColor(170, 180, 210));
  const QString buildText = QStringLiteral("Build ") + FullVersion();
  painter.setFont(fitted(line, buildText, 290));
  painter.drawText(QRect(180, 180, 290, 30), Qt::AlignLeft, buildText);
  return pixmap;
}

QIcon ProgramIcon() {
  QIcon icon;
  for (const int size : {16, 22, 24, 32, 48, 64}) {
    QPixmap pixmap(size, size);
    // A new pixmap holds undefined pixels; without this the corners outside the rounded square
    // could show them.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(20, 40, 90));
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(QRectF(0, 0, size, size), size * 0.2, size * 0.2);
    drawKey(painter, QRectF(size * 0.05, size * 0.05, size * 0.9, size * 0.9), QColor(240, 200, 60));
    // Drawing has to end before the icon takes the pixmap.
    painter.end();
    icon.addPixmap(pixmap);
  }
  return icon;
}

}  // namespace losmark
