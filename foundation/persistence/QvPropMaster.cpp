/*
 * Keeps the item classes by case-folded name, converts single properties to text and back, and
 * walks objects into nodes and out of them again. SaveObjectToNode clears the node and lets
 * SaveSpecial claim the object. TPropMaster claims collections and string lists; any other object
 * has its selected published properties written one by one. For object properties it recurses
 * through a fresh master from CreateChildMaster, and then writes the IStringPropertyList extras.
 * Loading mirrors this, using each property's current text as the default, so a missing key leaves
 * the value as it is.
 */
#include "foundation/persistence/QvPropMaster.h"

#include "foundation/persistence/QvPropStorage.h"
#include "platform/vcl/TypInfo.h"

#include <QHash>
#include <QLoggingCategory>

#include <memory>

Q_LOGGING_CATEGORY(lcPropMaster, "tessaro.foundation.propmaster")

// ---- Item classes by name --------------------------------------------------------------------

namespace {

// A function-local static, so the table exists before the first RegisterItemClass call from any
// unit's start-up code.
QHash<QString, const TItemClass*>& ItemClasses()
{
    static QHash<QString, const TItemClass*> classes;
    return classes;
}

QString ItemClassKey(const QString& className)
{
    // Case folding lets "TCue" and "tcue" find the same class.
    return className.toCaseFolded();
}

} // namespace

void RegisterItemClass(const TItemClass* itemClass)
{
    const QString key = ItemClassKey(QString::fromLatin1(itemClass->ClassName));
    // The first registration of a name wins; a later class with the same folded name is ignored.
    if (!ItemClasses().contains(key))
        ItemClasses().insert(key, itemClass);
}

void UnregisterItemClass(const TItemClass* itemClass)
{
    const QString key = ItemClassKey(QString::fromLatin1(itemClass->ClassName));
    // The entry is removed only when it is this very object, so unregistering an ignored duplicate
    // leaves the first registration in place.
    if (ItemClasses().value(key) == itemClass)
        ItemClasses().remove(key);
}

const TItemClass* FindItemClass(const QString& className)
{
    // An unknown name gives null, which LoadCollection treats as an item to leave out.
    return ItemClasses().value(ItemClassKey(className));
}

// ---- Property texts --------------------------------------------------------------------------

namespace {

bool IsStringKind(TTypeKind kind)
{
    // The kinds whose empty text is still written on save, so that an empty string reads back as
    // empty.
    return kind == tkString || kind == tkLString || kind == tkWChar;
}

} // namespace

QString TPropConverter::PropToText(const TObject* object, const TPropInfo* prop)
{
    return GetPropValueText(object, prop);
}

void TPropConverter::TextToProp(TObject* object, const TPropInfo* prop, const QString& text)
{
    switch (prop->Kind()) {
    case tkInteger:
    case tkInt64: {
        int64_t value = 0;
        // Text that is no number, such as "12x", sets the property to 0 rather than leaving it
        // unchanged.
        if (!TryStrToInt64(text, value))
            value = 0;
        SetOrdProp(object, prop, value);
        break;
    }
    case tkEnumeration: {
        const int value = GetEnumValue(prop->PropType, text.trimmed());
        if (value < 0)
            throw EConvertError(QStringLiteral("Invalid property value \"%1\" for %2").arg(text, prop->Name));
        SetOrdProp(object, prop, value);
        break;
    }
    case tkSet: {
        QStringList unknown;
        // All names are checked first; if any is unknown, the first unknown one is reported and no
        // bits are set.
        const uint32_t bits = StringToSet(prop->PropType, text, &unknown);
        if (!unknown.isEmpty())
            throw EConvertError(
                QStringLiteral("Invalid property value \"%1\" for %2").arg(unknown.first(), prop->Name));
        SetOrdProp(object, prop, bits);
        break;
    }
    case tkFloat: {
        long double value = 0;
        // A float that fails to parse leaves the property unchanged.
        if (TextToFloat(text, value))
            SetFloatProp(object, prop, value);
        break;
    }
    case tkChar:
    case tkWChar:
        // Only the first character's code is stored; empty text leaves the property unchanged.
        if (!text.isEmpty())
            SetOrdProp(object, prop, text.at(0).unicode());
        break;
    case tkString:
    case tkLString:
        SetStrProp(object, prop, text);
        break;
    // Other kinds, such as object properties, have no text form and are ignored.
    default:
        break;
    }
}

