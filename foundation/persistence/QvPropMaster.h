#pragma once
// The property master: writes an object's published properties into a tree of named nodes and
// reads them back. Nested objects become child nodes; collections become numbered child nodes
// that may record their items' class names, so that collections of mixed item classes can be
// re-created. The node tree itself is an interface (an INI implementation is QvIniPropStorage).
// Used by one thread at a time.

#include "platform/com/Com.h"
#include "platform/vcl/Classes.h"

#include <functional>

class IQvNodeList;

// A named node holding named text values and child nodes.
class IQvNode : public IUnknown {
public:
    static constexpr GUID IID = MakeGUID("{402FBEAE-1807-44BB-99E5-D72713BF1766}");
    virtual QString GetName() = 0;
    virtual int GetValueCount() = 0;
    virtual QString GetValueName(int index) = 0;
    virtual QString GetValue(int index) = 0;
    virtual ComPtr<IQvNodeList> GetChildNodes() = 0;
    // A child of that name; it comes into being when something is written into it.
    virtual ComPtr<IQvNode> CreateChild(const QString& name) = 0;
    // The existing child of that name, or null.
    virtual ComPtr<IQvNode> FindChild(const QString& name) = 0;
    virtual QString ReadValue(const QString& name, const QString& defaultValue) = 0;
    virtual void WriteValue(const QString& name, const QString& value) = 0;
    // Removes all values and all child nodes.
    virtual void Clear() = 0;
    // Whether numbered item names are zero-padded to the width of the item count.
    virtual bool UsesPaddedItemNames() = 0;

protected:
    ~IQvNode() = default;
};

class IQvNodeList : public IUnknown {
public:
    static constexpr GUID IID = MakeGUID("{36C8B7D3-0D98-4444-A972-356084ED73D0}");
    virtual int GetCount() = 0;
    virtual ComPtr<IQvNode> GetItem(int index) = 0;

protected:
    ~IQvNodeList() = default;
};

// A class that collections storing class names can re-create by its name.
struct TItemClass {
    const char* ClassName;
    std::function<TPersistent*()> Create;
};

// The item classes known by name; filled at start-up by the units that define such classes.
// Registering a name twice keeps the first.
void RegisterItemClass(const TItemClass* itemClass);
void UnregisterItemClass(const TItemClass* itemClass);
const TItemClass* FindItemClass(const QString& className);

// A list of persistent items that the property master fills. An object offers it by deriving
// from it (the master looks for it with dynamic_cast).
class ICollectionAccess : public IUnknown {
public:
    static constexpr GUID IID = MakeGUID("{47BBAE56-6516-4828-A6B4-3BBEE7931E57}");
    virtual int GetCount() = 0;
    virtual TPersistent* GetItem(int index) = 0;
    // Whether each item's node records its class name.
    virtual bool StoresClassName() = 0;
    virtual void Clear() = 0;
    virtual TPersistent* Add(const TItemClass* itemClass) = 0;
    virtual TPersistent* Insert(int index, const TItemClass* itemClass) = 0;
    virtual void Delete(int index) = 0;

protected:
    ~ICollectionAccess() = default;
};

// ICollectionAccess over a platform collection: the collection makes its own item class.
class TCollectionAdapter : public ComObject<ICollectionAccess> {
public:
    explicit TCollectionAdapter(TCollection* collection)
        : collection_(collection)
    {
    }
    int GetCount() override { return collection_->Count(); }
    TPersistent* GetItem(int index) override { return collection_->Items(index); }
    bool StoresClassName() override { return false; }
    void Clear() override { collection_->Clear(); }
    TPersistent* Add(const TItemClass*) override { return collection_->Add(); }
    TPersistent* Insert(int index, const TItemClass*) override { return collection_->Insert(index); }
    void Delete(int index) override { collection_->Delete(index); }

private:
    TCollection* collection_;
};

struct TPropInfo;

// One property as text and back, by kind: integers in decimal, enumerations by value name, sets as
// "[a,b]", floats in general format with ".", characters and strings as they are. Reading an
// enumeration or set name the type does not declare raises EConvertError; an integer that is no
// number reads as 0; kinds without a text form give an empty text and are not read.
class TPropConverter {
public:
    static QString PropToText(const TObject* object, const TPropInfo* prop);
    static void TextToProp(TObject* object, const TPropInfo* prop, const QString& text);
};

// "Item" + index, zero-padded to the number of digits of the count when asked.
QString FormatItemName(int index, int count, bool padded);

class TCustomPropMaster : public TObject {
public:
    const char* className() const override { return "TCustomPropMaster"; }

    void SaveObjectToNode(IQvNode* node, TObject* object, const TStrings* includeList);
    void LoadObjectFromNode(IQvNode* node, TObject* object, const TStrings* includeList);

    virtual QString GetNodeName(const QString& propertyName) { return propertyName; }
    virtual void SaveSpecial(IQvNode* node, TObject* object, bool& handled);
    virtual void LoadSpecial(IQvNode* node, TObject* object, bool& handled);

protected:
    // A master of the same class for a nested object, collection item or string list.
    virtual TCustomPropMaster* CreateChildMaster() = 0;
};

class TPropMaster : public TCustomPropMaster {
public:
    const char* className() const override { return "TPropMaster"; }
    void SaveSpecial(IQvNode* node, TObject* object, bool& handled) override;
    void LoadSpecial(IQvNode* node, TObject* object, bool& handled) override;

protected:
    TCustomPropMaster* CreateChildMaster() override { return new TPropMaster(); }

private:
    void SaveCollection(IQvNode* node, ICollectionAccess* access);
    void LoadCollection(IQvNode* node, ICollectionAccess* access);
};

void SaveToNode(IQvNode* node, TObject* object, const TStrings* includeList = nullptr);
void LoadFromNode(IQvNode* node, TObject* object, const TStrings* includeList = nullptr);
