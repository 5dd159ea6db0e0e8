/*
 * Turns component items into live slide components and keeps an owned, ordered list of such items.
 * TComponentList makes each item from an item class, checks that it is a TComponentItem, and
 * deletes items on Clear, Delete and destruction. Its Assign rebuilds the list from another list
 * by calling NewInstance and then Assign on each item. CreateSlideComponent asks the item for its
 * component and requires ISlideComponent on it. It then passes the item's class name and published
 * property names to the component and copies the published values across.
 */
#include "foundation/documents/SlideShowComponents4.h"

#include "foundation/documents/SlideShowUtils4.h"

#include <memory>

// ---- TComponentItem --------------------------------------------------------------------------

void TComponentItem::Assign(const TPersistent* source)
{
    // A component item as source returns at once, so items copy nothing at this level; any other
    // source goes to the base Assign.
    if (dynamic_cast<const TComponentItem*>(source))
        return;
    TPersistent::Assign(source);
}

TObject* TComponentItem::CreateSlideComponent(QObject* owner)
{
    // Held until it is complete, so a failure does not leave it behind.
    std::unique_ptr<TObject> component(CreateComponent(owner));
    // A null component is returned as null, and nothing is handed to it.
    if (!component)
        return nullptr;
    auto* slideComponent = dynamic_cast<ISlideComponent*>(component.get());
    if (!slideComponent)
        throw EComponentListError(QStringLiteral("Component \"%1\" must implement ISlideComponent interface")
                                      .arg(QString::fromLatin1(component->className())));
    slideComponent->SetItemClass(className());
    // The name list is owned here and freed when this method returns.
    std::unique_ptr<TStringList> names(GetPublishedPropNames(this));
    slideComponent->SetPublishedPropNames(names.get());
    CopyPublishedProps(this, component.get());
    // Ownership passes to the caller only after every step has succeeded; a throw above deletes
    // the component.
    return component.release();
}

// ---- TComponentList --------------------------------------------------------------------------

TComponentList::~TComponentList()
{
    Clear();
}

void TComponentList::Assign(const TPersistent* source)
{
    const auto* other = dynamic_cast<const TComponentList*>(source);
    if (!other) {
        TPersistent::Assign(source);
        return;
    }
    // Without this check, Clear would delete the very items that are about to be copied.
    if (other == this)
        return;
    Clear();
    for (TComponentItem* item : other->items_) {
        // NewInstance keeps each item's own class. The unique_ptr frees the copy if its Assign
        // throws, though items already pushed stay in the list.
        std::unique_ptr<TComponentItem> copy(item->NewInstance());
        copy->Assign(item);
        items_.push_back(copy.release());
    }
}

TComponentItem* TComponentList::CreateComponentItem(const TItemClass* itemClass)
{
    std::unique_ptr<TPersistent> object(itemClass->Create());
    auto* item = dynamic_cast<TComponentItem*>(object.get());
    if (!item)
        throw EComponentListError(QStringLiteral(
            "TComponentList.CreateComponentItem: Cannot create \"%1\" object. Class must inherit TComponentItem")
                                      .arg(QString::fromLatin1(itemClass->ClassName)));
    // Released only after the check, so an object of the wrong class is deleted when the error is
    // raised.
    object.release();
    return item;
}

TComponentItem* TComponentList::Add(const TItemClass* itemClass)
{
    TComponentItem* item = CreateComponentItem(itemClass);
    items_.push_back(item);
    return item;
}

TComponentItem* TComponentList::Insert(int index, const TItemClass* itemClass)
{
    // index may equal Count, which appends: with 3 items, index 3 appends and index 4 raises
    // EListError.
    if (index < 0 || index > Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    TComponentItem* item = CreateComponentItem(itemClass);
    items_.insert(items_.begin() + index, item);
    return item;
}

void TComponentList::Clear()
{
    while (!items_.empty()) {
        delete items_.back();
        items_.pop_back();
    }
}

void TComponentList::Delete(int index)
{
    // Items checks the index and raises before anything is erased; the pointer is removed from the
    // vector before the item is deleted.
    TComponentItem* item = Items(index);
    items_.erase(items_.begin() + index);
    delete item;
}

TComponentItem* TComponentList::Items(int index) const
{
    if (index < 0 || index >= Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return items_[index];
}

HRESULT TComponentList::QueryInterface(REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    // IUnknown is answered with the ICollectionAccess pointer, and no reference is added because
    // counts are not kept.
    if (iid == IUnknown::IID || iid == ICollectionAccess::IID) {
        *object = static_cast<ICollectionAccess*>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}
