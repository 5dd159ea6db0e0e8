/*
 * Binds the libpng functions of the graphics module. It uses the embedded QVGRAPHICDLL resource
 * through TVirtualLib when that resource exists, and otherwise the module file opened with dlopen.
 * The list of functions comes from the QV_PNG_FUNCTIONS X-macro, expanded once into Bind calls and
 * once into an import table, so both ways bind the same set. One mutex guards the state, and Load
 * and Functions load at most once until Unload clears it.
 */
#include "imaging/QvPngDLLVirtual.h"

#include "foundation/VLibrary.h"
#include "platform/resources/Resources.h"
#include "platform/vcl/SysUtils.h"

#include <QFile>
#include <QFileInfo>

#include <png.h>

#include <dlfcn.h>

#include <mutex>

// Each bound name is looked up as the module's prefixed export (QvPngWrap.h says why the module
// cannot export libpng's own spelling).
#define QVPNG_EXPORT_NAME(name) QV_PNG_EXPORT_PREFIX #name

namespace QvPngDLLVirtual {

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

template <class F> void Bind(F& variable, const char* name)
{
    void* address = ::dlsym(g_module, name);
    if (!address)
        throw Exception(QStringLiteral("vLibrary.GetProcAddressX failed: %s"), { QString::fromLatin1(name) });
    variable = reinterpret_cast<F>(address);
}

void LoadFile()
{
    const QByteArray file = QFile::encodeName(ModuleFile());
    g_module = ::dlopen(file.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!g_module)
        throw EOSError(QString::fromLocal8Bit(::dlerror()));
    try {
// Each listed function becomes one Bind call; the first missing export throws, and the catch below
// undoes the whole load.
#define QVPNG_BIND(result, name, params) Bind(g_functions.name, QVPNG_EXPORT_NAME(name));
        QV_PNG_FUNCTIONS(QVPNG_BIND)
#undef QVPNG_BIND
    } catch (...) {
        ::dlclose(g_module);
        g_module = nullptr;
        g_functions = {};
        throw;
    }
}

// Either way of loading counts as loaded, so the resource copy and the file are never both used.
bool Loaded()
{
    return g_library || g_module;
}

void LoadLocked()
{
    if (Loaded())
        return;
    std::span<const uint8_t> resource;
    if (FindResourceData(QStringLiteral("QVGRAPHICDLL"), resource)) {
        try {
// Each listed function becomes a {variable, export name} entry of the table handed to TVirtualLib.
#define QVPNG_IMPORT(result, name, params) { g_functions.name, QVPNG_EXPORT_NAME(name) },
            g_library = new TVirtualLib(QStringLiteral("QvGraphicDLL"), { QV_PNG_FUNCTIONS(QVPNG_IMPORT) });
#undef QVPNG_IMPORT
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

const char* LibraryVersion()
{
    // The version of the png.h this unit was compiled with, fixed at build time rather than read
    // from the loaded module.
    return PNG_LIBPNG_VER_STRING;
}

} // namespace QvPngDLLVirtual
