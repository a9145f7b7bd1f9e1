#pragma once

#include <QIcon>
#include <QPixmap>

namespace losmark {

// The splash picture (481 x 225) and the program icon, drawn at run time.
QPixmap SplashPicture();
QIcon ProgramIcon();

}  // namespace losmark
