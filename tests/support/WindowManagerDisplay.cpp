#include "tests/support/WindowManagerDisplay.h"

#include "tests/support/TestSupport.h"

#include <QDeadlineTimer>
#include <QRegularExpression>

#include <algorithm>

namespace testsupport {

namespace {

constexpr std::chrono::milliseconds kStartTimeout(30000);
constexpr int kToolTimeoutMs = 10000;

// The window ids after "window id # " in an xprop line; none when the line has no such value.
QStringList WindowIds(const QString& line)
{
    const qsizetype mark = line.indexOf(QLatin1String("window id # "));
    if (mark < 0)
        return {};
    QStringList ids = line.mid(mark + 12).split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (QString& id : ids)
        id = id.trimmed();
    return ids;
}

// The value of "NAME(TYPE) = value" in xprop's output; empty when the property is not set.
QString PropertyValue(const QString& output, const QString& name)
{
    const QRegularExpression pattern(
        QStringLiteral("^%1\\([^)]*\\) = (.*)$").arg(QRegularExpression::escape(name)),
        QRegularExpression::MultilineOption);
    return pattern.match(output).captured(1).trimmed();
}

// A text property as xprop writes it, without its quotes.
QString Unquoted(const QString& value)
{
    if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
        return value.mid(1, value.size() - 2);
    return value;
}

} // namespace

WindowManagerDisplay::WindowManagerDisplay(const QSize& screen)
    : server_(std::make_unique<QProcess>())
    , windowManager_(std::make_unique<QProcess>())
{
    // With -displayfd the server takes a free display and writes its number once it accepts clients.
    server_->start(QStringLiteral("Xvfb"),
        { QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
            QStringLiteral("%1x%2x24").arg(screen.width()).arg(screen.height()), QStringLiteral("-nolisten"),
            QStringLiteral("tcp") });
    QByteArray number;
    const QDeadlineTimer deadline(kStartTimeout);
    while (!number.contains('\n') && server_->state() != QProcess::NotRunning && !deadline.hasExpired()) {
        server_->waitForReadyRead(int(std::max<qint64>(deadline.remainingTime(), 1)));
        number += server_->readAllStandardOutput();
    }
    if (!number.contains('\n')) {
        error_ = QStringLiteral("Xvfb did not start: ") + QString::fromLocal8Bit(server_->readAllStandardError());
        return;
    }
    name_ = QLatin1Char(':') + QString::fromLatin1(number.trimmed());

    windowManager_->setProcessEnvironment(Environment(QProcessEnvironment::systemEnvironment()));
    // On a busy machine openbox now and then ends while it starts (a signal during its set-up);
    // another start then takes the screen.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (StartWindowManager())
            return;
    }
}

