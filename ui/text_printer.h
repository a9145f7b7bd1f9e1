// Plain-text printing through Qt: to the system printer, or into the PDF file that
// DVWIN_PRINT_TO names.
#pragma once
#include <QStringList>
#include <string>

class QPrinter;
class QWidget;

// Lines of a text as a string list reads them: CR LF, LF or CR end a line; a final line break
// adds no empty line.
QStringList SplitTextLines(const QString& text);

// Text is in display form (Windows 1252). Font "Courier New" 12 pt, one line per font height
// from the top of the first page, no page breaks: lines beyond the page are lost. Returns 0, 101
// when the DVWIN_PRINT_TO file cannot be written, 1 when no print job could be started.
int PrintTextWithQt(const std::string& text);

// The one printer of the program: the print dialog sets it up and every job prints on it
// (DVWIN_PRINT_TO still sends each job into its PDF file instead).
QPrinter& SharedPrinter();

// The print dialog, behind an interface that tests answer.
class IPrintDialogs {
 public:
  virtual ~IPrintDialogs() = default;
  // Shows the dialog on the printer; true when the user confirmed it.
  virtual bool Confirm(QPrinter& printer, QWidget* parent) = 0;
};
class TQtPrintDialogs : public IPrintDialogs {
 public:
  bool Confirm(QPrinter& printer, QWidget* parent) override;
};
IPrintDialogs& PrintDialogs();
void SetPrintDialogs(IPrintDialogs* dialogs);
