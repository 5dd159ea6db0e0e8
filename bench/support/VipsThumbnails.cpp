/*
 * Runs the vipsthumbnail side of the thumbnail comparison. The folder's .jpg files are listed by
 * name and dealt out in turn to one vipsthumbnail process per ideal thread, each limited to a
 * single vips thread. All processes run at once, and the result is 0 only when each one finished
 * with exit code 0.
 */
#include "bench/support/VipsThumbnails.h"

#include <QDir>
#include <QProcess>
#include <QThread>

#include <algorithm>
#include <memory>
#include <vector>

QStringList JpegFilesOf(const QString& folder)
{
    QStringList files;
    for (const QString& name : QDir(folder).entryList({ QStringLiteral("*.jpg") }, QDir::Files, QDir::Name))
        files << QDir(folder).filePath(name);
    return files;
}

int RunVipsThumbnailPerCore(const QStringList& files, int size, const QString& out)
{
    const int processes = std::max(1, QThread::idealThreadCount());
    std::vector<std::unique_ptr<QProcess>> running;
    // One thread each: the processes already fill the cores.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VIPS_CONCURRENCY"), QStringLiteral("1"));
    for (int p = 0; p < processes; ++p) {
        QStringList arguments { QStringLiteral("-s"), QString::number(size), QStringLiteral("-o"),
            out + QStringLiteral("/%s.jpg") };
        // Files are dealt out round-robin: with 3 processes and files 0 to 6, the first process
        // gets 0, 3 and 6.
        for (int i = p; i < files.size(); i += processes)
            arguments << files[i];
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(environment);
        process->start(QStringLiteral("vipsthumbnail"), arguments);
        running.push_back(std::move(process));
    }
    bool ok = true;
    for (auto& process : running)
        ok = process->waitForFinished(-1) && process->exitCode() == 0 && ok;
    return ok ? 0 : 1;
}
