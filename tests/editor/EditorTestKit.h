#pragma once
// Shared pieces of the editor's command tests: answering modal windows as they open, recording
// message boxes, generated pictures, and the showcase pictures of windows.

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

#include "platform/dialogs/Dialogs.h"
#include "tests/support/TestSupport.h"

namespace editortest {

// Runs `act` on the first modal window of class Form that opens within the timeout; the
// returned object stops watching when it goes. Several may watch at once, each for its window.
template <class Form> class WhenModal {
public:
    explicit WhenModal(std::function<void(Form*)> act, int timeoutMs = 20000)
        : state_(std::make_shared<State>())
    {
        // The watch lives in shared state, so the object may be moved while it runs.
        std::shared_ptr<State> state = state_;
        state->timer.setInterval(10);
        QObject::connect(&state->timer, &QTimer::timeout, [raw = state.get(), act = std::move(act), timeoutMs] {
            raw->elapsed += 10;
            auto* form = qobject_cast<Form*>(QApplication::activeModalWidget());
            if (form) {
                raw->timer.stop();
                act(form);
                raw->done = true;
            } else if (raw->elapsed > timeoutMs) {
                raw->timer.stop();
            }
        });
        state->timer.start();
    }
    bool Done() const { return state_->done; }

private:
    struct State {
        QTimer timer;
        int elapsed = 0;
        bool done = false;
    };
    std::shared_ptr<State> state_;
};

// Picks a file in an open file dialog and accepts it. Qt's own dialog ignores a chosen file while
// its name field has the focus, which it gets once the window turns active, so the focus goes first.
inline void AcceptFile(QFileDialog* dialog, const QString& fileName)
{
    if (QWidget* focus = dialog->focusWidget())
        focus->clearFocus();
    dialog->selectFile(fileName);
    static_cast<QDialog*>(dialog)->accept();
}

// Answers every message box with the next answer of a list (then OK) and keeps the texts.
class MessageRecorder {
public:
    MessageRecorder()
    {
        previous_ = SetMessageHook([this](const TMessageRequest& request) {
            texts << request.text;
            types << request.type;
            return answers.isEmpty() ? int(mrOk) : answers.takeFirst();
        });
    }
    ~MessageRecorder() { SetMessageHook(previous_); }
    QStringList texts;
    QList<TMsgDlgType> types;
    QList<int> answers;

private:
    TMessageHook previous_;
};

// A small landscape picture tinted by hue.
inline QImage Landscape(int width, int height, int hue)
{
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(image.rect(), QColor::fromHsv(hue % 360, 120, 240));
    painter.setBrush(QColor::fromHsv((hue + 120) % 360, 160, 140));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QRect(-width / 4, height * 2 / 3, width, height));
    painter.setBrush(QColor(255, 220, 80));
    painter.drawEllipse(QPoint(width * 3 / 4, height / 4), height / 8, height / 8);
    return image;
}

// Writes a picture in the format of the path's extension: Qt's writers, or ImageMagick's
// convert for GIF and TIFF when Qt has no writer for them.
inline QString MakePicture(const QString& path, int hue, QSize size = QSize(160, 120))
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QImage image = Landscape(size.width(), size.height(), hue);
    if (image.save(path))
        return path;
    const QString png = path + QStringLiteral(".png");
    image.save(png);
    QProcess convert;
    convert.start(QStringLiteral("convert"), { png, path });
    convert.waitForFinished(30000);
    QFile::remove(png);
    EXPECT_TRUE(QFileInfo(path).isFile()) << "cannot write " << path.toStdString();
    return path;
}

// Grabs the widget and saves the picture as `name` in $TESSARO_SCREENSHOT_DIR when that is set;
// waits `settleMs` first, for windows whose queued paints must land before the picture.
inline void SaveShot(QWidget* widget, const QString& name, int settleMs = 0)
{
    if (settleMs > 0)
        QTest::qWait(settleMs);
    const QImage shot = widget->grab().toImage();
    EXPECT_FALSE(shot.isNull());
    const QByteArray dir = qgetenv("TESSARO_SCREENSHOT_DIR");
    if (!dir.isEmpty()) {
        EXPECT_TRUE(shot.save(QDir(QString::fromLocal8Bit(dir)).filePath(name)));
    }
}

} // namespace editortest
