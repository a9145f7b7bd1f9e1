/*
 * Settles access and turns parameter texts into operations. Create must run before Execute, since
 * it builds the boot-manager object the operations use, collects the start numbers and checks
 * passwords. Execute then walks the same parameters again, splitting them into name, value and
 * disk and passing them to the operation the keyword selects. ErrorFlag links both walks: once an
 * error has been reported, ExecuteOption starts nothing more.
 */
#include "engine/cmdline/command_line.h"

#include <cctype>

#include "engine/cmdline/command_line_texts.h"
#include "engine/cmdline/decimal_number.h"
#include "engine/common/system_services.h"
#include "engine/common/text_convert.h"
#include "engine/disk/disk.h"
#include "engine/tables/bootstrap.h"
#include "engine/tables/partition_table.h"

namespace {

// The largest value a 16-bit slot holds, so the cast in AddStartCommand loses nothing.
constexpr std::uint64_t kMaxStartCommand = 32767;

bool StartsWithHdd(std::string_view text) {
  return text.size() >= 3 && std::toupper(static_cast<unsigned char>(text[0])) == 'H' &&
         std::toupper(static_cast<unsigned char>(text[1])) == 'D' &&
         std::toupper(static_cast<unsigned char>(text[2])) == 'D';
}

}  // namespace

TCommandLine::TCommandLine(std::vector<std::string> params) : params_(std::move(params)) {}

// Defined here because the header only declares TBootstrap, and deleting it through the unique_ptr
// needs the complete type.
TCommandLine::~TCommandLine() = default;

TResult TCommandLine::Create() {
  ErrorFlag = false;
  RunGui = true;
  Hidden = false;
  // Zero marks a free slot for AddStartCommand.
  StartCommands.fill(0);

  BootstrapRef = std::make_unique<TBootstrap>(CreateError);
  TResult code = CreateError;
  // OutOfRange still lets the access decision and the option walk run, but ReportError below then
  // sets ErrorFlag, so Execute starts no operation.
  const bool usable = code == rc::Ok || code == rc::OutOfRange;
  if (usable && BootstrapRef->Installed) {
    bool hasPassword = false;
    const TResult pwCode = BootstrapRef->HasPassword(hasPassword);
    if (pwCode != rc::Ok) code = pwCode;
    // With the boot manager installed, access opens here only if there is no password and the
    // query for it did not fail.
    AccessGranted = !hasPassword && (code == rc::Ok || code == rc::OutOfRange);
  } else if (usable) {
    AccessGranted = true;
  }

  if (code == rc::Ok || code == rc::OutOfRange) {
    std::string name, value;
    DriveNum disk = drv::None;
    for (const std::string& param : params_) {
      if (SplitParameter(param, name, value, disk) && MatchKeyword(name, "Y", 1)) {
        AddStartCommand(value);
        Hidden = true;
      }
    }
    for (const std::string& param : params_) {
      if (!SplitParameter(param, name, value, disk)) continue;
      if (MatchKeyword(name, "HIDDEN", 1)) Hidden = true;
      else if (MatchKeyword(name, "LOG", 3) && params_.size() == 1) Hidden = true;
    }
  }

  WriteBanner();
  ReportError(code);

  // With access already open, PASSWORD parameters are passed over here, and ExecuteOption ignores
  // them as well.
  if (code == rc::Ok && !AccessGranted) {
    std::string name, value;
    DriveNum disk = drv::None;
    for (const std::string& param : params_) {
      if (!SplitParameter(param, name, value, disk) || !MatchKeyword(name, "PASSWORD", 3)) continue;
      InPasswordCheck = true;
      DoPassword(value);
      InPasswordCheck = false;
    }
  }
  return code;
}

void TCommandLine::Execute() {
  std::string name, value;
  DriveNum disk = drv::None;
  for (const std::string& param : params_)
    if (SplitParameter(param, name, value, disk)) ExecuteOption(name, value, disk);
}

// Accepts any beginning of the keyword that has at least minLen letters, in either case. "pa"
// selects PARTITION, which needs one letter, while PASSWORD needs three and so starts at "pas".
bool TCommandLine::MatchKeyword(std::string_view name, std::string_view keyword, std::size_t minLen) {
  if (name.size() < minLen || name.size() > keyword.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(name[i])) != std::toupper(static_cast<unsigned char>(keyword[i])))
      return false;
  return true;
}

// Splits, for example, "/PARTITION,HDD2:3" into the name "PARTITION", the value "3" and disk 81h.
// Without a comma the disk stays None, and the operation chooses its own default.
bool TCommandLine::SplitParameter(const std::string& param, std::string& name, std::string& value, DriveNum& disk) {
  disk = drv::None;
  if (param.empty() || (param[0] != '/' && param[0] != '-')) {
    WriteError(Oem(cltext::InvalidCall));
    return false;
  }
  const std::size_t comma = param.find(',');
  if (comma != std::string::npos) {
    const std::string_view selector = std::string_view(param).substr(comma + 1);
    // "HDD" takes one more character as the digit; otherwise the first character alone is the
    // number. A bare "HDD" keeps its letters, fails as a number and is reported as a missing
    // drive.
    std::string_view digits = selector.substr(0, StartsWithHdd(selector) ? 4 : 1);
    if (digits.size() == 4 && StartsWithHdd(digits)) digits.remove_prefix(3);
    std::uint64_t n = 0;
    if (!ParseDecimal(digits, 8, n) || n < 1 || !DriveExists(static_cast<DriveNum>(0x7F + n))) {
      WriteError(Oem(cltext::NoSuchDrive));
      return false;
    }
    disk = static_cast<DriveNum>(0x7F + n);
  }
  const std::size_t colon = param.find(':');
  // npos is the largest value, so a missing separator drops out of the minimum; with neither
  // present, the name runs to the end.
  name = param.substr(1, std::min(colon, comma) - 1);
  value = colon == std::string::npos ? std::string() : param.substr(colon + 1);
  return true;
}

