/*
 * Implements TPropsStorage by walking AObject's published properties and sending every value
 * through the read, write and erase callbacks. A class-typed property branches by what its object
 * is: a string list fills a sub-section with Count and Item keys, a collection writes its count in
 * Section and each item through a child storage, and any object with type information is walked
 * again by a child in the same Section. Children come from NewChild and get only the callbacks
 * their pass uses, copied from the parent, so AObject, Section and the callbacks must be set
 * before a store or load.
 */
#include "foundation/persistence/QvProps.h"

#include <algorithm>

namespace {

// The default handed to reads that must tell a missing key from a stored one. Two noncharacters
// never occur in text the system writes.
const QString kMissing = QStringLiteral(u"\uFFFF\uFFFEmissing");

// String kinds are written even when their text is empty and read even when their current text is
// empty, so a stored empty string can replace a non-empty one.
bool IsStringKind(TTypeKind kind)
{
    return kind == tkString || kind == tkLString || kind == tkWChar;
}

QString ItemName(int index)
{
    // Index 3 gives "Item3"; string lists use it as a key, and collections add "_" to make the
    // item prefix, so property Color of item 3 is key "Item3_Color".
    return QStringLiteral("Item%1").arg(index);
}

int BoundedCount(int count)
{
    return std::clamp(count, 0, TPropsStorage::MaxStoredCount);
}

// Ends a collection update however the load leaves.
class CollectionUpdate {
public:
    // BeginUpdate here and EndUpdate in the destructor stay paired even when a child's LoadAll
    // throws or LoadCollection returns early.
    explicit CollectionUpdate(TCollection* collection) : collection_(collection) { collection_->BeginUpdate(); }
    ~CollectionUpdate() { collection_->EndUpdate(); }
    CollectionUpdate(const CollectionUpdate&) = delete;
    CollectionUpdate& operator=(const CollectionUpdate&) = delete;

private:
    TCollection* collection_;
};

}  // namespace

QString TrimBlanksAndControls(const QString& text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text.at(first).unicode() <= 32) ++first;
    while (last > first && text.at(last - 1).unicode() <= 32) --last;
    // The input comes back as it is when nothing is trimmed; an all-blank text such as " \t" ends
    // with first equal to last and gives an empty string.
    return first == 0 && last == text.size() ? text : text.mid(first, last - first);
}

TPropsStorage::TPropsStorage() = default;
TPropsStorage::~TPropsStorage() = default;

QString TPropsStorage::ReadString(const QString& section, const QString& item, const QString& defaultValue)
{
    // Without a callback every read gives empty text, so a load then applies empty text to each
    // property it reads.
    return OnReadString ? OnReadString(section, item, defaultValue) : QString();
}

void TPropsStorage::WriteString(const QString& section, const QString& item, const QString& value)
{
    if (OnWriteString) OnWriteString(section, item, value);
}

void TPropsStorage::EraseSection(const QString& section)
{
    if (OnEraseSection) OnEraseSection(section);
}

QString TPropsStorage::MakeKeyName(const QString& propName)
{
    return prefix_ + propName;
}

std::unique_ptr<TPropsStorage> TPropsStorage::CreateChildStorage()
{
    return std::make_unique<TPropsStorage>();
}

std::unique_ptr<TPropsStorage> TPropsStorage::NewChild(TObject* object, const QString& prefix, const QString& section)
{
    // The child starts with no callbacks and the separator of a new storage; each caller copies
    // the callbacks its pass needs.
    std::unique_ptr<TPropsStorage> child = CreateChildStorage();
    child->SetAObject(object);
    child->SetPrefix(prefix);
    child->SetSection(section);
    return child;
}

QString TPropsStorage::SubSectionName(const TPropInfo* prop)
{
    // Section "Editor", no prefix and property Lines give "Editor.Lines" with the default
    // separator.
    return section_ + subSectionSeparator_ + MakeKeyName(prop->Name);
}

// ---- storing ----

void TPropsStorage::StoreProperty(const TPropInfo* prop)
{
    const TTypeKind kind = prop->Kind();
    QString text;
    if (kind == tkClass)
        StoreObject(prop);
    else
        text = GetPropValueText(object_, prop);
    // Class properties write nothing under their own key since their text stays empty; other
    // non-string properties with empty text are skipped too.
    if (!text.isEmpty() || IsStringKind(kind))
        WriteString(section_, MakeKeyName(prop->Name), TrimBlanksAndControls(text));
}

