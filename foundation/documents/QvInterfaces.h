#pragma once
// The stop request of long operations (picture loading, output jobs) and the exception with
// which such an operation leaves when it was asked to stop. The exception is never shown to the
// user.

#include "platform/com/Com.h"
#include "platform/vcl/SysUtils.h"

#include <QString>

#include <cstdint>
#include <functional>

// Asks a picture or a background task to stop a long operation at its next check.
// `Terminate` may be called from another thread than the one running the operation.
class ITerminable : public IUnknown {
public:
    static constexpr GUID IID = MakeGUID("{4D575A82-BE0B-4C74-9454-3266EA82A0DE}");
    virtual void Terminate() = 0;
    virtual bool Terminated() = 0;

protected:
    ~ITerminable() = default;
};

TESSARO_DECLARE_EXCEPTION(EQvTerminateException, Exception);

// Progress of a long task: Stage 0 a part begins (Percent 0), 1 running, 2 a part or the whole
// task has finished (Percent 100, empty Text). Called on the thread that runs the task.
using TTaskProgressEvent = std::function<void(TObject* Sender, int Stage, uint8_t Percent, const QString& Text)>;

// A long job that a work thread runs (outputs, the viewer's media copy). Internal to the
// program: Execute reports failures as exceptions and leaves through EQvTerminateException
// (RaiseTerminate) once Terminated is set. Execute and the progress event run on the worker;
// Terminate comes from the main thread.
class IExecutableCode : public ITerminable {
public:
    static constexpr GUID IID = MakeGUID("{2DD4CCC9-407F-46DF-97F3-B9FA47E06845}");
    virtual void Execute() = 0;
    virtual TTaskProgressEvent GetOnProgress() = 0;
    virtual void SetOnProgress(TTaskProgressEvent value) = 0;

protected:
    ~IExecutableCode() = default;
};

// Raises EQvTerminateException with Msg.
[[noreturn]] void RaiseTerminate(const QString& Msg);
