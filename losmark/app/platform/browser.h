#pragma once

#include <QString>

namespace losmark::platform {

// Opens a web address or a local file in the user's web browser.
class Browser {
 public:
  virtual ~Browser() = default;
  // Returns the path of the program that was asked to open the address; empty when
  // there is none.
  virtual QString open(const QString& address) = 0;
};

// Hands the address to xdg-open as a single argument; no shell is involved.
class XdgOpenBrowser : public Browser {
 public:
  QString open(const QString& address) override;
};

}  // namespace losmark::platform
