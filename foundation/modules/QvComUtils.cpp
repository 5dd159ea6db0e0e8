/*
 * Binds one COM class from a module loaded from a file or from an in-memory image. Both
 * constructors load the module, then BindFactory resolves DllGetClassObject and keeps the class
 * factory it returns. CreateInstance uses that factory for every new object.
 */
#include "foundation/modules/QvComUtils.h"

TComLibraryLoader::TComLibraryLoader(const QString& FileName, REFCLSID ClassID)
{
    QString error;
    module_ = TSharedModule::LoadFile(FileName, error);
    if (!module_)
        throw Exception("%s: %s", { FileName, error });
    BindFactory(FileName, ClassID);
}

TComLibraryLoader::TComLibraryLoader(const QString& Name, std::span<const uint8_t> Image, REFCLSID ClassID)
{
    QString error;
    module_ = TSharedModule::LoadImage(Name, Image, error);
    if (!module_)
        throw Exception("%s: %s", { Name, error });
    BindFactory(Name, ClassID);
}

void TComLibraryLoader::BindFactory(const QString& Name, REFCLSID ClassID)
{
    QString error;
    auto getClassObject = reinterpret_cast<DllGetClassObjectFunc>(module_->Symbol("DllGetClassObject", &error));
    if (!getClassObject)
        throw Exception("%s::DllGetClassObject: %s", { Name, error });
    void* factory = nullptr;
    OleCheck(getClassObject(ClassID, IClassFactory::IID, &factory));
    // A success result that still gives no factory is raised as E_POINTER rather than kept.
    if (!factory)
        OleError(E_POINTER);
    factory_ = ComPtr<IClassFactory>::Adopt(static_cast<IClassFactory*>(factory));
}

TComLibraryLoader::~TComLibraryLoader()
{
    // The factory's Release runs code of the module, so it must go before the module is freed.
    factory_ = nullptr;
    module_.reset();
}

void TComLibraryLoader::CreateInstance(REFIID InterfaceID, void** Obj)
{
    *Obj = nullptr;
    OleCheck(factory_->CreateInstance(nullptr, InterfaceID, Obj));
}
