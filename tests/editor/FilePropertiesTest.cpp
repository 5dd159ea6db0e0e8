// "Properties" of the file list asks the desktop's file manager over the session bus.

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QObject>
#include <QUrl>

#include "editor/FileProperties.h"
#include "tests/support/TestSupport.h"

namespace {

// Stands in for the desktop's file manager and records what it is asked to show.
class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    // The URIs of the last call, empty until a call arrives over the bus.
    QStringList shown;
public slots:
    // Marked scriptable, so ExportScriptableSlots exposes it on the fake's interface; the second
    // argument is ignored.
    Q_SCRIPTABLE void ShowItemProperties(const QStringList& uris, const QString&) { shown = uris; }
};

TEST(FilePropertiesTest, TheFileManagerReceivesTheItemsAsUris)
{
    // An empty list must report false; this runs before any skip check, so it holds even where no
    // session bus exists.
    EXPECT_FALSE(ShowItemProperties({}));
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        GTEST_SKIP() << "needs a session bus (dbus-run-session)";
    const QString service = QStringLiteral("org.freedesktop.FileManager1");
    // The fake can only take the service name while no other process holds it.
    if (bus.interface()->isServiceRegistered(service))
        GTEST_SKIP() << "a real file manager answers here";

    FakeFileManager manager;
    ASSERT_TRUE(bus.registerService(service));
    ASSERT_TRUE(bus.registerObject(
        QStringLiteral("/org/freedesktop/FileManager1"), &manager, QDBusConnection::ExportScriptableSlots));
    EXPECT_TRUE(ShowItemProperties({ QStringLiteral("/photos/summer 1.jpg"), QStringLiteral("/photos") }));
    EXPECT_TRUE(testsupport::WaitFor([&] { return !manager.shown.isEmpty(); }));
    // Paths arrive in the given order as file URIs, with the space percent-encoded.
    EXPECT_EQ(manager.shown,
        (QStringList { QStringLiteral("file:///photos/summer%201.jpg"), QStringLiteral("file:///photos") }));
    bus.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
    bus.unregisterService(service);
}

} // namespace

#include "FilePropertiesTest.moc"
