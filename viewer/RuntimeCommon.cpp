/*
 * Decides at start-up whether the program plays as a produced viewer and, if so, how. IsRuntimeExe
 * tests the program file for a runtime marker or its own storage. ChooseRuntimeRunner picks a
 * runner from the screen-saver extension, the preview and configuration switches and the first
 * parameter, and RunAsRuntime logs and runs that choice. The exit status lives in one
 * function-local static that the roles set and RoleExitStatus reads. The about box prints to
 * stderr instead of opening a window when DialogsToStderr holds.
 */
#include "viewer/RuntimeCommon.h"

#include "foundation/QvUtils/QvUtils.h"
#include "foundation/storage/QvStgExeStorage.h"
#include "platform/shell/ScreenSaverInhibit.h"
#include "platform/vcl/SysUtils.h"
#include "viewer/Common.h"
#include "viewer/DesignHandlers.h"
#include "viewer/runtime/RuntimeProcess.h"
#include "editor/Main.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

#include <cstdio>
#include <optional>

namespace {

int& ExitStatus()
{
    // This function-local static holds one status for the whole program and is created on first
    // use.
    static int status = 0;
    return status;
}

} // namespace

int RoleExitStatus() { return ExitStatus(); }
void SetRoleExitStatus(int status) { ExitStatus() = status; }

bool DialogsToStderr()
{
    return qgetenv("TESSARO_DIALOGS") == "stderr";
}

QString GetProgramExeName() { return GetApplicationExeName(); }

bool IsScreenSaverExe()
{
    // The comparison ignores case, so "Show.scr" and "SHOW.SCR" both count as screen savers.
    return ExtractFileExtNoDot(GetProgramExeName()).compare(QStringLiteral("scr"), Qt::CaseInsensitive) == 0;
}

bool HasPreviewOrConfigSwitch()
{
    QString value;
    // A /c switch that carries a value counts, as well as a bare /p or /c.
    return HasCmdLineSwitch(QStringLiteral("/p"), true) || HasCmdLineSwitch(QStringLiteral("/c"), true)
        || GetCmdLineSwitchValue(QStringLiteral("/c"), value, true);
}

bool HasOwnExeStorage() { return HasExeStorage(GetProgramExeName()); }

bool IsRuntimeExe() { return HasRuntimeMarker(GetProgramExeName()) || HasOwnExeStorage(); }

TRuntimeRunner ChooseRuntimeRunner(bool ScreenSaver, bool HasStorage)
{
    // Preview and configuration requests of a screen saver end at once; a screen saver never
    // takes its first parameter for a document.
    if (ScreenSaver && HasPreviewOrConfigSwitch())
        return TRuntimeRunner::rrNone;
    // Example: a program that is not a screen saver, started with one document name, plays that
    // document from disk. With no parameter, or an empty first one, it plays its own storage when
    // it has one, and otherwise shows the about box.
    if (!ScreenSaver && ParamCount() > 0 && !ParamStr(1).isEmpty())
        return TRuntimeRunner::rrFromDisk;
    return HasStorage ? TRuntimeRunner::rrFromExeStorage : TRuntimeRunner::rrAbout;
}

bool RunAsRuntime()
{
    // Past this test, every runner, rrNone included, leads to true, so RunRole starts no other
    // role.
    if (!IsRuntimeExe())
        return false;
    const bool screenSaver = IsScreenSaverExe();
    switch (ChooseRuntimeRunner(screenSaver, HasOwnExeStorage())) {
    case TRuntimeRunner::rrNone:
        qCInfo(lcViewer) << "runner: none (screen-saver preview or configuration)";
        break;
    case TRuntimeRunner::rrFromDisk:
        qCInfo(lcViewer) << "runner: RunFromDisk" << ParamStr(1);
        RunFromDisk(ParamStr(1));
        break;
    case TRuntimeRunner::rrFromExeStorage: {
        qCInfo(lcViewer) << "runner: RunFromExeStorage" << (screenSaver ? "screen saver" : "show");
        // The show is the screen saver now: the desktop must not start its own over it.
        std::optional<TScreenSaverInhibitor> inhibitor;
        // The inhibitor lives only in this case's block, so the inhibition ends when
        // RunFromExeStorage returns.
        if (screenSaver)
            inhibitor.emplace(QStringLiteral("Playing a show as the screen saver"));
        RunFromExeStorage();
        break;
    }
    case TRuntimeRunner::rrAbout:
        qCInfo(lcViewer) << "runner: ShowRuntimeAbout";
        ShowRuntimeAbout();
        break;
    }
    return true;
}

void ShowRuntimeAbout()
{
    const QString version = GetFileVersionText(GetProgramExeName());
    const QString text = QStringLiteral("Tessaro Viewer\nVersion %1").arg(version);
    // In the stderr form, both lines are printed as one text and no window is shown.
    if (DialogsToStderr()) {
        std::fprintf(stderr, "%s\n", qPrintable(text));
        return;
    }
    QDialog about;
    about.setWindowTitle(QStringLiteral("About"));
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSize(8);
    about.setFont(font);
    auto* layout = new QVBoxLayout(&about);
    layout->addWidget(new QLabel(QStringLiteral("Tessaro Viewer"), &about));
    auto* versionLabel = new QLabel(QStringLiteral("Version %1").arg(version), &about);
    versionLabel->setObjectName(QStringLiteral("VersionLabel"));
    layout->addWidget(versionLabel);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &about);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &about, &QDialog::accept);
    layout->addWidget(buttons);
    about.exec();
}

void RunFromDisk(const QString& DocumentName) { RunFromDisk(GetProgramExeName(), DocumentName); }
void RunFromExeStorage() { RunFromExeStorage(GetProgramExeName()); }

void RunEditor()
{
    // The editor's boxes are answered by its user; only the way it ends counts.
    QStringList arguments;
    // Index 0 is the program itself, so parameters 1 to ParamCount are passed on.
    for (int i = 1; i <= ParamCount(); ++i)
        arguments << ParamStr(i);
    SetRoleExitStatus(RunEditor(arguments));
}
