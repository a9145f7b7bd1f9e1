#pragma once
// Losmark's core, without windows: everything below works on CP1252 bytes in
// std::string; convert at the Qt boundary with cp1252.h.
//
//   cp1252.h           Cp1252FromQString, QStringFromCp1252, Cp1252FromUtf8,
//                      Utf8FromCp1252, SameText
//   errors.h           ConversionError ("'%s' ist kein gültiger Integerwert"),
//                      InOutError ("Dateizugriff verweigert", "E/A-Fehler %d")
//   number_text.h      DigitsToInt, StrToInt
//   derivation.h       DerivationAlphabet, ReverseString, DefaultPasswordLength,
//                      DerivePassword, DeriveSitePassword
//   directives.h       GetDirectiveCharset, GetDirectiveLength, StripDirectives,
//                      StripBraceGroups
//   random_source.h    TRandomSource, TSystemRandomSource, TScriptedRandomSource,
//                      SystemRandomSource
//   random_password.h  LowerCaseClass, UpperCaseClass, DigitClass, SpecialClass,
//                      TRandomPasswordSettings, RandomPasswordCharset,
//                      GenerateRandomPassword, RandomCharOf, TransformPattern
//   settings_ini.h     TSettingsIni, SplitSettingsText, JoinSettingsLines
//   settings_file.h    SettingsFilePath, ScrambleText, UnscrambleText,
//                      LoadFileToString, SaveStringToFile, CreateOrEmptyFile,
//                      LoadSettingsFile, SaveSettingsFile
//   settings_state.h   SettingsIni, SaveSettings
//   default_paths.h    HomeFolder, DefaultRandomPasswordFile,
//                      DefaultRandomPasswordFolder
//   password_list.h    PasswordListFileName, ParsePasswordList,
//                      AddPasswordListEntry, PasswordListText
//   http_reply.h       THttpReplyHead, ParseHttpReplyHead, THttpReplyReader
//   update_info.h      IsWebAddress, IsNewerVersion

#include "losmark/core/cp1252.h"
#include "losmark/core/default_paths.h"
#include "losmark/core/derivation.h"
#include "losmark/core/directives.h"
#include "losmark/core/errors.h"
#include "losmark/core/http_reply.h"
#include "losmark/core/number_text.h"
#include "losmark/core/password_list.h"
#include "losmark/core/random_password.h"
#include "losmark/core/random_source.h"
#include "losmark/core/settings_file.h"
#include "losmark/core/settings_ini.h"
#include "losmark/core/settings_state.h"
#include "losmark/core/update_info.h"
