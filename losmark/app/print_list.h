#pragma once

#include <QStringList>

#include <stdexcept>

namespace losmark {

// No printer to print on; what() is UTF-8.
class PrinterError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One page with the list's heading and the lines, on the default printer without a dialog,
// or into the PDF named by LOSMARK_PRINT_TO (created with mode 0600 first: it holds
// passwords). Lines below the printable area are dropped. Throws PrinterError or
// InOutError.
void PrintPasswordList(const QStringList& lines);

}  // namespace losmark
