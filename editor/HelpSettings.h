#pragma once
// THelpSettings: the maker's support mail address and home page, kept in the key "Help" below the
// editor's registry root as "SupportMailAddress" and "HomePageAddress", both empty unless set. An
// address that is empty or not of the safe form gives no link, and the command that would use it
// stays disabled. Links open through the desktop's URL handlers, never through a command line.
// GUI thread only.

#include <QString>
#include <QUrl>

#include "editor/GeneralSettings.h"
#include "platform/vcl/Classes.h"
#include "platform/vcl/TypInfo.h"

inline const QString HelpSettingsSection = QStringLiteral("Help");

class THelpSettings : public TPersistent {
    TESSARO_PUBLISHED
public:
    const char* className() const override { return "THelpSettings"; }

    QString SupportMailAddress() const { return FSupportMailAddress; }
    void SetSupportMailAddress(const QString& value) { FSupportMailAddress = value; }
    QString HomePageAddress() const { return FHomePageAddress; }
    void SetHomePageAddress(const QString& value) { FHomePageAddress = value; }

    // Reads the values; missing ones stay empty.
    void LoadFromRegistry(const QString& rootKey = RegistryRootKey);

    // "mailto:" + the address with the subject "Tessaro v" + version + " / support"; empty while
    // the address is not a plain one.
    QUrl SupportMailLink(const QString& version) const;
    // The home page when it is an http or https address; empty otherwise.
    QUrl HomePageLink() const;

    // Open the links; false when there is none or nothing opened it.
    bool OpenSupportMail(const QString& version) const;
    bool OpenHomePage() const;

    // A plain mail address: not empty, without "?", "&", "#", "%", blanks or control characters.
    static bool IsPlainMailAddress(const QString& address);

private:
    QString FSupportMailAddress;
    QString FHomePageAddress;
};