void TPropsStorage::StoreProperties(const TStrings* names)
{
    for (int i = 0; i < names->Count(); ++i)
        if (const TPropInfo* prop = GetPropInfo(object_, names->Strings(i))) StoreProperty(prop);
}

void TPropsStorage::StoreAll()
{
    for (const TPropInfo* prop : GetPropList(object_)) StoreProperty(prop);
}

void TPropsStorage::StoreObject(const TPropInfo* prop)
{
    TObject* object = GetObjectProp(object_, prop);
    if (!object) return;
    if (auto* strings = dynamic_cast<TStrings*>(object))
        StoreStrings(prop, strings);
    else if (auto* collection = dynamic_cast<TCollection*>(object))
        StoreCollection(prop, collection);
    // Lists and collections too: published properties of their own class land in Section.
    StoreNested(prop, object);
}

void TPropsStorage::StoreStrings(const TPropInfo* prop, TStrings* strings)
{
    const QString sub = SubSectionName(prop);
    // Erasing first drops items of an earlier, longer list; an empty list leaves only the erased
    // sub-section, which a later load treats as nothing stored.
    EraseSection(sub);
    if (strings->Count() == 0) return;
    WriteString(sub, QStringLiteral("Count"), QString::number(strings->Count()));
    for (int i = 0; i < strings->Count(); ++i) WriteString(sub, ItemName(i), strings->Strings(i));
}

void TPropsStorage::StoreCollection(const TPropInfo* prop, TCollection* collection)
{
    const QString sub = SubSectionName(prop);
    EraseSection(sub);
    // The count goes into the parent section even when zero, so a load can shrink or empty the
    // collection; property Items gives key "Items.Count".
    WriteString(section_, MakeKeyName(prop->Name) + QStringLiteral(".Count"), QString::number(collection->Count()));
    for (int i = 0; i < collection->Count(); ++i) {
        std::unique_ptr<TPropsStorage> child = NewChild(collection->Items(i), ItemName(i) + QLatin1Char('_'), sub);
        child->OnWriteString = OnWriteString;
        child->OnEraseSection = OnEraseSection;
        child->StoreAll();
    }
}

void TPropsStorage::StoreNested(const TPropInfo* prop, TObject* object)
{
    // Objects without type information are skipped; prefixes chain without separators, so Size of
    // Font of Title is stored as "TitleFontSize".
    if (!object->ClassInfo()) return;
    std::unique_ptr<TPropsStorage> child = NewChild(object, prefix_ + prop->Name, section_);
    child->OnWriteString = OnWriteString;
    child->OnEraseSection = OnEraseSection;
    child->StoreAll();
}

// ---- loading ----

void TPropsStorage::LoadProperty(const TPropInfo* prop)
{
    try {
        const TTypeKind kind = prop->Kind();
        // The current value's text is the default, so a missing key sets the property back to the
        // value it already has.
        const QString defaultText = kind == tkClass ? QString() : GetPropValueText(object_, prop);
        // A property whose current text is empty (and that is no string or class) takes the
        // empty text without a read.
        QString text;
        if (!defaultText.isEmpty() || IsStringKind(kind) || kind == tkClass)
            text = TrimBlanksAndControls(ReadString(section_, MakeKeyName(prop->Name), defaultText));
        ApplyText(prop, text);
    } catch (...) {
        // One bad value never stops the others from loading.
    }
}

void TPropsStorage::LoadProperties(const TStrings* names)
{
    for (int i = 0; i < names->Count(); ++i)
        if (const TPropInfo* prop = GetPropInfo(object_, names->Strings(i))) LoadProperty(prop);
}

void TPropsStorage::LoadAll()
{
    for (const TPropInfo* prop : GetPropList(object_)) LoadProperty(prop);
}

