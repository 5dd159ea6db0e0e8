#pragma once
// Per-slide component lists: persistent descriptions of extra visual components that a slide
// carries and the player turns into live components on the slide's page. The show document stores
// each list through the property master with item class names, so item classes registered by name
// (RegisterItemClass) can be re-created on reading. This system registers none; the list, its
// storage and its checks stand ready for them. Used on the GUI thread.

#include "foundation/persistence/QvPropMaster.h"

#include <QObject>

#include <vector>

// The interface a component created by an item must offer.
class ISlideComponent : public IUnknown {
public:
    static constexpr GUID IID = MakeGUID("{BF69AB42-9D16-43D9-B9F3-492CCBC44D9A}");
    virtual void Reserved1() = 0;
    // Receives the class of the item that created the component.
    virtual void SetItemClass(const char* itemClassName) = 0;
    virtual void Reserved3() = 0;
    // Receives the item's published property names, in name order.
    virtual void SetPublishedPropNames(const TStrings* names) = 0;

protected:
    ~ISlideComponent() = default;
};

TESSARO_DECLARE_EXCEPTION(EComponentListError, Exception);

// Base of component items: their published properties are the component's settings.
class TComponentItem : public TPersistent {
public:
    TComponentItem() = default;
    const char* className() const override { return "TComponentItem"; }
    // Accepts another item and copies nothing at this level.
    void Assign(const TPersistent* source) override;
    // The live component of this item (owned by the caller), made for `owner`; null when the item
    // makes none. The component publishes its settings as properties of the same names as the
    // item's.
    virtual TObject* CreateComponent(QObject* owner) = 0;
    // The virtual constructor: a new item of the same class.
    virtual TComponentItem* NewInstance() const = 0;

    // CreateComponent, then hands the component the item's class and property names and copies
    // the item's published values onto it. Raises EComponentListError for a component without
    // ISlideComponent.
    TObject* CreateSlideComponent(QObject* owner);
};

// An owned, ordered list of component items.
class TComponentList : public TPersistent, public ICollectionAccess {
public:
    TComponentList() = default;
    ~TComponentList() override;
    TComponentList(const TComponentList&) = delete;
    TComponentList& operator=(const TComponentList&) = delete;
    const char* className() const override { return "TComponentList"; }
    // From another list: new items of the same classes, assigned from the other's items.
    void Assign(const TPersistent* source) override;

    // A new item of the class; raises EComponentListError when the class is no component item.
    static TComponentItem* CreateComponentItem(const TItemClass* itemClass);
    TComponentItem* Add(const TItemClass* itemClass) override;
    TComponentItem* Insert(int index, const TItemClass* itemClass) override;
    void Clear() override;
    void Delete(int index) override;
    int GetCount() override { return Count(); }
    TComponentItem* GetItem(int index) override { return Items(index); }
    bool StoresClassName() override { return true; }

    int Count() const { return static_cast<int>(items_.size()); }
    TComponentItem* Items(int index) const;

    // The list's lifetime is its owner's: references are not counted.
    HRESULT QueryInterface(REFIID iid, void** object) override;
    uint32_t AddRef() override { return static_cast<uint32_t>(-1); }
    uint32_t Release() override { return static_cast<uint32_t>(-1); }

private:
    std::vector<TComponentItem*> items_;
};
