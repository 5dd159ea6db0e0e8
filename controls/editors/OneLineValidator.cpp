#include "controls/editors/OneLineValidator.h"

bool HasLineBreakOrControlCharacter(const QString& text)
{
    for (const QChar c : text) {
        const char16_t code = c.unicode();
        if (code < 32 || code == 127 || code == 0x2028 || code == 0x2029)
            return true;
    }
    return false;
}

TOneLineValidator::TOneLineValidator(QObject* parent)
    : QValidator(parent)
{
}

QValidator::State TOneLineValidator::validate(QString& input, int&) const
{
    // Invalid keeps the edit's previous text: the keystroke or the paste does not happen.
    return HasLineBreakOrControlCharacter(input) ? Invalid : Acceptable;
}
