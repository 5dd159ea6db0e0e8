/*
 * Finds the "{...}" tags in a text and groups where each occurs by its kind. ParseStringInfoProps
 * walks the text once, uses ExtractQuotedWord at ':' to split a tag into a kind and a parameter,
 * keeps one TPropKindItem per kind with letter case ignored, and adds an occurrence holding the
 * parameter, the 1-based position and the length to that kind's data collection. Both collections
 * copy their items through Assign, and IndexOf and Find look up kinds ignoring case.
 */
#include "foundation/documents/QvStringInfoProps.h"

#include "foundation/QvUtils/QvUtils.h"

#include <QHash>

// ---- Occurrences -----------------------------------------------------------------------------

void TPropDataItem::Assign(const TPersistent* source)
{
    const auto* other = dynamic_cast<const TPropDataItem*>(source);
    if (!other) {
        TCollectionItem::Assign(source);
        return;
    }
    Name = other->Name;
    Position = other->Position;
    Length = other->Length;
}

TPropDataCollection::TPropDataCollection()
    : TCollection([](TCollection* owner) { return new TPropDataItem(owner); })
{
}

TPropDataItem* TPropDataCollection::Add(const QString& name, int position, int length)
{
    auto* item = static_cast<TPropDataItem*>(TCollection::Add());
    item->Name = name;
    item->Position = position;
    item->Length = length;
    return item;
}

// ---- Kinds -----------------------------------------------------------------------------------

TPropKindItem::TPropKindItem(TCollection* collection)
    : TCollectionItem(collection)
    , data_(std::make_unique<TPropDataCollection>())
{
}

void TPropKindItem::Assign(const TPersistent* source)
{
    const auto* other = dynamic_cast<const TPropKindItem*>(source);
    if (!other) {
        TCollectionItem::Assign(source);
        return;
    }
    Name = other->Name;
    // Each kind owns its own occurrence collection; assigning copies the occurrences into it
    // rather than sharing the other's.
    data_->Assign(other->data_.get());
}

TPropKindCollection::TPropKindCollection()
    : TCollection([](TCollection* owner) { return new TPropKindItem(owner); })
{
}

int TPropKindCollection::IndexOf(const QString& name) const
{
    // First match wins; Add does not check for an existing name, so duplicates can exist if added
    // directly.
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->Name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

TPropKindItem* TPropKindCollection::Find(const QString& name) const
{
    const int index = IndexOf(name);
    // Returns nullptr for an unknown name.
    return index < 0 ? nullptr : Items(index);
}

TPropKindItem* TPropKindCollection::Add(const QString& name)
{
    auto* item = static_cast<TPropKindItem*>(TCollection::Add());
    item->Name = name;
    return item;
}

// ---- Parsing ---------------------------------------------------------------------------------

std::unique_ptr<TPropKindCollection> ParseStringInfoProps(const QString& text)
{
    auto kinds = std::make_unique<TPropKindCollection>();
    // Case-folded kind -> its item, so that a text of many kinds costs linear time.
    QHash<QString, TPropKindItem*> byName;
    // One walk: a "{" opens a tag when none is open, the next "}" closes it. The tag's place and
    // length come from its opening "{", so a stray "{" inside it is still covered by the tag.
    bool open = false;
    qsizetype start = 0;
    QString content;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'{') {
            // A '{' inside an open tag neither restarts the tag nor goes into its content, so
            // "{a{b:c}" yields the content "ab:c".
            if (!open) {
                open = true;
                start = i;
                content.clear();
            }
        } else if (c == u'}') {
            // A '}' with no open tag is ignored.
            if (!open)
                continue;
            open = false;
            const QString kind = ExtractQuotedWord(1, content, u":", u'"').trimmed();
            const QString parameter = ExtractQuotedWord(2, content, u":", u'"').trimmed();
            // The lookup creates a null slot for a new kind, so its first occurrence creates the
            // item; "Album" and "album" fold to the same key and the item keeps the first
            // spelling.
            TPropKindItem*& item = byName[kind.toCaseFolded()];
            if (!item)
                item = kinds->Add(kind);
            // Example: in "ab{x:y}" the '{' is at index 2 and the '}' at 6, giving position 3 and
            // length 5, which covers "{x:y}".
            item->Data()->Add(parameter, int(start + 1), int(i - start + 1));
        } else if (open) {
            content += c;
        }
    }
    // A tag still open at the end of the text adds nothing.
    return kinds;
}
