/*
 * Translates a hint into its status-bar wording by comparing it with the rows of a table built on
 * the first call and kept afterwards; a text without a matching row comes back as it is.
 */
#include "ui/main/status_hints.h"

#include <utility>
#include <vector>

#include "ui/window_text.h"

QString StatusHintText(const QString& hint) {
  static const std::vector<std::pair<QString, QString>> table = [] {
    std::vector<std::pair<QString, QString>> rows = {
        {UiText("Datei öffnen"), UiText("Aktuelles Fenster aus einer Datei öffnen")},
        {UiText("Datei speichern"), UiText("Aktuelles Fenster in eine Datei speichern")},
        {UiText("Neu"), UiText("Neuen Eintrag in der Tabelle hinzufügen")},
        {UiText("Eigenschaften"), UiText("Aktuelle Auswahl in der Tabelle bearbeiten")},
        {UiText("Löschen"), UiText("Aktuelle Partition löschen")},
        {UiText("Entfernen"), UiText("Aktuelle Auswahl in der Tabelle entfernen")},
        {UiText("Aktivieren"), UiText("Aktuelle Auswahl in der Tabelle als Vorgabe markieren")},
        {UiText("Erweiterte Partitionstabelle"), UiText("Fenster mit erweiterte Partitionstabelle zeigen")},
        {UiText("Bootprofil Tabelle"), UiText("Fenster mit der Bootprofil Tabelle zeigen")},
    };
    // One row per disk, so n = 2 turns "Partitionstabelle (2. Festplatte)" into "Fenster mit der
    // Partitionstabelle (2. Festplatte) zeigen".
    for (int n = 1; n <= 8; ++n)
      rows.emplace_back(UiText("Partitionstabelle (") + QString::number(n) + UiText(". Festplatte)"),
                        UiText("Fenster mit der Partitionstabelle (") + QString::number(n) +
                            UiText(". Festplatte) zeigen"));
    return rows;
  }();
  // The long part of a hint "short|long" is what the status bar shows.
  const QString text = hint.contains('|') ? hint.section('|', 1) : hint;
  // The match is exact and runs on the text already cut at the first bar: "Neu" finds its row,
  // while "Neu|Tabelle" is looked up as "Tabelle" and shown that way.
  for (const auto& [shortHint, longHint] : table)
    if (text == shortHint) return longHint;
  return text;
}
