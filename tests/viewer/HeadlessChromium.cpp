/*
 * Runs the chromium program found on PATH as a child process, with a fixed set of headless,
 * offline and profile-isolating switches followed by per-call ones. DumpDom and Screenshot build
 * their own arguments and both go through Run. Run sets HOME to the profile folder, starts the
 * browser in a new session, waits up to timeout, and on expiry kills that whole process group.
 * Each run overwrites log_ with Chromium's error output, and a run succeeds only on a normal exit
 * with code 0.
 */
#include "tests/viewer/HeadlessChromium.h"

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>

#include <signal.h>
#include <unistd.h>

namespace outputtest {

THeadlessChromium::THeadlessChromium(const QString& profileFolder)
    : profile_(profileFolder)
{
    // Created up front so the first run already finds the folder it uses as --user-data-dir and
    // HOME.
    QDir().mkpath(profile_);
}

QString THeadlessChromium::DumpDom(const QUrl& page, int budgetMs)
{
    QByteArray dom;
    // budgetMs becomes --virtual-time-budget. Failure returns an empty string, which a caller
    // cannot tell apart from an empty dump.
    if (!Run({QStringLiteral("--virtual-time-budget=%1").arg(budgetMs), QStringLiteral("--dump-dom"),
                 page.toString(QUrl::FullyEncoded)},
            &dom))
        return {};
    return QString::fromUtf8(dom);
}

bool THeadlessChromium::Screenshot(const QUrl& page, const QString& pngFile, QSize window)
{
    // The old PNG is removed first, so the exists check at the end can only pass for a file this
    // run wrote.
    QFile::remove(pngFile);
    QByteArray ignored;
    return Run({QStringLiteral("--window-size=%1,%2").arg(window.width()).arg(window.height()),
                   QStringLiteral("--hide-scrollbars"), QStringLiteral("--screenshot=") + pngFile,
                   page.toString(QUrl::FullyEncoded)},
               &ignored)
        && QFile::exists(pngFile);
}

bool THeadlessChromium::Run(const QStringList& arguments, QByteArray* output)
{
    const QStringList common = {
        QStringLiteral("--headless"), QStringLiteral("--no-sandbox"),
        QStringLiteral("--user-data-dir=") + profile_, QStringLiteral("--disable-gpu"),
        QStringLiteral("--no-first-run"), QStringLiteral("--disable-extensions"),
        QStringLiteral("--disable-background-networking"), QStringLiteral("--disable-component-update"),
        QStringLiteral("--disable-sync"), QStringLiteral("--disable-default-apps"),
        // No network: no host name resolves and every connection goes to a closed local port.
        QStringLiteral("--host-resolver-rules=MAP * ~NOTFOUND"), QStringLiteral("--proxy-server=127.0.0.1:9"),
        // The harness page reads the documents of the gallery pages it opens.
        QStringLiteral("--allow-file-access-from-files"),
    };

    QProcess chromium;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), profile_);
    chromium.setProcessEnvironment(environment);
    // A group of its own, so that a run out of time ends with every process it started.
    chromium.setChildProcessModifier([] { ::setsid(); });
    chromium.start(QStringLiteral("chromium"), common + arguments);
    // Fails when the program cannot be started, for example when it is not on PATH; the reason
    // goes to log_ in place of the error output.
    if (!chromium.waitForStarted(30000)) {
        log_ = chromium.errorString();
        return false;
    }
    // Because setsid makes the child a session and group leader, its pid doubles as the id of the
    // group it starts.
    const qint64 group = chromium.processId();
    // timeout is in seconds and is converted to milliseconds: 180 s becomes 180000.
    const bool finished = chromium.waitForFinished(int(std::chrono::milliseconds(timeout).count()));
    if (!finished) {
        ::kill(pid_t(-group), SIGKILL);
        // Waiting again lets the killed process be collected before its output is read and the
        // QProcess goes out of scope.
        chromium.waitForFinished(10000);
    }
    *output = chromium.readAllStandardOutput();
    log_ = QString::fromUtf8(chromium.readAllStandardError());
    if (!finished)
        log_ += QStringLiteral("\nchromium ran out of time and was ended");
    return finished && chromium.exitStatus() == QProcess::NormalExit && chromium.exitCode() == 0;
}

} // namespace outputtest
