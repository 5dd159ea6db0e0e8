#pragma once
// Debian's chromium, run headless on local files for the web-gallery tests: the DOM of a page after
// its scripts ran, and screenshots of pages.
//
// Every run gets the profile folder and home it is given (nothing of the user's), reaches no network
// (no name resolves, every connection goes to a closed local port), lets file pages read each other,
// and is bounded in time: past the limit the process group it started is killed.
//
// Threads: the test's thread only; each call blocks until Chromium ends.

#include <QSize>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>

namespace outputtest {

class THeadlessChromium {
public:
    // profileFolder: an empty folder of the test's own; Chromium keeps its profile and home there.
    explicit THeadlessChromium(const QString& profileFolder);

    // The page's DOM once it has loaded and its scripts have run for up to budgetMs of virtual time
    // (they wait for loads, not for the clock); empty when Chromium failed or ran out of time.
    QString DumpDom(const QUrl& page, int budgetMs = 60000);
    // A PNG of the page as a window of the given size shows it.
    bool Screenshot(const QUrl& page, const QString& pngFile, QSize window);

    // What Chromium printed on its error output in the last run, for failure messages.
    const QString& Log() const { return log_; }

    std::chrono::seconds timeout = std::chrono::seconds(180);

private:
    bool Run(const QStringList& arguments, QByteArray* output);

    QString profile_;
    QString log_;
};

} // namespace outputtest
