// A number field with its up-down, with German group separators. The user types at most the
// field's number of digits; a typed number above the maximum becomes the maximum at once; a number
// below the minimum or an empty field holds the position at the minimum, and the field shows that
// position when it loses the focus (or on ShowPosition). Values the program writes always show in
// full. Edited() reports every change of the position the user makes, and nothing else: neither
// the program's writes nor the field's own tidying when it loses the focus or on Enter.
#pragma once
#include <QSpinBox>
#include <cstdint>

class TUpDownEdit : public QSpinBox {
  Q_OBJECT

 public:
  explicit TUpDownEdit(QWidget* parent = nullptr);

  // The most digits the user may type; 0 for no limit.
  void SetTypingLimit(int digits) { typingLimit_ = digits; }
  // The typed number with the separators removed (0 for an empty or garbled text).
  std::int64_t Number() const;
  // The up-down's position: the typed number kept within the range.
  int Position() const;
  // Writes a value without reporting it as an edit.
  void SetQuietly(int value);
  void SetRangeQuietly(int minimum, int maximum);
  // Shows the position where the text holds a number below the minimum or nothing.
  void ShowPosition();

 signals:
  void Edited();

 protected:
  QValidator::State validate(QString& input, int& pos) const override;
  void fixup(QString& input) const override;
  int valueFromText(const QString& text) const override;
  void stepBy(int steps) override;

 private:
  void ReportIfMoved();

  int typingLimit_ = 0;
  int reported_ = 0;  // the position the last report or write left

 public:
  using QSpinBox::lineEdit;
};
