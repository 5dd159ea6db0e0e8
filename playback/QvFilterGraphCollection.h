#pragma once
// Filter-graph collections: per set of file extensions, the chain of filters that the sound player links to
// play a file. Files whose extension no item names are left to automatic graph building. Made and used on
// the main thread.

#include "platform/vcl/Classes.h"
#include "platform/vcl/TypInfo.h"

#include <QString>

#include <memory>

// The role of a filter in a chain.
enum TFilterCategory { fcSource, fcTransform, fcRendering };
TESSARO_ENUM_TYPEINFO(TFilterCategory, "fcSource", "fcTransform", "fcRendering")

class TFilterItem : public TCollectionItem {
    TESSARO_PUBLISHED
public:
    explicit TFilterItem(TCollection* collection);
    const char* className() const override { return "TFilterItem"; }
    void Assign(const TPersistent* source) override;

    // The filter's name in the graph, also used in error messages.
    const QString& Name() const { return name_; }
    void SetName(const QString& value) { name_ = value; }
    // The class identifier as GUID text in braces.
    const QString& CLSID() const { return clsid_; }
    void SetCLSID(const QString& value) { clsid_ = value; }
    TFilterCategory Category() const { return category_; }
    void SetCategory(TFilterCategory value) { category_ = value; }
    // Made through the DMO wrapper around the object of CLSID, in the audio-decoder category.
    bool DMO() const { return dmo_; }
    void SetDMO(bool value) { dmo_ = value; }

private:
    QString name_;
    QString clsid_;
    TFilterCategory category_ = fcSource;
    bool dmo_ = false;
};

// A chain of filters in connection order: source first, renderer last.
class TFilterCollection : public TCollection {
public:
    TFilterCollection();
    const char* className() const override { return "TFilterCollection"; }
    TFilterItem* Items(int index) const { return static_cast<TFilterItem*>(TCollection::Items(index)); }
    TFilterItem* Add() { return static_cast<TFilterItem*>(TCollection::Add()); }
};

class TFilterGraphItem : public TCollectionItem {
    TESSARO_PUBLISHED
public:
    explicit TFilterGraphItem(TCollection* collection);
    const char* className() const override { return "TFilterGraphItem"; }
    void Assign(const TPersistent* source) override;
    // True when Ext, with one leading "." removed, is one of the parts of Extensions, without regard to case.
    bool HasExtension(const QString& ext) const;

    const QString& Description() const { return description_; }
    void SetDescription(const QString& value) { description_ = value; }
    // Extensions without dots separated by ";"; a part in double quotes may contain ";".
    const QString& Extensions() const { return extensions_; }
    void SetExtensions(const QString& value) { extensions_ = value; }
    TFilterCollection* FilterCollection() const { return filterCollection_.get(); }
    // Copies the given chain into the owned one.
    void SetFilterCollection(const TFilterCollection* value) { filterCollection_->Assign(value); }

private:
    QString description_;
    QString extensions_;
    std::unique_ptr<TFilterCollection> filterCollection_;
};

class TFilterGraphCollection : public TCollection {
public:
    TFilterGraphCollection();
    const char* className() const override { return "TFilterGraphCollection"; }
    TFilterGraphItem* Items(int index) const { return static_cast<TFilterGraphItem*>(TCollection::Items(index)); }
    TFilterGraphItem* Add() { return static_cast<TFilterGraphItem*>(TCollection::Add()); }
    // The first item whose HasExtension holds for the file name's extension; null when none.
    TFilterGraphItem* FindByFileName(const QString& fileName) const;
};
