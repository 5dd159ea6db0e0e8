// The screen-saver inhibition on a private session bus with a stand-in ScreenSaver service.

#include "platform/shell/ScreenSaverInhibit.h"

#include "tests/support/TestSupport.h"

#include <QDBusConnection>
#include <QProcess>
#include <QThread>

#include <atomic>

namespace {

class FakeScreenSaver : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    std::atomic<int> inhibited { 0 };
    std::atomic<uint> released { 0 };

public slots:
    uint Inhibit(const QString&, const QString&)
    {
        ++inhibited;
        return 42;
    }
    void UnInhibit(uint cookie) { released = cookie; }
};

TEST(ScreenSaverInhibit, InhibitsWhileAliveOnASessionBus)
{
    TESSARO_REQUIRE_PROGRAM("dbus-daemon");
    // The session bus is set up once per process, at its first use: this test brings its own.
    if (qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"))
        GTEST_SKIP() << "a session bus is already set";
    QProcess daemon;
    daemon.start(QStringLiteral("dbus-daemon"), { "--session", "--nofork", "--print-address" });
    ASSERT_TRUE(daemon.waitForReadyRead(10000));
    const QByteArray address = daemon.readLine().trimmed();
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);

    // The service answers on its own thread, so the blocking calls of the main thread get replies.
    QThread serviceThread;
    serviceThread.start();
    FakeScreenSaver service;
    service.moveToThread(&serviceThread);
    QDBusConnection serviceBus = QDBusConnection::connectToBus(QString::fromUtf8(address), QStringLiteral("fake"));
    ASSERT_TRUE(serviceBus.isConnected());
    ASSERT_TRUE(serviceBus.registerService(QStringLiteral("org.freedesktop.ScreenSaver")));
    ASSERT_TRUE(serviceBus.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &service,
        QDBusConnection::ExportScriptableSlots | QDBusConnection::ExportAllSlots));
    {
        TScreenSaverInhibitor inhibitor(QStringLiteral("test"));
        EXPECT_TRUE(inhibitor.Active());
        EXPECT_EQ(service.inhibited.load(), 1);
        EXPECT_EQ(service.released.load(), 0u);
    }
    EXPECT_TRUE(testsupport::WaitFor([&] { return service.released.load() == 42u; }, std::chrono::seconds(5)));
    serviceBus.unregisterObject(QStringLiteral("/org/freedesktop/ScreenSaver"));
    QDBusConnection::disconnectFromBus(QStringLiteral("fake"));
    QThread* mainThread = QThread::currentThread();
    QMetaObject::invokeMethod(&service, [&] { service.moveToThread(mainThread); }, Qt::BlockingQueuedConnection);
    serviceThread.quit();
    serviceThread.wait();
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    daemon.kill();
    daemon.waitForFinished();
}

} // namespace

#include "ScreenSaverInhibitTest.moc"
