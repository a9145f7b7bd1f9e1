// A number field with its up-down: German group separators, and any typed number accepted for the
// moment, so that the dialog's own handler can answer a number above the maximum (it writes the
// maximum) instead of the field silently dropping the key.
#pragma once
#include <QSpinBox>
#include <cstdint>

class TUpDownEdit : public QSpinBox {
  Q_OBJECT

 public:
  explicit TUpDownEdit(QWidget* parent = nullptr);

  // The typed number with the separators removed (0 for an empty or garbled text).
  std::int64_t Number() const;
  // The up-down's position: the typed number kept within the range.
  int Position() const;
  // Writes a value without running the field's change reaction.
  void SetQuietly(int value);
  void SetRangeQuietly(int minimum, int maximum);

 protected:
  QValidator::State validate(QString& input, int& pos) const override;

 public:
  using QSpinBox::lineEdit;
};
