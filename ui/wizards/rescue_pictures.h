// The rescue wizard's pictures: simple drawings of our own.
#pragma once
#include <QPixmap>

namespace rescuepictures {
QPixmap StatusDone();
QPixmap StatusFail();
QPixmap Warning();
QPixmap RescueRing();
// Frame 1..8 of the "WriteDisk" clip: a sheet of data moving into a floppy.
QPixmap WriteDiskFrame(int frame);
// The colour that stands for "transparent" in the ring picture: the panel behind it takes it.
QColor RingBackground();
}  // namespace rescuepictures