bool WindowManagerDisplay::StartWindowManager()
{
    windowManager_->start(QStringLiteral("openbox"), { QStringLiteral("--sm-disable") });
    // The window manager has taken the screen once it names itself on the root window.
    const bool running = WaitFor(
        [this] {
            return windowManager_->state() == QProcess::NotRunning
                || !WindowIds(Xprop({ QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK") })).isEmpty();
        },
        kStartTimeout);
    if (running && windowManager_->state() != QProcess::NotRunning) {
        error_.clear();
        return true;
    }
    error_ = QStringLiteral("openbox did not start: ") + QString::fromLocal8Bit(windowManager_->readAllStandardError());
    Stop(windowManager_.get());
    return false;
}

WindowManagerDisplay::~WindowManagerDisplay()
{
    Stop(windowManager_.get());
    Stop(server_.get());
}

void WindowManagerDisplay::Stop(QProcess* process)
{
    if (process->state() == QProcess::NotRunning)
        return;
    process->terminate();
    if (!process->waitForFinished(kToolTimeoutMs)) {
        process->kill();
        process->waitForFinished(kToolTimeoutMs);
    }
}

QProcessEnvironment WindowManagerDisplay::Environment(QProcessEnvironment base) const
{
    base.insert(QStringLiteral("DISPLAY"), name_);
    base.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // Qt's X11 platform reads the keyboard through libxkbcommon, which hands strndup atom names
    // that are not zero-terminated, as strndup allows; the test run's strict string checks would
    // end a sanitized program there. The last setting of a sanitizer option counts.
    const QString asan = QStringLiteral("ASAN_OPTIONS");
    if (base.contains(asan))
        base.insert(asan, base.value(asan) + QStringLiteral(":strict_string_checks=0"));
    return base;
}

QString WindowManagerDisplay::Xprop(const QStringList& arguments) const
{
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"), QStringList { QStringLiteral("-display"), name_ } + arguments);
    if (!xprop.waitForFinished(kToolTimeoutMs)) {
        xprop.kill();
        xprop.waitForFinished(kToolTimeoutMs);
        return {};
    }
    return xprop.exitCode() == 0 ? QString::fromUtf8(xprop.readAllStandardOutput()) : QString();
}

QList<WindowManagerDisplay::TWindow> WindowManagerDisplay::StackedWindows() const
{
    QList<TWindow> windows;
    const QString stacking = Xprop({ QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING") });
    for (const QString& id : WindowIds(stacking)) {
        const QString output = Xprop({ QStringLiteral("-id"), id, QStringLiteral("WM_NAME"),
            QStringLiteral("_NET_WM_NAME"), QStringLiteral("_NET_WM_STATE"), QStringLiteral("WM_TRANSIENT_FOR") });
        TWindow window;
        window.id = id;
        window.name = Unquoted(PropertyValue(output, QStringLiteral("WM_NAME")));
        window.title = Unquoted(PropertyValue(output, QStringLiteral("_NET_WM_NAME")));
        window.states = PropertyValue(output, QStringLiteral("_NET_WM_STATE")).split(QStringLiteral(", "), Qt::SkipEmptyParts);
        for (const QString& line : output.split(QLatin1Char('\n')))
            if (line.startsWith(QLatin1String("WM_TRANSIENT_FOR")))
                window.transientFor = WindowIds(line).value(0);
        windows << window;
    }
    return windows;
}

bool WindowManagerDisplay::RoundTrip() const
{
    // openbox keeps a name on the root window for each desktop: it puts the names back as soon as
    // it handles their removal, after the events queued before it.
    const QStringList names { QStringLiteral("-root"), QStringLiteral("_NET_DESKTOP_NAMES") };
    Xprop({ QStringLiteral("-root"), QStringLiteral("-remove"), QStringLiteral("_NET_DESKTOP_NAMES") });
    return WaitFor([&] { return !PropertyValue(Xprop(names), names[1]).isEmpty(); }, kStartTimeout);
}

QList<WindowManagerDisplay::TWindow> WindowManagerDisplay::SettledWindows(std::chrono::milliseconds timeout) const
{
    // A window manager's answer to one event can lead to further events (a mapped window takes the
    // focus, the focus moves it to another layer): one unchanged read is not enough.
    constexpr int kUnchangedReads = 3;
    QList<TWindow> windows = StackedWindows();
    int unchanged = 0;
    const bool settled = WaitFor(
        [&] {
            if (!RoundTrip())
                return false;
            const QList<TWindow> now = StackedWindows();
            unchanged = now == windows ? unchanged + 1 : 0;
            windows = now;
            return unchanged >= kUnchangedReads;
        },
        timeout);
    return settled ? windows : QList<TWindow>();
}

QString WindowManagerDisplay::Describe(const QList<TWindow>& windows)
{
    QStringList lines { QStringLiteral("windows from bottom to top:") };
    for (const TWindow& window : windows)
        lines << QStringLiteral("  %1 \"%2\" titled \"%3\" [%4]%5")
                     .arg(window.id, window.name, window.title, window.states.join(QLatin1Char(' ')),
                         window.transientFor.isEmpty() ? QString()
                                                       : QStringLiteral(" transient for ") + window.transientFor);
    return lines.join(QLatin1Char('\n'));
}

} // namespace testsupport
