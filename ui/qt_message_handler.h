// Message boxes of the windowed program.
#pragma once
#include "engine/common/messages.h"

class TQtMessageHandler : public IMessageHandler {
 public:
  int Show(const TMessageBox& box) override;
  void ShowPlain(const std::string& text) override;
};
