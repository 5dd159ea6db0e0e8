/*
 * Binds the libtiff functions of the graphics module. It uses the embedded QVGRAPHICDLL resource
 * through TVirtualLib when that resource exists, and otherwise the module file opened with dlopen.
 * ForEachImport is the single table of variables and export names; each way of loading passes its
 * own lambda, which resolves a name and stores the address cast to the variable's type. Any
 * failure in either way goes through UnloadLocked, so no partial state outlives a failed load. One
 * mutex guards the state, and Functions loads on first use.
 */
#include "imaging/QvTiffDLLVirtual.h"

#include "foundation/VLibrary.h"
#include "platform/resources/Resources.h"
#include "platform/vcl/SysUtils.h"

#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>

#include <mutex>

namespace QvTiffDLLVirtual {

namespace {

std::mutex g_lock;
TFunctions g_functions;
// Unmapped only by Unload from `main`, never by a static destructor.
TVirtualLib* g_library = nullptr;
void* g_module = nullptr;

// The table: each variable with the module's export that it binds.
template <class Bind> void ForEachImport(TFunctions& f, Bind bind)
{
    // Export names carry a literal QvTiff_ prefix. Adding a function needs a TFunctions member and
    // a line here, and both ways of loading then pick it up.
    bind(f.TIFFClientOpen, "QvTiff_TIFFClientOpen");
    bind(f.TIFFClose, "QvTiff_TIFFClose");
    bind(f.TIFFSetDirectory, "QvTiff_TIFFSetDirectory");
    bind(f.TIFFGetField, "QvTiff_TIFFGetField");
    bind(f.TIFFGetField3, "QvTiff_TIFFGetField3");
    bind(f.TIFFIsTiled, "QvTiff_TIFFIsTiled");
    bind(f.TIFFScanlineSize, "QvTiff_TIFFScanlineSize");
    bind(f.TIFFReadScanline, "QvTiff_TIFFReadScanline");
    bind(f.TIFFReadRGBAImage, "QvTiff_TIFFReadRGBAImage");
    bind(f.TIFFStripSize, "QvTiff_TIFFStripSize");
    bind(f.TIFFReadEncodedStrip, "QvTiff_TIFFReadEncodedStrip");
    bind(f.TIFFComputeStrip, "QvTiff_TIFFComputeStrip");
    bind(f.TIFFSetIntField, "QvTiff_TIFFSetIntField");
    bind(f.TIFFSetPCharField, "QvTiff_TIFFSetPCharField");
    bind(f.TIFFSetFloatField, "QvTiff_TIFFSetFloatField");
    bind(f.TIFFSetColorMap, "QvTiff_TIFFSetColorMap");
    bind(f.TIFFVSetField, "QvTiff_TIFFVSetField");
    bind(f.TIFFWriteScanline, "QvTiff_TIFFWriteScanline");
    bind(f.TIFFSetExternalErrorHandler, "QvTiff_TIFFSetExternalErrorHandler");
}

// The module file: beside the program, else where the build put it.
QString ModuleFile()
{
    const QString program = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    const QString besideProgram = QFileInfo(program).absolutePath() + QStringLiteral("/QvGraphicDLL.so");
    return QFileInfo::exists(besideProgram) ? besideProgram : QStringLiteral(TESSARO_QVGRAPHICDLL_FILE);
}

void BindFromResource()
{
    g_library = new TVirtualLib(QStringLiteral("QvGraphicDLL"));
    ForEachImport(g_functions, [](auto& variable, const char* name) {
        // The cast target is the variable's own function-pointer type, taken from the auto&
        // parameter with its reference stripped.
        variable = reinterpret_cast<std::remove_reference_t<decltype(variable)>>(
            g_library->GetProcAddressX(QString::fromLatin1(name)));
    });
}

void BindFromFile()
{
    const QByteArray file = QFile::encodeName(ModuleFile());
    g_module = ::dlopen(file.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!g_module)
        throw EOSError(QString::fromLocal8Bit(::dlerror()));
    ForEachImport(g_functions, [](auto& variable, const char* name) {
        void* address = ::dlsym(g_module, name);
        // A missing export throws out of ForEachImport and leaves the module open; LoadLocked's
        // catch then closes it.
        if (!address)
            throw Exception(QStringLiteral("vLibrary.GetProcAddressX failed: %s"), { QString::fromLatin1(name) });
        variable = reinterpret_cast<std::remove_reference_t<decltype(variable)>>(address);
    });
}

// Releases whichever way loaded and clears every pointer; with nothing loaded it only clears them.
// Both callers hold g_lock.
void UnloadLocked()
{
    delete g_library;
    g_library = nullptr;
    if (g_module)
        ::dlclose(g_module);
    g_module = nullptr;
    g_functions = {};
}

void LoadLocked()
{
    if (g_library || g_module)
        return;
    std::span<const uint8_t> resource;
    // A failure in either the resource bind or the file bind ends in UnloadLocked, so the next
    // Load or Functions call starts over.
    try {
        if (FindResourceData(QStringLiteral("QVGRAPHICDLL"), resource))
            BindFromResource();
        else
            BindFromFile();
    } catch (...) {
        UnloadLocked();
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
    UnloadLocked();
}

const TFunctions& Functions()
{
    std::lock_guard lock(g_lock);
    LoadLocked();
    return g_functions;
}

} // namespace QvTiffDLLVirtual
