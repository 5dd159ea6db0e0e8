#include "editor/FileProperties.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QUrl>

namespace {

// One call of the FileManager1 interface with the paths as file URIs, an argument each.
bool CallFileManager(const QString& method, const QStringList& paths)
{
    if (paths.isEmpty())
        return false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QStringList uris;
    for (const QString& path : paths)
        uris.append(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded));
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"), QStringLiteral("org.freedesktop.FileManager1"),
        method);
    call << uris << QString();
    // Sent without waiting for a reply; a missing service only costs the bus an error reply.
    call.setAutoStartService(false);
    return bus.send(call);
}

} // namespace

bool ShowItemProperties(const QStringList& paths)
{
    return CallFileManager(QStringLiteral("ShowItemProperties"), paths);
}

bool ShowItemsInFolder(const QStringList& paths)
{
    return CallFileManager(QStringLiteral("ShowItems"), paths);
}
