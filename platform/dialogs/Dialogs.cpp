/*
 * Shows message boxes through Qt or hands them to an installed hook, and queues the error beep.
 * MessageDlg copies the hook out under hookMutex and calls it after the lock is released, so a
 * hook may itself call SetMessageHook. With no hook, showModal builds a QMessageBox from the
 * request. buttonMap links each TMsgDlgBtn flag to a Qt standard button and to its modal result,
 * both for building boxes and for ModalResultOf.
 */
#include "platform/dialogs/Dialogs.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include <atomic>
#include <mutex>

namespace {

std::mutex hookMutex;
TMessageHook& messageHook()
{
    static TMessageHook hook;
    return hook;
}

std::atomic<int> beepCount{0};

QMessageBox::Icon iconFor(TMsgDlgType type)
{
    switch (type) {
    case TMsgDlgType::mtWarning: return QMessageBox::Warning;
    case TMsgDlgType::mtError: return QMessageBox::Critical;
    case TMsgDlgType::mtInformation: return QMessageBox::Information;
    case TMsgDlgType::mtConfirmation: return QMessageBox::Question;
    case TMsgDlgType::mtCustom: break;
    }
    return QMessageBox::NoIcon;
}

struct ButtonMap {
    TMsgDlgBtn button;
    QMessageBox::StandardButton standard;
    int result;
};
const ButtonMap buttonMap[] = {
    {mbYes, QMessageBox::Yes, mrYes},       {mbNo, QMessageBox::No, mrNo},
    {mbOK, QMessageBox::Ok, mrOk},          {mbCancel, QMessageBox::Cancel, mrCancel},
    {mbAbort, QMessageBox::Abort, mrAbort}, {mbRetry, QMessageBox::Retry, mrRetry},
    {mbIgnore, QMessageBox::Ignore, mrIgnore},
};

int showModal(const TMessageRequest& request)
{
    QMessageBox box(iconFor(request.type), QApplication::applicationName(), request.text);
    // Messages carry file names and exception texts, never markup.
    box.setTextFormat(Qt::PlainText);
    // Buttons are added in buttonMap order, whatever order the flags were combined in. A caption
    // replaces only the text, not the standard role the result is read from.
    for (const ButtonMap& entry : buttonMap) {
        if (!(request.buttons & entry.button))
            continue;
        QPushButton* button = box.addButton(entry.standard);
        if (const auto caption = request.captions.constFind(entry.button); caption != request.captions.cend())
            button->setText(*caption);
        if (request.defaultButton == entry.button)
            box.setDefaultButton(button);
    }
    const auto clicked = static_cast<QMessageBox::StandardButton>(box.exec());
    for (const ButtonMap& entry : buttonMap)
        if (entry.standard == clicked)
            return entry.result;
    // A returned value absent from the table answers as cancel.
    return mrCancel;
}

} // namespace

TMessageHook SetMessageHook(TMessageHook hook)
{
    std::lock_guard lock(hookMutex);
    return std::exchange(messageHook(), std::move(hook));
}

int MessageDlg(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons)
{
    return MessageDlg(TMessageRequest{text, type, buttons, std::nullopt, {}});
}

int MessageDlg(const TMessageRequest& request)
{
    TMessageHook hook;
    {
        std::lock_guard lock(hookMutex);
        hook = messageHook();
    }
    return hook ? hook(request) : showModal(request);
}

int ModalResultOf(TMsgDlgBtn button)
{
    for (const ButtonMap& entry : buttonMap)
        if (entry.button == button)
            return entry.result;
    return mrNone;
}

void ShowMessage(const QString& text)
{
    // A plain message has no icon and only OK.
    MessageDlg(text, TMsgDlgType::mtCustom, mbOK);
}

void MessageBeep()
{
    // Worker threads beep too (a failing transition); the sound is made on the GUI thread.
    ++beepCount;
    // Without an application object the beep is only counted. Otherwise the queued call makes the
    // sound on the application's thread.
    if (auto* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, [] { QApplication::beep(); }, Qt::QueuedConnection);
}

int MessageBeepCount()
{
    return beepCount;
}
