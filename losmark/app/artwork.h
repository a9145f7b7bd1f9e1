#pragma once

#include <QIcon>
#include <QPixmap>

namespace losmark {

// The splash picture (481 x 225) and the program icon, drawn at run time.
QPixmap SplashPicture();
QIcon ProgramIcon();

// Address of the product's home page, opened by a click on the splash picture.
inline constexpr char kMakerHost[] = "www.halvoreth.example";
inline constexpr char kHomePage[] = "http://www.halvoreth.example";

}  // namespace losmark
