/*
 * Holds the shared menu items and tool buttons and swaps the command behind them.
 */
#include "ui/main/main_menu_refs.h"

std::array<QAction*, menuitem::Count> MenuHandles{};
QMenuBar* MainMenuRef = nullptr;
std::array<QToolButton*, toolbutton::Count> ToolButtons{};

void BindItem(QAction* item, std::function<void()> command) {
  if (!item) return;
  // Drops every earlier receiver, directly connected ones included, so one click never runs two
  // commands.
  QObject::disconnect(item, &QAction::triggered, nullptr, nullptr);
  if (command) QObject::connect(item, &QAction::triggered, item, [command] { command(); });
}

void BindButton(QToolButton* button, std::function<void()> command) {
  if (button) BindItem(button->defaultAction(), std::move(command));
}
