/*
 * Turns a result code into a German message and shows it in a box. ErrorText handles the codes
 * that need the context or skip conversion, and leaves the others to StoredText, whose DOS code
 * page text it converts to Windows 1252 in one go at the end. ShowError picks the buttons and
 * passes the text on.
 */
#include <string>

#include "engine/common/messages.h"
#include "engine/common/text_convert.h"

namespace {

constexpr std::int32_t kAccessDeniedHelp = 351;

// Context 12 with code 5 gives " (12:5)", so a reported message tells where the error arose as
// well as which one it was.
std::string Suffix(std::int16_t context, TResult code) {
  return " (" + std::to_string(context) + ":" + std::to_string(code) + ")";
}

// Keeps the separator: "C:\DATA\X.INI" gives "C:\DATA\". A name without a separator gives an empty
// string.
std::string FolderPart(std::string_view name) {
  const std::size_t last = name.find_last_of("/\\");
  return last == std::string_view::npos ? std::string() : std::string(name.substr(0, last + 1));
}

// The stored (DOS code page) text for a code; empty for codes without their own text.
std::string StoredText(TResult code, const std::string& name) {
  const std::string quoted = "\"" + name + "\"";
  const bool named = !name.empty();
  switch (code) {
    case rc::FileNotOpened:
      // The name is joined without Oem, so it is taken to be in the DOS code page already. Passing
      // it through Oem, or converting the parts one by one, would garble its umlauts.
      return named ? Oem("Die Datei ") + name + Oem(" kann nicht geöffnet werden!")
                   : Oem("Datei kann nicht geöffnet werden!");
    case rc::FolderNotOpened:
      return named ? Oem("Der Ordner ") + FolderPart(name) + Oem(" kann nicht geöffnet werden!")
                   : Oem("Der Ordner kann nicht geöffnet werden!");
    case rc::InvalidFileData:
      return Oem("Diese Datei enthält keine gültigen Daten für diesen Vorgang!");
    case rc::NoRawAccessRights:
      return Oem("Sie haben keine ausreichenden Rechte, um dieses Programm zu verwenden! Bitte "
                 "wenden Sie sich an den Administrator.");
    case rc::ReadError:
      return named ? Oem("Fehler beim Lesen von dem Datenträger ") + quoted + "!"
                   : Oem("Fehler beim Lesen vom Datenträger!");
    case rc::WriteError:
      return named ? Oem("Fehler beim Schreiben auf den Datenträger ") + quoted + "!"
                   : Oem("Fehler beim Schreiben auf den Datenträger!");
    case rc::WriteProtected:
      return named ? Oem("Der Datenträger ") + name + Oem(" ist schreibgeschützt!")
                   : Oem("Die Änderungen können nicht vorgenommen werden! Der Datenträger ist "
                         "schreibgeschützt!");
    case rc::GeometryMismatch:
      return Oem("Quell- und Zieldatenträger haben unterschiedliche Parameter. Daher kann diese "
                 "Operation nicht ausgeführt werden.");
    case rc::DiskTableUnsaved:
      return Oem("Die Partitionstabelle der Festplatte muss zuerst gespeichert werden!");
    default:
      // The empty result is the signal for ErrorText to use its general text, so a code added here
      // must return a non-empty one.
      return {};
  }
}

}  // namespace

std::string ErrorText(std::int16_t context, TResult code, std::string_view name) {
  const std::string nameText(name);
  switch (code) {
    case rc::Ok:
      return {};
    case rc::AccessDenied:  // shown as stored, without conversion
      return nameText.empty() ? "Der Zugriff wurde verweigert!\r\n"
                              : "Auf \"" + nameText +
                                    "\" kann nicht zugegriffen werden. Der Zugriff wurde vom "
                                    "Betriebssystem verweigert.";
    // Handled here rather than in StoredText because the message carries the context, which
    // StoredText does not receive.
    case rc::OutOfRange:
      return OemToAnsiText(Oem("Die Partitionstabelle enthält Fehler! Bitte korrigieren Sie die "
                               "fehlerhaften Werte vor dem Einsatz dieses Programmes") +
                           Suffix(context, code));
    default:
      break;
  }
  std::string stored = StoredText(code, nameText);
  if (stored.empty())
    stored = Oem("Unbekannter Fehler! Wenden Sie sich an den Hersteller, falls das Problem "
                 "weiterhin besteht!") +
             Suffix(context, code);
  return OemToAnsiText(stored);
}

void ShowError(std::int16_t context, TResult code, std::string_view name) {
  // Success shows no box, so a caller can hand over a result without testing it first.
  if (code == rc::Ok) return;
  if (code == rc::AccessDenied) {
    // This is the one error box with a Help button, and so the one that needs a help context.
    ShowMessageBox(ErrorText(context, code, name), mbkind::Error, mbbtn::OK | mbbtn::Help,
                   kAccessDeniedHelp);
    return;
  }
  ShowMessageBox(ErrorText(context, code, name), mbkind::Error, mbbtn::OK);
}