void TPropsStorage::ApplyText(const TPropInfo* prop, const QString& text)
{
    switch (prop->Kind()) {
    case tkInteger:
    case tkInt64: {
        int64_t value = 0;
        // Text TryStrToInt64 rejects sets 0, not the previous value: "abc" stores 0.
        if (!TryStrToInt64(text, value)) value = 0;
        SetOrdProp(object_, prop, value);  // the setter clamps to the property's range
        break;
    }
    case tkEnumeration: {
        const int value = GetEnumValue(prop->PropType, text);
        // A name the enumeration does not know gives a negative value and leaves the property
        // unchanged.
        if (value >= 0) SetOrdProp(object_, prop, value);
        break;
    }
    case tkSet: SetOrdProp(object_, prop, StringToSet(prop->PropType, text)); break;
    case tkFloat: {
        long double value = 0;
        if (TextToFloat(text, value)) SetFloatProp(object_, prop, value);
        break;
    }
    case tkChar:
    case tkWChar:
        // Only the first character is kept: "xyz" sets 'x'; empty text leaves the value.
        if (!text.isEmpty()) SetOrdProp(object_, prop, text.at(0).unicode());
        break;
    case tkString:
    case tkLString: SetStrProp(object_, prop, text); break;
    case tkClass: LoadObject(prop); break;
    default: break;
    }
}

void TPropsStorage::LoadObject(const TPropInfo* prop)
{
    TObject* object = GetObjectProp(object_, prop);
    if (!object) return;
    if (auto* strings = dynamic_cast<TStrings*>(object))
        LoadStrings(prop, strings);
    else if (auto* collection = dynamic_cast<TCollection*>(object))
        LoadCollection(prop, collection);
    LoadNested(prop, object);
}

void TPropsStorage::LoadStrings(const TPropInfo* prop, TStrings* strings)
{
    const QString sub = SubSectionName(prop);
    // A missing Count reads as 0, so no item is read and the list keeps its current lines.
    const int count =
        BoundedCount(StrToIntDef(TrimBlanksAndControls(ReadString(sub, QStringLiteral("Count"), QStringLiteral("0"))), 0));
    QStringList lines;
    // Items end at the first one missing, so a huge count costs no more than the items present.
    for (int i = 0; i < count; ++i) {
        // Reading with kMissing tells an absent item from one stored as empty text.
        const QString line = ReadString(sub, ItemName(i), kMissing);
        if (line == kMissing) break;
        lines.append(line);
    }
    // When no line was read the list stays as it was, so a stored empty list never clears it.
    if (!lines.isEmpty()) strings->SetStringList(lines);
}

void TPropsStorage::LoadCollection(const TPropInfo* prop, TCollection* collection)
{
    // A missing ".Count" falls back to the current count, which takes the in-place branch below.
    const int present = collection->Count();
    const QString countText =
        TrimBlanksAndControls(ReadString(section_, MakeKeyName(prop->Name) + QStringLiteral(".Count"), QString::number(present)));
    const int count = BoundedCount(StrToIntDef(countText, present));
    const QString sub = SubSectionName(prop);

    CollectionUpdate update(collection);
    // With an equal count the existing items load in place and keep their objects; otherwise the
    // collection is cleared and rebuilt item by item.
    if (count == present) {
        for (int i = 0; i < count; ++i) {
            std::unique_ptr<TPropsStorage> child = NewChild(collection->Items(i), ItemName(i) + QLatin1Char('_'), sub);
            child->OnReadString = OnReadString;
            child->LoadAll();
        }
        return;
    }
    collection->Clear();
    for (int i = 0; i < count; ++i) {
        TCollectionItem* item = collection->Add();
        std::unique_ptr<TPropsStorage> child = NewChild(item, ItemName(i) + QLatin1Char('_'), sub);
        // An item is present when any of its keys is, whichever of its properties another program
        // or a hand edit left out. Items end at the first one that left no key at all, so a huge
        // count creates no empty items.
        bool found = false;
        // The wrapper asks the real callback with kMissing, so any key of the item sets found,
        // while an absent key still yields the child's own default, the current value's text;
        // without a parent callback found stays false.
        child->OnReadString = [read = OnReadString, &found](const QString& section, const QString& key,
                                                           const QString& defaultValue) -> QString {
            if (!read) return QString();
            QString value = read(section, key, kMissing);
            if (value == kMissing) return defaultValue;
            found = true;
            return value;
        };
        child->LoadAll();
        // A ".Count" of 1000000 with keys only for Item0_ and Item1_ loads two items, adds a third
        // that finds no key, deletes it and stops.
        if (!found) {
            collection->Delete(collection->Count() - 1);
            break;
        }
    }
}

void TPropsStorage::LoadNested(const TPropInfo* prop, TObject* object)
{
    if (!object->ClassInfo()) return;
    std::unique_ptr<TPropsStorage> child = NewChild(object, prefix_ + prop->Name, section_);
    child->OnReadString = OnReadString;
    child->LoadAll();
}
