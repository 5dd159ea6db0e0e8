/*
 * Loads the graphics module from its file and binds its two resizer exports under one mutex, so
 * Load, Functions and Unload may be called from several threads without loading twice. LoadLocked
 * does the work for both Load and Functions. A failure leaves no module open and both pointers
 * null, so a later call tries again from scratch.
 */
#include "imaging/QvGraphicAntiAliasingV2DLLVirtual.h"

#include "platform/vcl/SysUtils.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <dlfcn.h>

#include <mutex>

namespace QvGraphicAntiAliasingV2DLLVirtual {

namespace {

std::mutex g_lock;
void* g_module = nullptr;
TFunctions g_functions;

// The module file: beside the program, else where the build put it.
QString ModuleFile()
{
    // The running program's own path with links resolved, read from the Linux process link; the
    // module is looked for in that folder first.
    const QString besideProgram = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    const QString candidate = QFileInfo(besideProgram).absolutePath() + QStringLiteral("/QvGraphicDLL.so");
    if (QFileInfo::exists(candidate))
        return candidate;
    return QStringLiteral(TESSARO_QVGRAPHICDLL_FILE);
}

template <class F>
void Bind(F& variable, const char* name)
{
    void* address = ::dlsym(g_module, name);
    if (!address)
        throw Exception(QStringLiteral("vLibrary.GetProcAddressX failed: %s"), {QString::fromLatin1(name)});
    variable = reinterpret_cast<F>(address);
}

void LoadLocked()
{
    if (g_module)
        return;
    const QByteArray file = QFile::encodeName(ModuleFile());
    g_module = ::dlopen(file.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!g_module)
        throw EOSError(QString::fromLocal8Bit(::dlerror()));
    // A missing export closes the module again and clears the pointers, so a half-bound state is
    // never kept.
    try {
        Bind(g_functions.StretchGraphic_32to32, "StretchGraphic_32to32");
        Bind(g_functions.StretchGraphic_1to8, "StretchGraphic_1to8");
    } catch (...) {
        ::dlclose(g_module);
        g_module = nullptr;
        g_functions = {};
        throw;
    }
}

} // namespace

void Load()
{
    std::lock_guard lock(g_lock);
    LoadLocked();
}

void Unload()
{
    std::lock_guard lock(g_lock);
    // With nothing loaded this only clears the pointers, so calling it twice does no harm.
    if (g_module)
        ::dlclose(g_module);
    g_module = nullptr;
    g_functions = {};
}

const TFunctions& Functions()
{
    std::lock_guard lock(g_lock);
    LoadLocked();
    return g_functions;
}

} // namespace QvGraphicAntiAliasingV2DLLVirtual
