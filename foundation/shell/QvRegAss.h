#pragma once
// TQvRegAssociations: registers a document type of the program in the class registry
// (HKEY_CLASSES_ROOT of the program's registry): the extensions name a class key with a
// description, an icon and shell verbs, and the class an extension named before is kept under an
// undo sub-key so that unregistering restores it. Main thread; one object at a time.

#include "platform/vcl/SysUtils.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

TESSARO_DECLARE_EXCEPTION(EFileTypeAssociated, Exception);
TESSARO_DECLARE_EXCEPTION(EFileTypeNotAssociated, Exception);

class TRegistry;
struct TDesktopType;
class TQvRegAssociations;

// One shell verb of a file type; the first of a type's actions is its default verb.
class TShellAction : public TObject {
public:
    const char* className() const override { return "TShellAction"; }
    QString Key() const { return key_; }
    void SetKey(const QString& v) { key_ = v; }
    QString Name() const { return name_; }
    void SetName(const QString& v) { name_ = v; }
    QString Command() const { return command_; }
    void SetCommand(const QString& v) { command_ = v; }
    QString DDEExec() const { return ddeExec_; }
    void SetDDEExec(const QString& v) { ddeExec_ = v; }
    QString DDEExecApplication() const { return ddeApplication_; }
    void SetDDEExecApplication(const QString& v) { ddeApplication_ = v; }
    QString DDEExecTopic() const { return ddeTopic_; }
    void SetDDEExecTopic(const QString& v) { ddeTopic_ = v; }
    void Assign(const TShellAction& source) { *this = source; }

private:
    QString key_, name_, command_, ddeExec_, ddeApplication_, ddeTopic_;
};

class TShellActions {
public:
    TShellAction* Add();
    int Count() const { return int(items_.size()); }
    TShellAction* Items(int index) const { return items_.at(size_t(index)).get(); }
    void Assign(const TShellActions& source);

private:
    std::vector<std::unique_ptr<TShellAction>> items_;
};

class TFileType : public TObject {
public:
    explicit TFileType(TQvRegAssociations* owner) : owner_(owner) {}
    const char* className() const override { return "TFileType"; }

    QString Key() const { return key_; }
    void SetKey(const QString& v) { key_ = v; }
    QString Name() const { return name_; }
    void SetName(const QString& v) { name_ = v; }
    QString DefaultIcon() const { return defaultIcon_; }
    void SetDefaultIcon(const QString& v) { defaultIcon_ = v; }
    // ";"-separated, double quotes protecting a part.
    QString Extensions() const { return extensions_.join(QLatin1Char(';')); }
    void SetExtensions(const QString& v);
    const QStringList& ExtensionList() const { return extensions_; }
    TShellActions* ShellActions() { return &shellActions_; }
    const TShellActions* ShellActions() const { return &shellActions_; }
    void Assign(const TFileType& source);

    // Registers (true) or unregisters (false) this type; see the class comment.
    void Associate(bool Register);
    bool IsAssociated();

    // The macros "{app_path}", "{app_name}" and "{app_dir}" replaced, in that order.
    static QString ExpandMacros(const QString& text);

private:
    void Register(TRegistry& registry);
    void Unregister(TRegistry& registry);
    TDesktopType DesktopType() const;
    void WriteRegistryKeys(TRegistry& registry, const QString& previousDesktopDefault);
    void WriteActions(TRegistry& registry);

    TQvRegAssociations* owner_;
    QString key_, name_, defaultIcon_;
    QStringList extensions_;
    TShellActions shellActions_;
};

class TFileTypes {
public:
    explicit TFileTypes(TQvRegAssociations* owner) : owner_(owner) {}
    TFileType* Add();
    int Count() const { return int(items_.size()); }
    TFileType* Items(int index) const { return items_.at(size_t(index)).get(); }
    void Assign(const TFileTypes& source);

private:
    TQvRegAssociations* owner_;
    std::vector<std::unique_ptr<TFileType>> items_;
};

class TQvRegAssociations : public TObject {
public:
    TQvRegAssociations() : fileTypes_(this) {}
    const char* className() const override { return "TQvRegAssociations"; }

    TFileTypes* FileTypes() { return &fileTypes_; }
    void SetFileTypes(const TFileTypes& value) { fileTypes_.Assign(value); }
    QString UndoTypeSubKey() const { return undoTypeSubKey_; }
    void SetUndoTypeSubKey(const QString& v) { undoTypeSubKey_ = v; }

    // The program path the macros expand to; the running program unless set (tests).
    static void SetProgramPathForMacros(const QString& path);
    static QString ProgramPathForMacros();

private:
    TFileTypes fileTypes_;
    QString undoTypeSubKey_ = QStringLiteral("QvUndoType");
};
