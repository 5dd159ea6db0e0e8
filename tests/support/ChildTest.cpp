#include "tests/support/ChildTest.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcessEnvironment>

#include <cstdlib>

namespace testsupport {

namespace {

constexpr char kChildTestVariable[] = "TESSARO_CHILD_TEST";

QString CurrentTestName()
{
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    if (!info)
        return {};
    return QString::fromUtf8(info->test_suite_name()) + u'.' + QString::fromUtf8(info->name());
}

} // namespace

bool RunsInChild()
{
    const char* value = std::getenv(kChildTestVariable);
    return value && QString::fromUtf8(value) == CurrentTestName();
}

QString ChildValue(const char* name)
{
    return QString::fromLocal8Bit(qgetenv(name));
}

ChildTest::ChildTest(const QStringList& values, const QString& testName, const QStringList& wrapper)
    : process_(std::make_unique<QProcess>())
{
    const QString name = testName.isEmpty() ? CurrentTestName() : testName;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kChildTestVariable), name);
    for (const QString& value : values) {
        const qsizetype equals = value.indexOf(u'=');
        environment.insert(value.left(equals), value.mid(equals + 1));
    }
    process_->setProcessEnvironment(environment);
    process_->setProcessChannelMode(QProcess::MergedChannels);
    QStringList command = wrapper;
    command << QCoreApplication::applicationFilePath() << QStringLiteral("--gtest_filter=") + name
            << QStringLiteral("--gtest_brief=1");
    process_->start(command.takeFirst(), command);
    if (!process_->waitForStarted(30000))
        ADD_FAILURE() << "cannot start the test program again: " << qPrintable(process_->errorString());
}

ChildTest::~ChildTest()
{
    if (process_->state() != QProcess::NotRunning)
        Kill();
}

bool ChildTest::WaitForFinished(std::chrono::milliseconds timeout)
{
    if (process_->state() == QProcess::NotRunning)
        return true;
    if (process_->waitForFinished(int(timeout.count())))
        return true;
    Kill();
    return false;
}

bool ChildTest::Passed()
{
    // A filter that matched nothing also exits with 0; the child says which test it ran.
    return process_->state() == QProcess::NotRunning && process_->exitStatus() == QProcess::NormalExit
        && process_->exitCode() == 0 && Output().contains(QStringLiteral("[  PASSED  ] 1 test"));
}

void ChildTest::Kill()
{
    if (process_->state() == QProcess::NotRunning)
        return;
    process_->kill();
    process_->waitForFinished(30000);
}

qint64 ChildTest::Pid() const
{
    return process_->processId();
}

QString ChildTest::Output()
{
    output_ += process_->readAll();
    return QString::fromLocal8Bit(output_);
}

} // namespace testsupport
