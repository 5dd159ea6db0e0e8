#pragma once
// Shared pieces of the editor's command tests: answering modal windows as they open, recording
// message boxes, and generated pictures.

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QProcess>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

#include "platform/dialogs/Dialogs.h"
#include "tests/support/TestSupport.h"

namespace editortest {

// Runs `act` on the first modal window of class Form that opens within the timeout; the
// returned object stops watching when it goes. Several may watch at once, each for its window.
template <class Form>
class WhenModal {
public:
    explicit WhenModal(std::function<void(Form*)> act, int timeoutMs = 20000)
        : act_(std::move(act))
        , timer_(std::make_unique<QTimer>())
    {
        timer_->setInterval(10);
        QObject::connect(timer_.get(), &QTimer::timeout, [this, timeoutMs] {
            elapsed_ += 10;
            auto* form = qobject_cast<Form*>(QApplication::activeModalWidget());
            if (form && !seen_.contains(form)) {
                seen_.append(form);
                timer_->stop();
                act_(form);
                done_ = true;
            } else if (elapsed_ > timeoutMs) {
                timer_->stop();
            }
        });
        timer_->start();
    }
    bool Done() const { return done_; }

private:
    std::function<void(Form*)> act_;
    std::unique_ptr<QTimer> timer_;
    QList<QPointer<Form>> seen_;
    int elapsed_ = 0;
    bool done_ = false;
};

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

} // namespace editortest
