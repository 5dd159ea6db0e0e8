#pragma once
// Message boxes and the beep, as the system shows them: a plain message, a typed message with
// buttons, and the error beep. GUI thread only. Tests (and any caller that must not block) install
// a message hook that answers instead of a modal box.

#include <QMap>
#include <QString>

#include <functional>
#include <optional>

enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

enum TMsgDlgBtn : unsigned {
    mbYes = 1u << 0,
    mbNo = 1u << 1,
    mbOK = 1u << 2,
    mbCancel = 1u << 3,
    mbAbort = 1u << 4,
    mbRetry = 1u << 5,
    mbIgnore = 1u << 6,
};
using TMsgDlgButtons = unsigned;

// Modal results.
enum TModalResult : int { mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6, mrNo = 7 };

struct TMessageRequest {
    QString text;
    TMsgDlgType type = TMsgDlgType::mtCustom;
    TMsgDlgButtons buttons = mbOK;
    // The button Enter presses, and the answer of a box that nobody sees; none leaves the choice
    // to the box (and to the hook).
    std::optional<TMsgDlgBtn> defaultButton;
    // Words for buttons whose standard one says too little of what they do ("Replace" on mbYes).
    QMap<TMsgDlgBtn, QString> captions;
};

// Answers a message in place of the modal box; returns the modal result.
using TMessageHook = std::function<int(const TMessageRequest&)>;

// Installs a hook (an empty one restores the modal boxes); returns the previous one.
TMessageHook SetMessageHook(TMessageHook hook);

void ShowMessage(const QString& text);
int MessageDlg(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons);
int MessageDlg(const TMessageRequest& request);
// The modal result a button gives.
int ModalResultOf(TMsgDlgBtn button);
// The error beep, from any thread; the count is kept for tests.
void MessageBeep();
int MessageBeepCount();
