#pragma once
// The command line of the editor program: "/ss:reg|unreg" and "/al:reg|unreg" register or remove
// the document types, "/play:<document>" plays a show or album and ends, "/ForceUseCom" creates
// effect libraries through their registration. GUI thread.

#include <QString>

// True when at least one of "/ss", "/al", "/play" was handled (the program then ends).
bool ProcessCommandLine();
// True when Switch is present with the value "reg" (Register true) or "unreg" (false).
bool GetRegUnregSwitch(const QString& Switch, bool& Register);
// Plays the show or album the file holds (its content decides), read once; a missing file or one
// of another kind gets an error box.
void PlayFileFromCommandLine(const QString& FileName);
// The document of "/play"; a value quoted as a whole names the file inside the quotes.
bool GetPlaySwitchDocument(QString& FileName);
bool IsForceUseComSwitch();
