#pragma once

#include <QLineEdit>
#include <cstdint>

namespace korvex::config {

// Decimal CAN bit rate without spin buttons. The user types whole numbers from 1 to 1,000,000,
// taken as typed; a value read from the adapter is shown and kept whatever it is (the adapter
// holds 32 bits), so writing it back sends it unchanged.
class BitRateEdit : public QLineEdit {
    Q_OBJECT

public:
    static constexpr uint32_t kTypedMinimum = 1;
    static constexpr uint32_t kTypedMaximum = 1000000;

    explicit BitRateEdit(QWidget* parent = nullptr);

    uint32_t Value() const { return value_; }
    void SetValue(uint32_t value);
    // The value was typed by the user rather than set (read from the adapter).
    bool Typed() const { return typed_; }

protected:
    // Text left unfinished (empty, 0) goes back to the value, as in a spin box.
    void focusOutEvent(QFocusEvent* event) override;

private:
    uint32_t value_ = kTypedMaximum;
    bool typed_ = false;
};

}  // namespace korvex::config
