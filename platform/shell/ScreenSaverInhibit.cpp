/*
 * Holds an inhibition of the freedesktop screen saver over the session bus for as long as the
 * object lives. The constructor calls Inhibit and keeps the cookie it returns; the destructor
 * hands that cookie to UnInhibit. active_ records whether Inhibit answered, and the destructor
 * does nothing when it did not.
 */
#include "platform/shell/ScreenSaverInhibit.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>

namespace {

const QString kService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kPath = QStringLiteral("/org/freedesktop/ScreenSaver");

} // namespace

TScreenSaverInhibitor::TScreenSaverInhibitor(const QString& reason)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusInterface screenSaver(kService, kPath, kService, bus);
    if (!screenSaver.isValid())
        return;
    // Inhibit takes the application name and a reason and answers with a cookie; a failed call
    // leaves the object inactive.
    const QDBusReply<uint> reply = screenSaver.call(QStringLiteral("Inhibit"), QCoreApplication::applicationName(), reason);
    if (reply.isValid()) {
        cookie_ = reply.value();
        active_ = true;
    }
}

TScreenSaverInhibitor::~TScreenSaverInhibitor()
{
    if (!active_)
        return;
    QDBusInterface screenSaver(kService, kPath, kService, QDBusConnection::sessionBus());
    if (screenSaver.isValid())
        screenSaver.call(QStringLiteral("UnInhibit"), cookie_);
}
