#pragma once
// TComLibraryLoader: a COM module on disk whose class factory for one class is taken straight from
// its DllGetClassObject, without any registration. Made and destroyed on the main thread.

#include "platform/com/Com.h"
#include "platform/modules/SharedModule.h"

#include <memory>
#include <span>

class TComLibraryLoader : public TObject {
public:
    // Loads FileName ("%s: %s" with the loader's message when that fails), finds
    // "DllGetClassObject" ("%s::DllGetClassObject: %s" when missing) and asks it for the class
    // factory of ClassID; a failed result is raised as a COM error.
    TComLibraryLoader(const QString& FileName, REFCLSID ClassID);
    // The same for a module image held in memory (mapped through an anonymous file, never written
    // to a path); Name stands for the module in messages.
    TComLibraryLoader(const QString& Name, std::span<const uint8_t> Image, REFCLSID ClassID);
    // Releases the factory, then frees the module.
    ~TComLibraryLoader() override;
    TComLibraryLoader(const TComLibraryLoader&) = delete;
    TComLibraryLoader& operator=(const TComLibraryLoader&) = delete;
    const char* className() const override { return "TComLibraryLoader"; }

    // Obj := nil, then a new object without outer object; a failed result is raised.
    void CreateInstance(REFIID InterfaceID, void** Obj);
    template <class T> ComPtr<T> CreateInstance()
    {
        void* object = nullptr;
        CreateInstance(T::IID, &object);
        return ComPtr<T>::Adopt(static_cast<T*>(object));
    }

private:
    void BindFactory(const QString& Name, REFCLSID ClassID);

    std::unique_ptr<TSharedModule> module_;
    ComPtr<IClassFactory> factory_;
};
