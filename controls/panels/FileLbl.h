#pragma once
// TFileLabel: a label that shows a path shortened with "..." so that it fits its width, keeping
// the file name, a drive part and as many folders as fit from the left or from the right.
// GUI thread only.

#include <QLabel>
#include <QStringList>

#include <functional>

enum TDirection { drFromLeft, drFromRight };

class TFileLabel : public QLabel {
    Q_OBJECT
public:
    explicit TFileLabel(QWidget* parent = nullptr);

    QString FileName() const { return FFileName; }
    void SetFileName(const QString& value);
    QString Separator() const { return FSeparator; }
    void SetSeparator(const QString& value);
    TDirection Direction() const { return FDirection; }
    void SetDirection(TDirection value);

    // The text for a width, measured with the label's font.
    QString DisplayText(int width) const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void UpdateText();

    QString FFileName;
    QString FSeparator = QStringLiteral("/");
    TDirection FDirection = drFromLeft;
};

// The path's parts at every occurrence of separator, empty ones included.
QStringList SplitFileNameParts(const QString& fileName, const QString& separator);

// The shortening itself, with any text measure (pixels).
QString ShortenFileName(const QString& fileName, const QString& separator, TDirection direction, int width,
    const std::function<int(const QString&)>& textWidth);
