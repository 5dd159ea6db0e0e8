#pragma once
// TOneLineValidator: refuses, as they are typed or pasted, texts with a line break or another
// control character, for edits whose value is stored on one line of a document or setting (a
// later save could never write such a value back as it was). GUI thread only.

#include <QValidator>

// True when the text holds a character below 32, DEL, or a Unicode line or paragraph separator.
bool HasLineBreakOrControlCharacter(const QString& text);

class TOneLineValidator : public QValidator {
    Q_OBJECT
public:
    explicit TOneLineValidator(QObject* parent = nullptr);
    State validate(QString& input, int& position) const override;
};
