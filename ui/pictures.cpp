/*
 * Registers the pictures resource with Qt once, however often InitPictures() is called.
 */
#include "ui/pictures.h"

#include <QtGlobal>

static void InitPicturesResource() { Q_INIT_RESOURCE(pictures); }

void InitPictures() {
  static const bool done = (InitPicturesResource(), true);
  (void)done;
}
