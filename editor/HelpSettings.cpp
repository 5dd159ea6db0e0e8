/*
 * Holds the support mail address and home page read from the "Help" registry section and turns
 * them into links only when they pass checks. SupportMailLink and HomePageLink return an empty
 * QUrl on any failure. OpenSupportMail and OpenHomePage test for that and only then hand the link
 * to QDesktopServices.
 */
#include "editor/HelpSettings.h"

#include <QDesktopServices>
#include <QUrlQuery>

#include "foundation/persistence/QvPropStorage.h"

const TTypeInfo* THelpSettings::StaticClassInfo()
{
    using S = THelpSettings;
    static const TTypeInfo info = TClassInfoBuilder<S>("THelpSettings")
                                      .Property("SupportMailAddress", &S::SupportMailAddress, &S::SetSupportMailAddress)
                                      .Property("HomePageAddress", &S::HomePageAddress, &S::SetHomePageAddress)
                                      .Build();
    return &info;
}

void THelpSettings::LoadFromRegistry(const QString& rootKey)
{
    LoadPropsFromRegistry(rootKey, HelpSettingsSection, this);
}

bool THelpSettings::IsPlainMailAddress(const QString& address)
{
    if (address.isEmpty())
        return false;
    for (const QChar c : address) {
        // Anything that would start a query, a fragment or an escape, or break the link.
        if (c == u'?' || c == u'&' || c == u'#' || c == u'%' || c.isSpace() || c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

QUrl THelpSettings::SupportMailLink(const QString& version) const
{
    if (!IsPlainMailAddress(FSupportMailAddress))
        return {};
    QUrl link;
    link.setScheme(QStringLiteral("mailto"));
    link.setPath(FSupportMailAddress);
    QUrlQuery query;
    // The subject is percent-encoded before it is added: for version "2.0", the text "Tessaro v2.0
    // / support" goes in with each space as %20 and the slash as %2F.
    query.addQueryItem(QStringLiteral("subject"),
        QString::fromLatin1(QUrl::toPercentEncoding(QStringLiteral("Tessaro v%1 / support").arg(version))));
    link.setQuery(query);
    return link.isValid() ? link : QUrl();
}

QUrl THelpSettings::HomePageLink() const
{
    // StrictMode rejects malformed input rather than repairing it. The scheme is lower-cased so
    // "HTTPS" passes, and a host is required, so "http:x" gives no link.
    const QUrl link(FHomePageAddress, QUrl::StrictMode);
    const QString scheme = link.scheme().toLower();
    if (!link.isValid() || link.host().isEmpty() || (scheme != u"http" && scheme != u"https"))
        return {};
    return link;
}

bool THelpSettings::OpenSupportMail(const QString& version) const
{
    const QUrl link = SupportMailLink(version);
    // The && stops at an empty link, so openUrl is never called without a checked link.
    return !link.isEmpty() && QDesktopServices::openUrl(link);
}

bool THelpSettings::OpenHomePage() const
{
    const QUrl link = HomePageLink();
    return !link.isEmpty() && QDesktopServices::openUrl(link);
}
