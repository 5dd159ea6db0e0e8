#pragma once
// The program's own list of picture formats: for each picture class its format GUID, its file
// extensions and a description; the newest registration stands first. The thumbnail utilities,
// the background picture loader and the viewer look file names up here. Registration happens on
// the GUI thread at start; lookups may come from any thread afterwards.

#include "platform/com/Com.h"
#include "platform/vcl/Classes.h"
#include "platform/vclgraphics/VclGraphics.h"

class TGraphicFormatItem : public TCollectionItem {
public:
    explicit TGraphicFormatItem(TCollection* Collection);
    const char* className() const override { return "TGraphicFormatItem"; }
    void Assign(const TPersistent* Source) override;

    TGraphicClass GraphicClass() const { return graphicClass_; }
    void SetGraphicClass(TGraphicClass value) { graphicClass_ = value; }
    const GUID& FormatID() const { return formatID_; }
    void SetFormatID(const GUID& value) { formatID_ = value; }
    // Extensions without dot.
    TStringList* Extensions() { return &extensions_; }
    const TStringList* Extensions() const { return &extensions_; }
    void SetExtensions(const TStrings* value) { extensions_.Assign(value); }
    const QString& Description() const { return description_; }
    void SetDescription(const QString& value) { description_ = value; }

private:
    TGraphicClass graphicClass_ = nullptr;
    GUID formatID_;
    TStringList extensions_;
    QString description_;
};

class TGraphicFormatCollection : public TCollection {
public:
    TGraphicFormatCollection();
    const char* className() const override { return "TGraphicFormatCollection"; }

    TGraphicFormatItem* Items(int Index) const;
    // Appends an item; ExtensionText is split at ";" (empty pieces are skipped).
    TGraphicFormatItem* AddFormat(TGraphicClass GraphicClass, const GUID& FormatID, const QString& ExtensionText,
                                  const QString& Description);
    // AddFormat, then moves the item to the front.
    TGraphicFormatItem* InsertFormat(TGraphicClass GraphicClass, const GUID& FormatID, const QString& ExtensionText,
                                     const QString& Description);
    // The first item of exactly this class (no descendants), else null.
    TGraphicFormatItem* FindByClass(TGraphicClass GraphicClass) const;
    // The first item listing the extension (no dot; letter case ignored), else null.
    TGraphicFormatItem* FindByExtension(const QString& Ext) const;
    TGraphicFormatItem* FindByFileName(const QString& FileName) const;
};

// The program's single registry, made on first use and freed at the end of the program.
TGraphicFormatCollection* GraphicFormats();
// The class of FindByFileName, or null.
TGraphicClass GraphicClassForFile(const QString& FileName);
