/*
 * Keeps two views of one number field: the text as typed, which may be empty or out of range, and
 * the position, which is that number held within the range. Parsing goes through Digits and Parse,
 * in 64 bits. reported_ remembers the last position announced or written, and ReportIfMoved emits
 * Edited only when the present one differs from it.
 */
#include "ui/dialogs/up_down_edit.h"

#include <QLineEdit>
#include <QLocale>
#include <QSignalBlocker>
#include <algorithm>
#include <optional>

namespace {

// German grouping uses the dot, so "1.234" and "1 234" both become "1234".
QString Digits(const QString& text, const QLocale& locale) {
  QString digits = text;
  digits.remove(locale.groupSeparator());
  digits.remove(QLatin1Char(' '));
  return digits;
}

// The number in a text, or nothing for an empty text, a sign or a number beyond 64 bits.
std::optional<std::int64_t> Parse(const QString& digits) {
  if (digits.isEmpty()) return std::nullopt;
  // toLongLong alone would accept a leading sign, so each character is checked first.
  for (QChar c : digits)
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
  bool ok = false;
  const qlonglong n = digits.toLongLong(&ok);
  if (!ok) return std::nullopt;
  return n;
}

}  // namespace

TUpDownEdit::TUpDownEdit(QWidget* parent) : QSpinBox(parent) {
  setLocale(QLocale(QLocale::German));
  setGroupSeparatorShown(true);
  setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
  setKeyboardTracking(true);
  reported_ = value();
  connect(lineEdit(), &QLineEdit::textEdited, this, &TUpDownEdit::ReportIfMoved);
}

std::int64_t TUpDownEdit::Number() const { return Parse(Digits(lineEdit()->text(), locale())).value_or(0); }

int TUpDownEdit::Position() const {
  // Clamped before the cast: 3000000000 does not fit an int and would otherwise not end up at the
  // maximum.
  return static_cast<int>(std::clamp<std::int64_t>(Number(), minimum(), maximum()));
}

void TUpDownEdit::SetQuietly(int value) {
  const QSignalBlocker block(this);
  setValue(value);
  // setValue leaves the text alone when the value did not change but the text did.
  lineEdit()->setText(textFromValue(std::clamp(value, minimum(), maximum())));
  reported_ = Position();
}

void TUpDownEdit::SetRangeQuietly(int minimum, int maximum) {
  const QSignalBlocker block(this);
  setRange(minimum, maximum);
  // A narrower range can move the position by itself; taking it over here keeps the next keystroke
  // from reporting that move.
  reported_ = Position();
}

void TUpDownEdit::ShowPosition() {
  if (lineEdit()->text() != textFromValue(Position())) SetQuietly(Position());
}

void TUpDownEdit::ReportIfMoved() {
  const int position = Position();
  // Typing "05" over "5" changes the text but not the position, so nothing is reported.
  if (position == reported_) return;
  reported_ = position;
  emit Edited();
}

void TUpDownEdit::stepBy(int steps) {
  QSpinBox::stepBy(steps);
  // The line edit sends textEdited for typing only, so arrow and wheel steps are reported from
  // here.
  ReportIfMoved();
}

QValidator::State TUpDownEdit::validate(QString& input, int& pos) const {
  const QString digits = Digits(input, locale());
  if (digits.isEmpty()) return QValidator::Intermediate;
  const std::optional<std::int64_t> n = Parse(digits);
  // More digits than the field takes: refused while typing; a value the program wrote stands.
  if (typingLimit_ > 0 && digits.size() > typingLimit_ && n != value()) return QValidator::Invalid;
  if (!n) return QValidator::Invalid;
  // With a maximum of 500 and no typing limit, "5000" turns into "500" with the cursor behind it.
  if (*n > maximum()) {
    input = textFromValue(maximum());
    pos = static_cast<int>(input.size());
    return QValidator::Acceptable;
  }
  // Below the minimum is only unfinished: with a minimum of 10, the "1" of "15" must be allowed.
  return *n < minimum() ? QValidator::Intermediate : QValidator::Acceptable;
}

void TUpDownEdit::fixup(QString& input) const {
  const std::int64_t n = Parse(Digits(input, locale())).value_or(minimum());
  input = textFromValue(static_cast<int>(std::clamp<std::int64_t>(n, minimum(), maximum())));
}

int TUpDownEdit::valueFromText(const QString& text) const {
  const std::int64_t n = Parse(Digits(text, locale())).value_or(minimum());
  return static_cast<int>(std::clamp<std::int64_t>(n, minimum(), maximum()));
}
