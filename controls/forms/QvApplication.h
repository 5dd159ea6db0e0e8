#pragma once
// TQvApplication: the program's QApplication. An exception that escapes an event handler goes to the
// exception handler in force instead of ending the program; by default that handler shows the
// message in a message box, and a window that wants the messages itself (the player, which writes
// them into its error log) swaps in its own handler while it is open and puts the old one back.
//
// GUI thread only: the handler is set, read and called there.

#include <QApplication>
#include <QString>

#include <exception>
#include <functional>

// Receives the message of an exception that nobody else handled.
using TExceptionHandler = std::function<void(const QString& Message)>;

class TQvApplication : public QApplication {
    Q_OBJECT
public:
    TQvApplication(int& argc, char** argv);

    // Delivers the event; an exception escaping it goes to HandleException.
    bool notify(QObject* receiver, QEvent* event) override;
};

// The handler in force; empty means the default message box.
TExceptionHandler ApplicationExceptionHandler();
// Installs a handler (empty restores the default) and returns the one it replaces.
TExceptionHandler SetApplicationExceptionHandler(TExceptionHandler handler);
// Hands the exception's message to the handler in force. Never raises.
void HandleException(const std::exception& exception);
void HandleExceptionMessage(const QString& message);
// The message of an exception: the component library's message, or what() as UTF-8.
QString ExceptionMessage(const std::exception& exception);
