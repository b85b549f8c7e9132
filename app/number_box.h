#pragma once
#include <QLineEdit>

#include <optional>

// A text box holding an optional number: empty means no value.
class TNumberBox : public QLineEdit {
public:
    explicit TNumberBox(QWidget* parent);
    std::optional<double> Value() const;
    void SetValue(std::optional<double> value);
};
