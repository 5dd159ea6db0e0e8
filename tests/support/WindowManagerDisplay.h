#pragma once
// A real X server (Xvfb) with a window manager (openbox) for one test: there windows are stacked,
// mapped and put full screen by a window manager as on a user's desktop, which the offscreen
// platform cannot show. Programs started with Environment() open their windows on it; what the
// window manager made of them is read back from the root window's properties. Both processes end
// with the object. Needs Xvfb, openbox and xprop (scripts/setup.sh installs them).

#include <QProcess>
#include <QProcessEnvironment>
#include <QSize>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>

namespace testsupport {

class WindowManagerDisplay {
public:
    // A window the window manager manages.
    struct TWindow {
        QString id;          // as xprop writes it, e.g. 0x400007
        QString name;        // WM_NAME
        // _NET_WM_NAME, the title the desktop shows: Qt's X11 platform writes the window's title
        // there with the application's display name appended, where one is set
        QString title;
        QStringList states;  // _NET_WM_STATE atoms, e.g. _NET_WM_STATE_FULLSCREEN
        QString transientFor;  // WM_TRANSIENT_FOR, empty when none
        friend bool operator==(const TWindow&, const TWindow&) = default;
    };

    // Starts the server on a free display, then the window manager on it, each waited for at most
    // 30 seconds; Ready tells whether both run.
    explicit WindowManagerDisplay(const QSize& screen = QSize(1600, 1000));
    ~WindowManagerDisplay();
    WindowManagerDisplay(const WindowManagerDisplay&) = delete;
    WindowManagerDisplay& operator=(const WindowManagerDisplay&) = delete;

    bool Ready() const { return error_.isEmpty(); }
    // Why the display is not ready.
    const QString& Error() const { return error_; }
    // ":N".
    const QString& Name() const { return name_; }
    // The given environment with DISPLAY set to this display and Qt's X11 platform (and the
    // sanitizer's strict string checks off, which Qt's X11 platform cannot pass).
    QProcessEnvironment Environment(QProcessEnvironment base) const;

    // The managed windows from bottom to top (_NET_CLIENT_LIST_STACKING).
    QList<TWindow> StackedWindows() const;
    // The stacked windows once the window manager has settled: they read the same before and
    // after a round trip through the window manager, several times in a row. Empty when they do
    // not settle within timeout or the window manager does not answer.
    QList<TWindow> SettledWindows(std::chrono::milliseconds timeout = std::chrono::seconds(30)) const;
    // The windows as one line each, for failure messages.
    static QString Describe(const QList<TWindow>& windows);

private:
    // xprop's output on this display; empty when it fails.
    QString Xprop(const QStringList& arguments) const;
    // Returns once the window manager has handled every event the server had queued for it when
    // called; false when it does not answer.
    bool RoundTrip() const;
    void Stop(QProcess* process);
    // Starts openbox and waits until it has taken the screen; false (with error_ set) when it ended
    // first.
    bool StartWindowManager();

    std::unique_ptr<QProcess> server_;
    std::unique_ptr<QProcess> windowManager_;
    QString name_;
    QString error_;
};

} // namespace testsupport
