#include "viewer/StartUp.h"

#include "controls/forms/QvApplication.h"
#include "imaging/core/GraphicLib.h"
#include "imaging/core/QvDibGraphic.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/vcl/SysUtils.h"
#include "viewer/CommandLineProcess.h"
#include "viewer/DesignHandlers.h"
#include "viewer/Common.h"
#include "viewer/RuntimeCommon.h"

#include <cstdio>
#include <utility>

namespace {

// Every message box of the roles passes here: an error box makes the exit status 1, and with
// TESSARO_DIALOGS=stderr the text goes to stderr and the default button is taken.
// Returns the hook that was in force.
TMessageHook InstallRoleMessageHook()
{
    const bool toStderr = DialogsToStderr();
    return SetMessageHook([toStderr](const TMessageRequest& request) -> int {
        if (request.type == TMsgDlgType::mtError)
            SetRoleExitStatus(1);
        if (toStderr) {
            std::fprintf(stderr, "%s\n", qPrintable(request.text));
            if (request.defaultButton)
                return ModalResultOf(*request.defaultButton);
            if (request.buttons & mbOK)
                return mrOk;
            if (request.buttons & mbYes)
                return mrYes;
            return mrCancel;
        }
        // An empty hook shows the modal box.
        TMessageHook modal = SetMessageHook(nullptr);
        const int result = MessageDlg(request);
        SetMessageHook(modal);
        return result;
    });
}

void RunRole()
{
    if (RunAsRuntime() || ProcessCommandLine())
        return;
    qCInfo(lcViewer) << "runner: RunEditor";
    RunEditor();
}

} // namespace

int RunRoles(const std::function<void()>& StartUp)
{
    SetRoleExitStatus(0);
    TMessageHook previous = InstallRoleMessageHook();
    try {
        if (StartUp)
            StartUp();
        RunRole();
    } catch (const std::exception& error) {
        MessageDlg(ExceptionMessage(error), TMsgDlgType::mtError, mbOK);
    } catch (...) {
        MessageDlg(QStringLiteral("Unknown error"), TMsgDlgType::mtError, mbOK);
    }
    SetMessageHook(std::move(previous));
    return RoleExitStatus();
}

int RunProgram(int argc, char** argv)
{
    TQvApplication app(argc, argv);
    SetApplicationTitle();
    SetCommandLineParams(QApplication::arguments());
    // Escaped exceptions of the player's event handlers go to a box as well.
    SetApplicationExceptionHandler([](const QString& message) {
        MessageDlg(message, TMsgDlgType::mtError, mbOK);
    });
    // Registration is guarded with the role: a failure there is shown like any other, and the
    // formats are still unregistered.
    const int status = RunRoles([] {
        InitializeQvDibGraphic();
        RegisterAllFormats();
    });
    UnregisterAllFormats();
    FinalizeQvDibGraphic();
    return status;
}
