/*
 * Maps the graphics module, either from the program's resource through TVirtualLib or from a file
 * through dlopen, and binds each unit's table through a resolver that matches the way it was
 * mapped. Load and Unload take the mutex and then run the locked steps. A failed load is rolled
 * back, so nothing is left mapped or bound.
 */
#include "imaging/resample/QvGraphicModule.h"

#include "foundation/modules/VLibrary.h"
#include "platform/resources/Resources.h"
#include "platform/vcl/SysUtils.h"

#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>

#include <span>

namespace {

// The module file: beside the program, else where the build put it.
QString ModuleFile()
{
    // Resolving this link gives the running program's path, and its directory is searched for the
    // module first.
    const QString program = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    const QString besideProgram = QFileInfo(program).absolutePath() + QStringLiteral("/QvGraphicDLL.so");
    return QFileInfo::exists(besideProgram) ? besideProgram : QStringLiteral(TESSARO_QVGRAPHICDLL_FILE);
}

[[noreturn]] void RaiseMissingExport(const char* Name)
{
    throw Exception(QStringLiteral("vLibrary.GetProcAddressX failed: %s"), { QString::fromLatin1(Name) });
}

} // namespace

TGraphicModule::TGraphicModule(TBindTable BindTable, std::function<void()> ClearTable)
    : bindTable_(std::move(BindTable))
    , clearTable_(std::move(ClearTable))
{
}

void TGraphicModule::Load()
{
    std::lock_guard lock(lock_);
    LoadLocked();
}

void TGraphicModule::Unload()
{
    std::lock_guard lock(lock_);
    UnloadLocked();
}

void TGraphicModule::LoadLocked()
{
    // A module that is already mapped is not mapped again, so repeated Load calls cost only the
    // lock.
    if (library_ || module_)
        return;
    try {
        std::span<const uint8_t> resource;
        // The resource is preferred whenever the program carries it; the file is used only without
        // it.
        if (FindResourceData(QStringLiteral("QVGRAPHICDLL"), resource)) {
            library_ = new TVirtualLib(QStringLiteral("QvGraphicDLL"));
            bindTable_([this](const char* name) { return library_->GetProcAddressX(QString::fromLatin1(name)); });
            return;
        }
        const QByteArray file = QFile::encodeName(ModuleFile());
        // RTLD_NOW resolves every symbol at open, so a missing dependency fails here rather than
        // at the first call.
        module_ = ::dlopen(file.constData(), RTLD_NOW | RTLD_LOCAL);
        if (!module_)
            throw EOSError(QString::fromLocal8Bit(::dlerror()));
        bindTable_([this](const char* name) {
            void* address = ::dlsym(module_, name);
            // A missing export raises the same error as the resource path, whichever way the
            // module was mapped.
            if (!address)
                RaiseMissingExport(name);
            return address;
        });
    } catch (...) {
        // A bind that stops partway is undone: the table is cleared and the module unmapped before
        // the error propagates.
        UnloadLocked();
        throw;
    }
}

void TGraphicModule::UnloadLocked()
{
    delete library_;
    library_ = nullptr;
    if (module_)
        ::dlclose(module_);
    module_ = nullptr;
    // The table is cleared even when nothing was mapped, so no stale address survives an unload.
    clearTable_();
}
