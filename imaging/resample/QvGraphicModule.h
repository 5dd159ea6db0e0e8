#pragma once
// One mapped copy of the graphics module with a table of its functions bound by name. The module
// is mapped from the program's resource "QVGRAPHICDLL" when the program carries it; a program
// without it (a test, a fuzz target, a benchmark) loads the built module file instead. Each
// binding unit owns one instance, so the module is mapped once per unit. Thread-safe. Unmapped
// only by Unload (from `main`), never by a static destructor, because pictures may still be
// decoding on other threads while the program ends.

#include <functional>
#include <mutex>

class TVirtualLib;

class TGraphicModule {
public:
    // The address of an export; "vLibrary.GetProcAddressX failed: %s" when the module has none.
    using TResolve = std::function<void*(const char* Name)>;
    // Binds every function of a unit's table through Resolve.
    using TBindTable = std::function<void(const TResolve& Resolve)>;

    TGraphicModule(TBindTable BindTable, std::function<void()> ClearTable);
    TGraphicModule(const TGraphicModule&) = delete;
    TGraphicModule& operator=(const TGraphicModule&) = delete;

    // Maps the module and binds the table unless that is done; a failure leaves nothing mapped
    // or bound (EResNotFound, EOSError or the GetProcAddressX error).
    void Load();
    void Unload();

private:
    void LoadLocked();
    void UnloadLocked();

    std::mutex lock_;
    TBindTable bindTable_;
    std::function<void()> clearTable_;
    TVirtualLib* library_ = nullptr;
    void* module_ = nullptr;
};

// One entry of a table: Variable takes the address of the export Name.
template <class F> void BindModuleFunction(const TGraphicModule::TResolve& Resolve, F*& Variable, const char* Name)
{
    Variable = reinterpret_cast<F*>(Resolve(Name));
}
