// The main window's "&Help" menu: the help pages, the support mail, the home page, the plug-ins
// and the about box. None of these reads or changes the project.

#include "editor/Main.h"

#include <QAction>
#include <QMenu>

#include "editor/About.h"
#include "editor/HelpSettings.h"
#include "editor/HtmlHlp.h"
#include "platform/dialogs/Dialogs.h"
#include "viewer/Common.h"

void TMainForm::ConnectHelpCommands()
{
    const std::pair<const char*, void (TMainForm::*)()> commands[] = {
        { "Contents", &TMainForm::ShowHelpContents },
        { "E-mail to Support", &TMainForm::MailToSupport },
        { "WWW Home Page", &TMainForm::OpenHomePage },
        { "Plug-ins...", &TMainForm::ShowPluginInfo },
        { "About", &TMainForm::ShowAboutBox },
    };
    for (const auto& [name, command] : commands) {
        QAction* action = Action(QLatin1String(name));
        action->setEnabled(true);
        connect(action, &QAction::triggered, this,
            [this, command = command] { RunGuarded([this, command] { (this->*command)(); }); });
    }
    // The group breaks before the mail items, "Plug-ins..." and "&About".
    for (const char* name : { "E-mail to Support", "Plug-ins...", "About" }) {
        QAction* action = Action(QLatin1String(name));
        for (QObject* widget : action->associatedObjects())
            if (auto* menu = qobject_cast<QMenu*>(widget))
                menu->insertSeparator(action);
    }
    // The addresses may change between runs of the menu; look again each time it opens.
    for (QObject* widget : Action(QStringLiteral("Contents"))->associatedObjects())
        if (auto* menu = qobject_cast<QMenu*>(widget))
            connect(menu, &QMenu::aboutToShow, this, &TMainForm::UpdateHelpCommands);
    UpdateHelpCommands();
}

void TMainForm::UpdateHelpCommands()
{
    THelpSettings settings;
    settings.LoadFromRegistry();
    Action(QStringLiteral("E-mail to Support"))->setEnabled(!settings.SupportMailLink(QString()).isEmpty());
    Action(QStringLiteral("WWW Home Page"))->setEnabled(!settings.HomePageLink().isEmpty());
}

void TMainForm::ShowHelpContents()
{
    if (LoadHtmlHelp() && IsHtmlHelpLoaded() && HtmlHelp(HtmlHelpFileName()))
        return;
    // Nothing opened the pages: the next request looks for them again.
    UnloadHtmlHelp();
    MessageDlg(QStringLiteral("HTML Help is not supported on this computer."), TMsgDlgType::mtError, mbOK);
}

void TMainForm::MailToSupport()
{
    THelpSettings settings;
    settings.LoadFromRegistry();
    settings.OpenSupportMail(GetProgramVersion({ 0, 1, 2, 3 }));
}

void TMainForm::OpenHomePage()
{
    THelpSettings settings;
    settings.LoadFromRegistry();
    settings.OpenHomePage();
}

void TMainForm::ShowAboutBox()
{
    ::ShowAboutBox();
}
