#include "imaging/QvGraphicAntiAliasingV2DLLVirtual.h"

#include "platform/resources/Resources.h"
#include "platform/vcl/SysUtils.h"

#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>

#include <mutex>

// The module is mapped from the program's resource "QVGRAPHICDLL" (its own copy for this unit)
// when the program carries it; a program without it (a fuzz target, a benchmark) loads the built
// file.
#include "foundation/VLibrary.h"

namespace QvGraphicAntiAliasingV2DLLVirtual {

namespace {

std::mutex g_lock;
TFunctions g_functions;
// Unmapped only by Unload from `main`, never by a static destructor.
TVirtualLib* g_library = nullptr;
void* g_module = nullptr;

// The module file: beside the program, else where the build put it.
QString ModuleFile()
{
    const QString program = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    const QString besideProgram = QFileInfo(program).absolutePath() + QStringLiteral("/QvGraphicDLL.so");
    return QFileInfo::exists(besideProgram) ? besideProgram : QStringLiteral(TESSARO_QVGRAPHICDLL_FILE);
}

template <class F>
void Bind(F& variable, const char* name)
{
    void* address = ::dlsym(g_module, name);
    if (!address)
        throw Exception(QStringLiteral("vLibrary.GetProcAddressX failed: %s"), {QString::fromLatin1(name)});
    variable = reinterpret_cast<F>(address);
}

void LoadFile()
{
    const QByteArray file = QFile::encodeName(ModuleFile());
    g_module = ::dlopen(file.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!g_module)
        throw EOSError(QString::fromLocal8Bit(::dlerror()));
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

bool Loaded() { return g_library || g_module; }

void LoadLocked()
{
    if (Loaded())
        return;
    std::span<const uint8_t> resource;
    if (FindResourceData(QStringLiteral("QVGRAPHICDLL"), resource)) {
        try {
            g_library = new TVirtualLib(QStringLiteral("QvGraphicDLL"),
                                        {{g_functions.StretchGraphic_32to32, "StretchGraphic_32to32"},
                                         {g_functions.StretchGraphic_1to8, "StretchGraphic_1to8"}});
        } catch (...) {
            g_functions = {};
            throw;
        }
        return;
    }
    LoadFile();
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
    delete g_library;
    g_library = nullptr;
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
