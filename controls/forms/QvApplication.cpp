/*
 * Sends exceptions that escape event delivery to a replaceable handler that is shared by the whole
 * program and defaults to an error message box. The handler lives in a function-local static, so
 * it exists from its first use. Set swaps it and returns the previous one, so a window can put
 * that one back later. Anything the handler itself throws is caught and logged.
 */
#include "controls/forms/QvApplication.h"

#include "platform/dialogs/Dialogs.h"
#include "platform/vcl/SysUtils.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcApplication, "tessaro.controls.application")

namespace {

TExceptionHandler& CurrentHandler()
{
    static TExceptionHandler handler;
    return handler;
}

} // namespace

TQvApplication::TQvApplication(int& argc, char** argv)
    : QApplication(argc, argv)
{
}

bool TQvApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        HandleException(e);
    } catch (...) {
        HandleExceptionMessage(QStringLiteral("Unknown exception"));
    }
    // Reached only after an exception was handled; the event then counts as not handled.
    return false;
}

TExceptionHandler ApplicationExceptionHandler()
{
    return CurrentHandler();
}

TExceptionHandler SetApplicationExceptionHandler(TExceptionHandler handler)
{
    return std::exchange(CurrentHandler(), std::move(handler));
}

QString ExceptionMessage(const std::exception& exception)
{
    // Exceptions from the component library carry their own message, which is preferred to what().
    if (const auto* e = dynamic_cast<const Exception*>(&exception))
        return e->Message();
    return QString::fromUtf8(exception.what());
}

void HandleException(const std::exception& exception)
{
    HandleExceptionMessage(ExceptionMessage(exception));
}

void HandleExceptionMessage(const QString& message)
{
    try {
        // A copy: the handler may replace itself.
        const TExceptionHandler handler = CurrentHandler();
        if (handler)
            handler(message);
        else
            MessageDlg(message, TMsgDlgType::mtError, mbOK);
    } catch (...) {
        qCWarning(lcApplication) << "Unhandled exception:" << message;
    }
}
