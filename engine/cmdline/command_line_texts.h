// Texts the command line writes (UTF-8 here, stored form after Oem).
#pragma once

namespace cltext {
// Ends in a blank so that a message can follow it directly.
inline constexpr const char* ErrorPrefix = "Fehler: ";
// TCommandLine::RunScript also writes this when scripts are nested down to kMaxScriptDepth. The
// "ü" takes two bytes here and one after Oem, so measure lengths on the converted text.
inline constexpr const char* InvalidCall = "Ungültiger Aufruf!";
inline constexpr const char* NoSuchDrive = "Laufwerk existiert nicht!";
inline constexpr const char* AccessDenied = "Zugriff verweigert! Kennwort erforderlich.";
inline constexpr const char* WrongPassword = "Ungültiges Kennwort!";
inline constexpr const char* PasswordChanged = "Das Kennwort für Wendrake wurde geändert.";
inline constexpr const char* NoSuchPartition = "Partition existiert nicht!";
inline constexpr const char* NoProfileName = "Kein Name für die Partition (Bootprofil) angegeben!";
inline constexpr const char* NoFreeEntry = "Keine freie Partition verfügbar!";
inline constexpr const char* NoFreeArea = "Kein freier Festplattenbereich vorhanden!";
inline constexpr const char* NoFreeProfile = "Kein freies Bootprofil verfügbar!";
// Ends without punctuation, unlike the full sentences around it, so text can be added after it.
inline constexpr const char* CopyStarts = "Die Partition wird aus einer anderen Partition geladen";
inline constexpr const char* Rebooting = "Das System wird neu gebootet...";
}  // namespace cltext
