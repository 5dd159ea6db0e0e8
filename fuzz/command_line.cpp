// The command line as the program reads it: the parameters (one a line, the first the program
// file) go through the switch parsing of the editor program and the viewer's choice of runner.
// Whatever the parameters, the switches give values cut from a parameter, "reg"/"unreg" only as
// given, and a screen saver never plays a document named on its command line.

#include "platform/vcl/SysUtils.h"
#include "viewer/CommandLineProcess.h"
#include "viewer/RuntimeCommon.h"

#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

bool CutFromAParameter(const QStringList& params, const QString& value)
{
    for (qsizetype i = 1; i < params.size(); ++i)
        if (params[i].contains(value))
            return true;
    return false;
}

void CheckSwitches(const QStringList& params)
{
    for (const char* name : { "/ss", "/al" }) {
        bool registerType = false;
        if (GetRegUnregSwitch(QString::fromLatin1(name), registerType)) {
            // The switch may be quoted ("/ss":reg); the value never is.
            const QString value = registerType ? QStringLiteral("reg") : QStringLiteral("unreg");
            bool found = false;
            for (qsizetype i = 1; i < params.size(); ++i)
                found = found || (params[i].contains(QLatin1String(name)) && params[i].endsWith(QLatin1Char(':') + value));
            if (!found)
                std::abort();
        }
    }
    QString document;
    if (GetPlaySwitchDocument(document) && !CutFromAParameter(params, document))
        std::abort();
}

void CheckRunners(const QStringList& params)
{
    const bool documentGiven = params.size() > 1 && !params[1].isEmpty();
    for (const bool screenSaver : { false, true })
        for (const bool storage : { false, true }) {
            const TRuntimeRunner runner = ChooseRuntimeRunner(screenSaver, storage);
            if (screenSaver && runner == TRuntimeRunner::rrFromDisk)
                std::abort();
            if (!screenSaver && documentGiven && runner != TRuntimeRunner::rrFromDisk)
                std::abort();
            if (!storage && runner == TRuntimeRunner::rrFromExeStorage)
                std::abort();
            if (runner == TRuntimeRunner::rrNone && !(screenSaver && HasPreviewOrConfigSwitch()))
                std::abort();
        }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QStringList params = text.split(QLatin1Char('\n'));
    params.prepend(QStringLiteral("/opt/tessaro/Trip.exe"));
    SetCommandLineParams(params);
    CheckSwitches(params);
    CheckRunners(params);
    IsForceUseComSwitch();
    return 0;
}
