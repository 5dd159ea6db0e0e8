#pragma once
// TPropsStorage writes the published properties of an object as key=value strings and reads them
// back, by walking the object's type information (TypInfo.h). It never touches a file: three
// callbacks receive every read, write and section erase, so the same engine serves the documents'
// INI text, INI files and the registry (QvPropStorage.h).
//
// Keys are Prefix + property name, in Section. Values are spelled as GetPropValueText gives them
// (integers in decimal, enumerations and Booleans by value name, sets as "[a,b]", floats in
// general format with "."), trimmed of blanks and control characters at both ends. A string list
// goes to the sub-section Section + SubSectionSeparator + key as "Count" and "Item0".."ItemN"; a
// collection writes key + ".Count" and its items into such a sub-section with the prefix
// "Item<i>_"; any other object (fonts, nested settings) writes its own properties into Section
// with Prefix + property name as prefix.
//
// Loading never fails because of the stored text: each property's errors are swallowed and
// loading goes on with the next one. Stored counts are bounded by the entries actually present
// and by MaxStoredCount, so a hostile text cannot make it allocate or loop without bound: a
// collection item counts as present when any of its keys is, and the items end at the first one
// without a single key.
//
// Component references (properties naming other live components) are not supported: no
// published property of the system refers to a live component.
//
// An object is used by one thread at a time, the thread that owns the object it handles.

#include "platform/vcl/Classes.h"
#include "platform/vcl/TypInfo.h"

#include <functional>
#include <memory>

class TPropsStorage : public TObject {
public:
    using TReadStringEvent = std::function<QString(const QString& section, const QString& item, const QString& defaultValue)>;
    using TWriteStringEvent = std::function<void(const QString& section, const QString& item, const QString& value)>;
    using TEraseSectionEvent = std::function<void(const QString& section)>;

    // Upper bound of a stored "Count" or ".Count", whatever the text says.
    static constexpr int MaxStoredCount = 1000000;

    TPropsStorage();
    ~TPropsStorage() override;
    const char* className() const override { return "TPropsStorage"; }

    TObject* AObject() const { return object_; }
    void SetAObject(TObject* object) { object_ = object; }
    const QString& Prefix() const { return prefix_; }
    void SetPrefix(const QString& prefix) { prefix_ = prefix; }
    const QString& Section() const { return section_; }
    void SetSection(const QString& section) { section_ = section; }
    const QString& SubSectionSeparator() const { return subSectionSeparator_; }
    void SetSubSectionSeparator(const QString& separator) { subSectionSeparator_ = separator; }

    TReadStringEvent OnReadString;
    TWriteStringEvent OnWriteString;
    TEraseSectionEvent OnEraseSection;

    // What OnReadString returns; an empty string (not the default) without a callback.
    virtual QString ReadString(const QString& section, const QString& item, const QString& defaultValue);
    virtual void WriteString(const QString& section, const QString& item, const QString& value);
    virtual void EraseSection(const QString& section);
    virtual QString MakeKeyName(const QString& propName);
    // A new storage of the base class (separator "."), owned by the caller.
    virtual std::unique_ptr<TPropsStorage> CreateChildStorage();

    // Errors of the callbacks pass to the caller.
    void StoreProperty(const TPropInfo* prop);
    // Never raises: an error leaves the property as far as it got.
    void LoadProperty(const TPropInfo* prop);
    // The named properties of AObject in the list's order; names AObject does not publish are
    // skipped.
    void StoreProperties(const TStrings* names);
    void LoadProperties(const TStrings* names);

private:
    std::unique_ptr<TPropsStorage> NewChild(TObject* object, const QString& prefix, const QString& section);
    void StoreAll();
    void LoadAll();
    void StoreObject(const TPropInfo* prop);
    void StoreStrings(const TPropInfo* prop, TStrings* strings);
    void StoreCollection(const TPropInfo* prop, TCollection* collection);
    void StoreNested(const TPropInfo* prop, TObject* object);
    void ApplyText(const TPropInfo* prop, const QString& text);
    void LoadObject(const TPropInfo* prop);
    void LoadStrings(const TPropInfo* prop, TStrings* strings);
    void LoadCollection(const TPropInfo* prop, TCollection* collection);
    void LoadNested(const TPropInfo* prop, TObject* object);
    QString SubSectionName(const TPropInfo* prop);

    TObject* object_ = nullptr;
    QString prefix_;
    QString section_;
    QString subSectionSeparator_ = QStringLiteral(".");
};

// Removes blanks and control characters (codes up to 32) at both ends.
QString TrimBlanksAndControls(const QString& text);
