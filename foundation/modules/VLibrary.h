#pragma once
// TVirtualLib: a module that the program carries as a resource, loaded straight from memory so that
// a produced show stays one file. Every TVirtualLib is its own copy of the module with its own
// module-wide data. Made and destroyed on the main thread, from `main` (never from a static
// initialiser); the bound functions may be called from any thread.

#include "platform/modules/SharedModule.h"
#include "platform/resources/Resources.h"

#include <initializer_list>
#include <memory>
#include <type_traits>

// One function the constructor binds: the variable to fill and the exported name.
struct TVirtualLibImport {
    template <class F>
    requires std::is_function_v<F> TVirtualLibImport(F*& variable, const char* exportName)
        : target(&variable)
        , name(exportName)
        , store([](void* target, void* address) { *static_cast<F**>(target) = reinterpret_cast<F*>(address); })
    {
    }

    void* target;
    const char* name;
    void (*store)(void* target, void* address);
};

class TVirtualLib : public TObject {
public:
    // Opens the resource (EResNotFound when missing) and loads its image (EOSError with the
    // loader's message when that fails), then binds each import in order; a missing name aborts
    // the construction with the GetProcAddressX error.
    explicit TVirtualLib(const QString& ResourceName, std::initializer_list<TVirtualLibImport> Imports = {});
    ~TVirtualLib() override;
    TVirtualLib(const TVirtualLib&) = delete;
    TVirtualLib& operator=(const TVirtualLib&) = delete;
    const char* className() const override { return "TVirtualLib"; }

    // The address of the export Name; "vLibrary.GetProcAddressX failed: %s" when there is none.
    void* GetProcAddressX(const QString& Name) const;
    // Where the loader opened the image (for diagnostics).
    QString ImagePath() const { return image_ ? image_->Path() : QString(); }

private:
    std::unique_ptr<TResourceStream> resource_;
    std::unique_ptr<TSharedModule> image_;
};
