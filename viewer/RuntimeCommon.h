#pragma once
// Start-up and the choice of role: the viewer when the program file carries a produced show (or
// the marker of a file set), else the command line, else the editor. GUI thread.

#include <QString>

bool IsScreenSaverExe();
bool HasPreviewOrConfigSwitch();
bool HasOwnExeStorage();
bool IsRuntimeExe();
// The real program file (see GetApplicationExeName).
QString GetProgramExeName();
// What a produced program does, from its kind and its command line (ParamStr).
enum class TRuntimeRunner { rrNone, rrFromDisk, rrFromExeStorage, rrAbout };
TRuntimeRunner ChooseRuntimeRunner(bool ScreenSaver, bool HasStorage);
// Plays or ends as the viewer when IsRuntimeExe; False when the program is not a produced show.
bool RunAsRuntime();
// The viewer's about box: product name and version.
void ShowRuntimeAbout();

// The viewer's runners (files beside the program, the program's own storage) and the editor: the
// roles that come with their own libraries. Each reports on stderr that it is not built, and the
// program ends with status 2.
void RunFromDisk(const QString& DocumentName);
void RunFromExeStorage();
void RunEditor();

// Whether message boxes go to stderr (TESSARO_DIALOGS=stderr): the text is printed and the
// default button taken.
bool DialogsToStderr();

// The program's exit status as the roles leave it: 0 normal, 1 after an error box or an escaped
// exception, 2 a role that is not built.
int RoleExitStatus();
void SetRoleExitStatus(int status);