QString FormatItemName(int index, int count, bool padded)
{
    if (!padded)
        return QStringLiteral("Item%1").arg(index);
    // Example: with count 12, index 3 gives "Item03"; with count 100 it gives "Item003"; unpadded
    // it is "Item3".
    const int digits = static_cast<int>(QString::number(count).size());
    return QStringLiteral("Item%1").arg(index, digits, 10, QChar(u'0'));
}

// ---- TCustomPropMaster -----------------------------------------------------------------------

void TCustomPropMaster::SaveSpecial(IQvNode*, TObject*, bool& handled)
{
    handled = false;
}

void TCustomPropMaster::LoadSpecial(IQvNode*, TObject*, bool& handled)
{
    handled = false;
}

namespace {

std::vector<const TPropInfo*> SelectedProps(const TObject* object, const TStrings* includeList)
{
    // A null include list keeps every published property.
    std::vector<const TPropInfo*> props = GetPropList(object, tkProperties);
    if (includeList)
        std::erase_if(props, [includeList](const TPropInfo* prop) { return includeList->IndexOf(prop->Name) < 0; });
    return props;
}

} // namespace

void TCustomPropMaster::SaveObjectToNode(IQvNode* node, TObject* object, const TStrings* includeList)
{
    // The node is cleared first, so stale values and child nodes from an earlier save do not
    // survive.
    node->Clear();
    bool handled = false;
    SaveSpecial(node, object, handled);
    if (handled)
        return;
    for (const TPropInfo* prop : SelectedProps(object, includeList)) {
        const QString name = GetNodeName(prop->Name);
        if (prop->Kind() == tkClass) {
            TObject* child = GetObjectProp(object, prop);
            // A null object property writes no child node at all.
            if (!child)
                continue;
            ComPtr<IQvNode> childNode = node->FindChild(name);
            if (!childNode)
                childNode = node->CreateChild(name);
            std::unique_ptr<TCustomPropMaster> master(CreateChildMaster());
            // The include list applies only to the top object; nested objects save all their
            // properties.
            master->SaveObjectToNode(childNode.Get(), child, nullptr);
            continue;
        }
        const QString text = TPropConverter::PropToText(object, prop);
        // A non-string property with empty text is left out. On load its key is then missing, and
        // the current value serves as the default.
        if (!text.isEmpty() || IsStringKind(prop->Kind()))
            node->WriteValue(name, text);
    }
    if (auto* extras = dynamic_cast<IStringPropertyList*>(object)) {
        for (int i = 0; i < extras->GetStringPropertyCount(); ++i) {
            TQvStringPropertyInfo info;
            extras->GetStringPropertyInfo(i, info);
            // Extras are written only when they are marked to be stored and have a getter.
            if (info.Store && info.Getter)
                node->WriteValue(info.Name, info.Getter());
        }
    }
}

void TCustomPropMaster::LoadObjectFromNode(IQvNode* node, TObject* object, const TStrings* includeList)
{
    // Unlike saving, the node is not cleared, and values absent from it keep the object's current
    // state.
    bool handled = false;
    LoadSpecial(node, object, handled);
    if (handled)
        return;
    for (const TPropInfo* prop : SelectedProps(object, includeList)) {
        const QString name = GetNodeName(prop->Name);
        if (prop->Kind() == tkClass) {
            TObject* child = GetObjectProp(object, prop);
            if (!child)
                continue;
            ComPtr<IQvNode> childNode = node->FindChild(name);
            // A missing child node leaves the nested object as it is.
            if (!childNode)
                continue;
            std::unique_ptr<TCustomPropMaster> master(CreateChildMaster());
            master->LoadObjectFromNode(childNode.Get(), child, nullptr);
            continue;
        }
        if (!IsWritableProp(prop))
            continue;
        // The current value's text is the default, so a missing key writes back the value the
        // property already has.
        TPropConverter::TextToProp(object, prop, node->ReadValue(name, TPropConverter::PropToText(object, prop)));
    }
    if (auto* extras = dynamic_cast<IStringPropertyList*>(object)) {
        for (int i = 0; i < extras->GetStringPropertyCount(); ++i) {
            TQvStringPropertyInfo info;
            extras->GetStringPropertyInfo(i, info);
            // The Store flag is not checked here, so every extra that has a setter is loaded.
            if (info.Setter)
                info.Setter(node->ReadValue(info.Name, info.Getter ? info.Getter() : QString()));
        }
    }
}

// ---- TPropMaster -----------------------------------------------------------------------------

