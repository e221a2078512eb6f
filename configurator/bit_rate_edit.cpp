/*
 * Line edit for a CAN bit rate that keeps a numeric value apart from its text. A validator limits
 * typing, and each acceptable edit updates the value and marks it as typed. SetValue replaces the
 * value without that mark, and leaving the field puts the value's text back.
 */
#include "bit_rate_edit.h"

#include <QValidator>

namespace korvex::config {
namespace {

// Digits only and nothing above the maximum; what is below the minimum may still be on its way.
class TypedRateValidator : public QValidator {
public:
    using QValidator::QValidator;

    // A value over the maximum is Invalid, so the keystroke is refused. A number too long for
    // toULongLong fails ok and is refused as well, while zero stays Intermediate.
    State validate(QString& input, int&) const override {
        if (input.isEmpty()) return Intermediate;
        for (const QChar c : input) {
            if (c < u'0' || c > u'9') return Invalid;
        }
        bool ok = false;
        const qulonglong value = input.toULongLong(&ok);
        if (!ok || value > BitRateEdit::kTypedMaximum) return Invalid;
        return value < BitRateEdit::kTypedMinimum ? Intermediate : Acceptable;
    }
};

}  // namespace

BitRateEdit::BitRateEdit(QWidget* parent) : QLineEdit(parent) {
    setValidator(new TypedRateValidator(this));
    setText(QString::number(value_));
    // textEdited fires only for user edits, so setText here and in SetValue never marks the value
    // as typed.
    connect(this, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (!hasAcceptableInput()) return;
        value_ = text.toUInt();
        typed_ = true;
    });
}

void BitRateEdit::SetValue(uint32_t value) {
    value_ = value;
    typed_ = false;
    setText(QString::number(value));
}

void BitRateEdit::focusOutEvent(QFocusEvent* event) {
    if (text() != QString::number(value_)) setText(QString::number(value_));
    QLineEdit::focusOutEvent(event);
}

}  // namespace korvex::config
