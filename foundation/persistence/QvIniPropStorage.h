#pragma once
// The node tree of the property master on an INI container: a node is the section whose name is
// the node's path, with "\" between the levels. Values are entity-escaped so that "&" and control
// characters survive the line format. Used by one thread at a time.

#include "foundation/persistence/QvPropMaster.h"
#include "platform/vcl/IniFiles.h"

class IIniHolder : public IUnknown {
public:
    static constexpr GUID IID = MakeGUID("{5D710FF1-C62E-424E-A67F-D43CFB123CDC}");
    virtual TCustomIniFile* GetIniFile() = 0;

protected:
    ~IIniHolder() = default;
};

// Holds an INI container for the nodes (not owned unless asked).
class TIniHolder : public ComObject<IIniHolder> {
public:
    TIniHolder(TCustomIniFile* iniFile, bool ownsIniFile)
        : iniFile_(iniFile)
        , ownsIniFile_(ownsIniFile)
    {
    }
    TCustomIniFile* GetIniFile() override { return iniFile_; }

protected:
    ~TIniHolder() override;

private:
    TCustomIniFile* iniFile_;
    bool ownsIniFile_;
};

class TQvIniNode : public ComObject<IQvNode> {
public:
    TQvIniNode(ComPtr<IIniHolder> holder, QString path)
        : holder_(std::move(holder))
        , path_(std::move(path))
    {
    }
    QString GetName() override;
    int GetValueCount() override;
    QString GetValueName(int index) override;
    QString GetValue(int index) override;
    ComPtr<IQvNodeList> GetChildNodes() override;
    ComPtr<IQvNode> CreateChild(const QString& name) override;
    ComPtr<IQvNode> FindChild(const QString& name) override;
    QString ReadValue(const QString& name, const QString& defaultValue) override;
    void WriteValue(const QString& name, const QString& value) override;
    void Clear() override;
    bool UsesPaddedItemNames() override { return true; }

    const QString& Path() const { return path_; }

private:
    QString ChildPath(const QString& name) const;
    QString RawLine(int index);
    ComPtr<IIniHolder> holder_;
    QString path_;
};

// The sections directly below a parent path, in section order.
class TQvIniNodeList : public ComObject<IQvNodeList> {
public:
    TQvIniNodeList(ComPtr<IIniHolder> holder, const QString& parentPath);
    int GetCount() override { return static_cast<int>(paths_.size()); }
    ComPtr<IQvNode> GetItem(int index) override;

private:
    ComPtr<IIniHolder> holder_;
    QStringList paths_;
};

// Whether `section` lies directly below `parentPath` (exact letter case, one level more).
bool IsDirectChildSection(const QString& parentPath, const QString& section);

class TQvIniPropStorage : public TObject {
public:
    TQvIniPropStorage(TCustomIniFile* iniFile, const QString& rootPath);
    const char* className() const override { return "TQvIniPropStorage"; }
    IQvNode* RootNode() const { return rootNode_.Get(); }

private:
    ComPtr<IQvNode> rootNode_;
};
