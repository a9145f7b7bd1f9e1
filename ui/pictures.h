// The program's pictures (logo, key, disk, row images, tool-button icons) live in pictures.qrc;
// a static library needs its resources registered once.
#pragma once

void InitPictures();
