#pragma once
// Finds the tags of a caption: "{", a kind, ":", a parameter and "}" (for example
// "{SlideInfo:FileName}"), grouped by kind, with the place and length of each occurrence, so that
// a caller can replace them from the last to the first without disturbing earlier positions.
// Safe on any thread; the collections are used by one thread at a time.

#include "platform/vcl/Classes.h"

#include <memory>

// One occurrence of a tag.
class TPropDataItem : public TCollectionItem {
public:
    explicit TPropDataItem(TCollection* collection)
        : TCollectionItem(collection)
    {
    }
    const char* className() const override { return "TPropDataItem"; }
    void Assign(const TPersistent* source) override;

    // The tag's parameter.
    QString Name;
    // 1-based position of the tag's opening "{" in the text.
    int Position = 0;
    // The tag's length, both braces included.
    int Length = 0;
};

class TPropDataCollection : public TCollection {
public:
    TPropDataCollection();
    const char* className() const override { return "TPropDataCollection"; }
    TPropDataItem* Items(int index) const { return static_cast<TPropDataItem*>(TCollection::Items(index)); }
    TPropDataItem* Add(const QString& name, int position, int length);
};

// The occurrences of one kind of tag.
class TPropKindItem : public TCollectionItem {
public:
    explicit TPropKindItem(TCollection* collection);
    const char* className() const override { return "TPropKindItem"; }
    void Assign(const TPersistent* source) override;

    // The tag's kind.
    QString Name;
    TPropDataCollection* Data() const { return data_.get(); }

private:
    std::unique_ptr<TPropDataCollection> data_;
};

class TPropKindCollection : public TCollection {
public:
    TPropKindCollection();
    const char* className() const override { return "TPropKindCollection"; }
    TPropKindItem* Items(int index) const { return static_cast<TPropKindItem*>(TCollection::Items(index)); }
    // The first kind whose name equals `name` without regard to letter case; -1 when none.
    int IndexOf(const QString& name) const;
    TPropKindItem* Find(const QString& name) const;
    TPropKindItem* Add(const QString& name);
};

// The tags of `text`, in text order within each kind. A tag runs from a "{" to the next "}"; a "{"
// inside a tag is not part of its content, and a "{" without a closing "}" is no tag. The content
// splits at ":" (outside double quotes) into the trimmed kind and parameter.
std::unique_ptr<TPropKindCollection> ParseStringInfoProps(const QString& text);