void TCommandLine::ExecuteOption(const std::string& name, const std::string& value, DriveNum disk) {
  // The program is ending: the operation before has finished, no further one starts.
  if (ErrorFlag || EndRequested()) return;
  // The order of the tests is the access rule: options tested before AccessGranted also run
  // without access. Those after it, unknown names included, are then answered with the access
  // error.
  if (MatchKeyword(name, "HIDDEN", 1)) Hidden = true;
  else if (MatchKeyword(name, "REBOOT", 1)) Reboot(value);
  else if (MatchKeyword(name, "FILE", 1)) RunScript(value);
  else if (MatchKeyword(name, "?", 1)) ShowHelp();
  else if (!AccessGranted) WriteError(Oem(cltext::AccessDenied));
  else if (MatchKeyword(name, "CLEARMBR", 2)) ClearMBRConfirm(disk);
  else if (MatchKeyword(name, "MBR", 1)) DoMBR(value, disk);
  else if (MatchKeyword(name, "PARTITION", 1)) {
    if (value.empty()) ShowTable(disk);
    else DoPartition(value, disk);
  } else if (MatchKeyword(name, "LOG", 3) || MatchKeyword(name, "PASSWORD", 3) || MatchKeyword(name, "Y", 1)) {
    // Read during the construction walk only.
  } else {
    WriteError(Oem(cltext::InvalidCall));
  }
}

// Puts the number into the first free slot. With all ten filled the loop falls through, and a
// further number is an error.
void TCommandLine::AddStartCommand(const std::string& value) {
  if (ErrorFlag) return;
  for (std::int16_t& slot : StartCommands) {
    if (slot != 0) continue;
    std::uint64_t n = 0;
    // Zero is refused because it would leave the slot looking free.
    if (!ParseDecimal(value, kMaxStartCommand, n) || n == 0) WriteError(Oem(cltext::InvalidCall));
    else slot = static_cast<std::int16_t>(n);
    return;
  }
  WriteError(Oem(cltext::InvalidCall));
}

// Takes "old" to open access, or "old-new" to change the password as well. The first dash
// separates, so "abc-x-y" means the old password "abc" and the new one "x-y".
void TCommandLine::DoPassword(const std::string& value) {
  if (value.empty()) {
    WriteError(Oem(cltext::InvalidCall));
    return;
  }
  // Both passwords are compared and stored in the stored form, also the old one given alone.
  const std::size_t dash = value.find('-');
  const bool changeRequested = dash != std::string::npos;
  const std::string oldPassword = Oem(value.substr(0, dash));
  const std::string newPassword = changeRequested ? Oem(value.substr(dash + 1)) : std::string();
  if (ErrorFlag) return;

  bool hasPassword = false;
  ReportError(BootstrapRef->HasPassword(hasPassword));
  if (ErrorFlag) return;
  // The check is skipped only if no password is stored and no old one was given; then a change
  // goes ahead without it.
  if (hasPassword || !oldPassword.empty()) {
    bool ok = false;
    ReportError(BootstrapRef->CheckPassword(oldPassword, ok));
    if (ErrorFlag) return;
    if (!ok) {
      WriteError(Oem(cltext::WrongPassword));
      return;
    }
    AccessGranted = true;
  }
  if (!changeRequested) return;
  ReportError(BootstrapRef->SetPassword(newPassword));
  if (ErrorFlag) return;
  WriteLine(Oem(cltext::PasswordChanged));
  // Opening access alone leaves RunGui as it was; a completed change turns it off.
  RunGui = false;
}

void TCommandLine::WriteError(const std::string& text) {
  WriteLine(Oem(cltext::ErrorPrefix) + text);
  ErrorFlag = true;
  RunGui = false;
  // Withdraws the exit code of an operation that succeeded earlier; SetExitCode then leaves the
  // zero in place.
  ExitCode = 0;
}

// Ok leaves ErrorFlag alone, so callers can pass in a result without testing it and look at the
// flag afterwards. That works as long as no earlier error has set it, which ExecuteOption checks
// before starting an operation.
void TCommandLine::ReportError(TResult code) {
  switch (code) {
    case rc::Ok: return;
    case rc::FileNotOpened: WriteError(Oem("Datei kann nicht geöffnet werden!")); return;
    case rc::AccessDenied: WriteError(Oem("Der Zugriff wurde verweigert!")); return;
    case rc::WriteProtected:
      WriteError(Oem("Die Änderungen können nicht vorgenommen werden! Der Datenträger ist schreibgeschützt!"));
      return;
    case rc::OutOfRange:
      WriteError(Oem("Die Partitionstabelle enthält Fehler! Bitte korrigieren Sie die fehlerhaften Werte vor "
                     "dem Einsatz dieses Programmes"));
      return;
    default:
      WriteError(Oem("Unbekannter Fehler! Wenden Sie sich an den Hersteller, falls das Problem weiterhin "
                     "besteht! (") +
                 std::to_string(code) + ")");
  }
}

void TCommandLine::SetExitCode(int code) {
  if (!ErrorFlag) ExitCode = code;
}

void TCommandLine::WriteBanner() {}
void TCommandLine::WriteLine(const std::string&) {}
void TCommandLine::ShowHelp() {}
