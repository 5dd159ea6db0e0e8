#pragma once
// TQvFileOperation: one file operation (copy, delete, move, rename) over lists of paths, with
// the confirmations of the shell as message boxes, a progress window titled ProgressTitle, and
// the new names of renamed targets. A rename or move never replaces what stands at the target
// without the user's (or the caller's) yes: the final step is a no-replace rename, so a file that
// appears meanwhile is never lost. A source whose name holds "*" or "?" stands for the entries of
// its folder that match it. GUI thread (it may ask questions).

#include "platform/vcl/Classes.h"

#include <vector>

enum TFileOp { foCopy, foDelete, foMove, foRename };

// The flags keep the values of the shell's flags. fofSilent: no progress window;
// fofSimpleProgress: the progress window names no files; fofFilesOnly: a wildcard source takes
// files only, not folders; fofNoConfirmMkDir: a missing target folder is made without asking;
// fofConfirmMouse is kept for its value only, as the shell never acted on it.
enum TFileOpFlag : unsigned {
    fofMultiDestFiles = 0x1,
    fofConfirmMouse = 0x2,
    fofSilent = 0x4,
    fofRenameOnCollision = 0x8,
    fofNoConfirmation = 0x10,
    fofWantMappingHandle = 0x20,
    fofAllowUndo = 0x40,
    fofFilesOnly = 0x80,
    fofSimpleProgress = 0x100,
    fofNoConfirmMkDir = 0x200,
};
using TFileOpFlags = unsigned;

struct TNameMappingItem {
    QString OldPath;
    QString NewPath;
};

class TQvFileOperation : public TObject {
public:
    const char* className() const override { return "TQvFileOperation"; }

    TStringList* FilesFrom() { return &filesFrom_; }
    TStringList* FilesTo() { return &filesTo_; }
    TFileOpFlags Flags = 0;
    TFileOp Operation = foCopy;
    QString ProgressTitle;
    bool OperationAborted() const { return aborted_; }
    std::vector<TNameMappingItem>& NameMappings() { return nameMappings_; }

    // Setting true runs the operation; it always reads false.
    bool Active() const { return false; }
    void SetActive(bool value)
    {
        if (value)
            Execute();
    }

    // True when every item succeeded and nothing was aborted.
    bool Execute();

    // "x.jpg", "x (2).jpg", "x (3).jpg", ...: the first of these names that is free in the folder.
    static QString CollisionFreeName(const QString& path);

private:
    QStringList ExpandedSources() const;
    bool DeleteItem(const QString& path);
    bool TransferItem(const QString& source, QString target);
    bool MakeTargetFolder(const QString& folder);
    QString TargetFor(const QStringList& sources, int index) const;
    QString ProgressText(const QString& source) const;
    bool Confirm(const QString& question);
    void ReportError(const QString& text);

    TStringList filesFrom_;
    TStringList filesTo_;
    bool aborted_ = false;
    std::vector<TNameMappingItem> nameMappings_;
};
