// Connects the engine's hooks (printing, message loop) to Qt.
#pragma once

void InstallQtHooks();
