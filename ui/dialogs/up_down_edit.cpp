#include "ui/dialogs/up_down_edit.h"

#include <QLineEdit>
#include <QLocale>
#include <QSignalBlocker>
#include <algorithm>

TUpDownEdit::TUpDownEdit(QWidget* parent) : QSpinBox(parent) {
  setLocale(QLocale(QLocale::German));
  setGroupSeparatorShown(true);
  setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
  setKeyboardTracking(true);
}

std::int64_t TUpDownEdit::Number() const {
  QString digits = lineEdit()->text();
  digits.remove(locale().groupSeparator());
  digits.remove(QLatin1Char(' '));
  bool ok = false;
  const qlonglong n = digits.toLongLong(&ok);
  return ok ? n : 0;
}

int TUpDownEdit::Position() const {
  return static_cast<int>(std::clamp<std::int64_t>(Number(), minimum(), maximum()));
}

void TUpDownEdit::SetQuietly(int value) {
  const QSignalBlocker block(this);
  setValue(value);
  // setValue leaves the text alone when the value did not change but the text did.
  lineEdit()->setText(textFromValue(std::clamp(value, minimum(), maximum())));
}

void TUpDownEdit::SetRangeQuietly(int minimum, int maximum) {
  const QSignalBlocker block(this);
  setRange(minimum, maximum);
}

QValidator::State TUpDownEdit::validate(QString& input, int& pos) const {
  const QValidator::State state = QSpinBox::validate(input, pos);
  if (state != QValidator::Invalid) return state;
  QString digits = input;
  digits.remove(locale().groupSeparator());
  if (digits.isEmpty()) return QValidator::Intermediate;
  for (QChar c : digits)
    if (!c.isDigit()) return QValidator::Invalid;
  return QValidator::Intermediate;
}
