/*
 * A line edit whose number is read and written in the C locale, with a dot as decimal point.
 */
#include "app/number_box.h"

#include <QDoubleValidator>
#include <QLocale>

TNumberBox::TNumberBox(QWidget* parent) : QLineEdit(parent)
{
    auto* validator = new QDoubleValidator(this);
    validator->setNotation(QDoubleValidator::StandardNotation);
    validator->setLocale(QLocale::c());
    setValidator(validator);
}

std::optional<double> TNumberBox::Value() const
{
    bool ok = false;
    const double v = QLocale::c().toDouble(text().trimmed(), &ok);
    if (!ok)
        return std::nullopt;
    return v;
}

void TNumberBox::SetValue(std::optional<double> value)
{
    // 17 significant digits let a finite double read back unchanged.
    setText(value ? QLocale::c().toString(*value, 'g', 17) : QString());
}
