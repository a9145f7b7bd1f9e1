#pragma once
// The two failures the windows show as the class library would: a number that
// does not convert, and a file that cannot be written. what() is UTF-8.

#include <stdexcept>
#include <string>

namespace losmark {

// "'%s' ist kein gültiger Integerwert"
class ConversionError : public std::runtime_error {
public:
    explicit ConversionError(const std::string& cp1252Text);
};

// "Dateizugriff verweigert" for a refused access, "E/A-Fehler %d" otherwise.
class InOutError : public std::runtime_error {
public:
    explicit InOutError(int errnoCode);
    int Code() const { return code_; }

private:
    int code_;
};

std::string InOutErrorText(int errnoCode);

}  // namespace losmark
