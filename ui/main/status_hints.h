// The status-bar text of a hint: a tool button's short hint becomes its long text; every other
// hint (the menu items' hints, "Drucken", "Hilfe") passes unchanged.
#pragma once
#include <QString>

QString StatusHintText(const QString& hint);
