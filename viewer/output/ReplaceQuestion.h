#pragma once
// The question the editor's output commands hand their deployers (TReplaceQuestion): one message
// box that counts and lists the files of the user's which the build would replace, with Replace
// and Cancel, Cancel the default. Made on the GUI thread. Asked on the build's work thread, which
// waits for the answer while the GUI thread, running the progress window, shows the box; asked
// on the GUI thread, it shows the box at once.

#include "viewer/output/UniDeployers.h"

// The question of a build into OutputFolder, which the box names.
TReplaceQuestion ReplaceQuestionBox(const QString& OutputFolder);
