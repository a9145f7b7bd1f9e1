/*
 * Builds the message texts of both exceptions in free functions, since the runtime_error base
 * takes its text before a constructor body runs.
 */
#include "losmark/core/errors.h"

#include <cerrno>

#include "losmark/core/cp1252.h"

namespace losmark {

namespace {
std::string ConversionErrorText(const std::string& cp1252Text) {
    return "'" + Utf8FromCp1252(cp1252Text) + "' ist kein gültiger Integerwert";
}
}  // namespace

ConversionError::ConversionError(const std::string& cp1252Text)
    : std::runtime_error(ConversionErrorText(cp1252Text)) {}

std::string InOutErrorText(int errnoCode) {
    // Two codes share the refusal text; any other shows its number, so 28 gives "E/A-Fehler 28".
    if (errnoCode == EACCES || errnoCode == EPERM) return "Dateizugriff verweigert";
    return "E/A-Fehler " + std::to_string(errnoCode);
}

InOutError::InOutError(int errnoCode) : std::runtime_error(InOutErrorText(errnoCode)), code_(errnoCode) {}

}  // namespace losmark