void TPropMaster::SaveSpecial(IQvNode* node, TObject* object, bool& handled)
{
    // The object counts as handled unless it matches none of the branches. ICollectionAccess is
    // tried before TCollection, so an object offering both uses its own access.
    handled = true;
    if (auto* access = dynamic_cast<ICollectionAccess*>(object)) {
        SaveCollection(node, access);
    } else if (auto* collection = dynamic_cast<TCollection*>(object)) {
        ComPtr<TCollectionAdapter> adapter = MakeComObject<TCollectionAdapter>(collection);
        SaveCollection(node, adapter.Get());
    } else if (auto* strings = dynamic_cast<TStrings*>(object)) {
        node->Clear();
        const int count = strings->Count();
        // String lists always use padded names, whatever the node's UsesPaddedItemNames says; for
        // example, 12 lines give Item00 to Item11.
        for (int i = 0; i < count; ++i)
            node->WriteValue(FormatItemName(i, count, true), strings->Get(i));
    } else {
        handled = false;
    }
}

void TPropMaster::LoadSpecial(IQvNode* node, TObject* object, bool& handled)
{
    handled = true;
    if (auto* access = dynamic_cast<ICollectionAccess*>(object)) {
        LoadCollection(node, access);
    } else if (auto* collection = dynamic_cast<TCollection*>(object)) {
        ComPtr<TCollectionAdapter> adapter = MakeComObject<TCollectionAdapter>(collection);
        LoadCollection(node, adapter.Get());
    } else if (auto* strings = dynamic_cast<TStrings*>(object)) {
        strings->BeginUpdate();
        strings->Clear();
        const int count = node->GetValueCount();
        // Values are taken by position and their names are ignored, so the order of the lines in
        // the node is what counts.
        for (int i = 0; i < count; ++i)
            strings->Add(node->GetValue(i));
        strings->EndUpdate();
    } else {
        handled = false;
    }
}

void TPropMaster::SaveCollection(IQvNode* node, ICollectionAccess* access)
{
    node->Clear();
    const int count = access->GetCount();
    const bool padded = node->UsesPaddedItemNames();
    for (int i = 0; i < count; ++i) {
        TPersistent* item = access->GetItem(i);
        ComPtr<IQvNode> child = node->CreateChild(FormatItemName(i, count, padded));
        std::unique_ptr<TCustomPropMaster> master(CreateChildMaster());
        master->SaveObjectToNode(child.Get(), item, nullptr);
        // The class name is written after the item is saved, because SaveObjectToNode clears the
        // child node first and would erase it.
        if (access->StoresClassName())
            child->WriteValue(QStringLiteral("ClassName"), QString::fromLatin1(item->className()));
    }
}

void TPropMaster::LoadCollection(IQvNode* node, ICollectionAccess* access)
{
    // The items are taken in the order of the child node list, not by the numbers in their names.
    access->Clear();
    ComPtr<IQvNodeList> children = node->GetChildNodes();
    const int count = children->GetCount();
    for (int i = 0; i < count; ++i) {
        ComPtr<IQvNode> child = children->GetItem(i);
        const TItemClass* itemClass = nullptr;
        if (access->StoresClassName()) {
            const QString className = child->ReadValue(QStringLiteral("ClassName"), QString());
            itemClass = FindItemClass(className);
            if (!itemClass) {
                // Documents from a program that knew more item classes still load; the item is
                // left out.
                qCWarning(lcPropMaster).noquote()
                    << QStringLiteral("TPropMaster.LoadCollectionProperty: collection item class \"%1\" not registered")
                           .arg(className);
                continue;
            }
        }
        // itemClass stays null when class names are not stored; TCollectionAdapter ignores it and
        // lets the collection make the item.
        TPersistent* item = access->Add(itemClass);
        std::unique_ptr<TCustomPropMaster> master(CreateChildMaster());
        master->LoadObjectFromNode(child.Get(), item, nullptr);
    }
}

// ---- Entry points ----------------------------------------------------------------------------

void SaveToNode(IQvNode* node, TObject* object, const TStrings* includeList)
{
    // Nested levels get their own TPropMaster from CreateChildMaster, each one owned and freed by
    // a unique_ptr in the caller.
    TPropMaster master;
    master.SaveObjectToNode(node, object, includeList);
}

void LoadFromNode(IQvNode* node, TObject* object, const TStrings* includeList)
{
    TPropMaster master;
    master.LoadObjectFromNode(node, object, includeList);
}
