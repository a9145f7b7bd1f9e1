// The engine's display texts are Windows 1252 bytes; Qt wants QString.
#pragma once
#include <QString>
#include <string>

#include "engine/common/text_convert.h"

inline QString FromDisplayText(const std::string& text) {
  return QString::fromStdString(Cp1252ToUtf8(text));
}
