#pragma once
// The reference-counted base of the objects of the modules the tests load. Header only, on nothing
// of the program but the COM base that the plug-in header includes too, so that a module built
// plainly by the other compiler can use it as well.

#include "platform/com/ComBase.h"

#include <atomic>

namespace testmodule {

// Answers the listed interfaces and IUnknown; starts with one reference, held by its creator.
template <class... Interfaces> class Object : public Interfaces... {
public:
    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (!FindListedInterface<Interfaces...>(this, iid, object))
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    uint32_t AddRef() override { return ++references_; }
    uint32_t Release() override
    {
        const uint32_t left = --references_;
        if (left == 0)
            delete this;
        return left;
    }

protected:
    virtual ~Object() = default;

private:
    std::atomic<uint32_t> references_ { 1 };
};

} // namespace testmodule
