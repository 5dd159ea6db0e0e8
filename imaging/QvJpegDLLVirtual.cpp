/*
 * Binds the JPEG functions of the graphics module in one of two ways. When a copy is embedded as
 * the QVGRAPHICDLL resource it is loaded through TVirtualLib; otherwise the module file is opened
 * with dlopen. Both ways use the one import table from Imports(), so each g_functions member is
 * paired with its prefixed export name in a single place. A mutex guards all state, and
 * LoadLocked, shared by Load and Functions, does nothing once either g_library or g_module is set.
 */
#include "imaging/QvJpegDLLVirtual.h"

#include "foundation/VLibrary.h"
#include "platform/resources/Resources.h"
#include "platform/vcl/SysUtils.h"

#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>

#include <mutex>

namespace QvJpegDLLVirtual {

namespace {

std::mutex g_lock;
TFunctions g_functions;
// Unmapped only by Unload from `main`, never by a static destructor.
TVirtualLib* g_library = nullptr;
void* g_module = nullptr;

// Pairs a g_functions member with its export name, built by joining the prefix and the stringized
// name as adjacent string literals.
#define QVJ_IMPORT(name) TVirtualLibImport(g_functions.name, QVJ_EXPORT_PREFIX #name)

// The table in the module's order.
std::initializer_list<TVirtualLibImport> Imports()
{
    static const std::initializer_list<TVirtualLibImport> imports = {
        QVJ_IMPORT(jpeg_init_decompress), QVJ_IMPORT(jpeg_decompress_done), QVJ_IMPORT(jpeg_init_compress),
        QVJ_IMPORT(jpeg_compress_done),   QVJ_IMPORT(jpeg_stdio_src),       QVJ_IMPORT(jpeg_stdio_dest),
        QVJ_IMPORT(jpeg_read_header),     QVJ_IMPORT(jpeg_start_decompress), QVJ_IMPORT(jpeg_finish_decompress),
        QVJ_IMPORT(jpeg_start_compress),  QVJ_IMPORT(jpeg_finish_compress), QVJ_IMPORT(jpeg_get_info),
        QVJ_IMPORT(jpeg_set_info),        QVJ_IMPORT(jpeg_read_scanlines),  QVJ_IMPORT(jpeg_write_scanlines),
        QVJ_IMPORT(jpeg_set_out_colorspace), QVJ_IMPORT(jpeg_set_scale),
    };
    return imports;
}

// The module file: beside the program, else where the build put it.
QString ModuleFile()
{
    const QString program = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    const QString besideProgram = QFileInfo(program).absolutePath() + QStringLiteral("/QvGraphicDLL.so");
    return QFileInfo::exists(besideProgram) ? besideProgram : QStringLiteral(TESSARO_QVGRAPHICDLL_FILE);
}

void LoadFile()
{
    const QByteArray file = QFile::encodeName(ModuleFile());
    g_module = ::dlopen(file.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!g_module)
        throw EOSError(QString::fromLocal8Bit(::dlerror()));
    // Every import must resolve. The first missing one closes the module and clears all pointers
    // bound so far, then raises an exception naming that export.
    for (const TVirtualLibImport& import : Imports()) {
        void* address = ::dlsym(g_module, import.name);
        if (!address) {
            ::dlclose(g_module);
            g_module = nullptr;
            g_functions = {};
            throw Exception(QStringLiteral("vLibrary.GetProcAddressX failed: %s"), {QString::fromLatin1(import.name)});
        }
        import.store(import.target, address);
    }
}

void LoadLocked()
{
    if (g_library || g_module)
        return;
    std::span<const uint8_t> resource;
    // Without the embedded resource, the module is taken from disk instead.
    if (!FindResourceData(QStringLiteral("QVGRAPHICDLL"), resource)) {
        LoadFile();
        return;
    }
    try {
        g_library = new TVirtualLib(QStringLiteral("QvGraphicDLL"), Imports());
    } catch (...) {
        // A failed virtual load clears any pointers already stored. g_library is never assigned,
        // so it stays null and a later call tries again.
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

} // namespace QvJpegDLLVirtual
