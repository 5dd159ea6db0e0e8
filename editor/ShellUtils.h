#pragma once
// TShellItemIdList: the folder tree's last visited folder in the form the editor stores it. On this
// system an item identifier list is the folder's absolute path as UTF-8 bytes; no bytes (no list)
// names the tree's top level. The text form is the bytes as hexadecimal text, two digits per byte,
// so the stored value keeps its name and shape. Text that does not decode to such a path (not
// hexadecimal, not UTF-8, a relative path, a NUL byte) leaves the object invalid: a caller then
// leaves its tree where it is. GUI thread only.

#include <QByteArray>
#include <QString>

#include "platform/vcl/Classes.h"

class TShellItemIdList : public TObject {
public:
    TShellItemIdList() = default;
    const char* className() const override { return "TShellItemIdList"; }

    // The held list's bytes; empty when there is none.
    QByteArray IdList() const { return FIdList; }
    // Stores a copy of the given bytes (a path in UTF-8, or nothing for the top level).
    void SetIdList(const QByteArray& value);

    void SaveToStream(TStream* stream) const;
    // Replaces the held list by the stream's whole content from the start; an empty stream gives
    // no list.
    void LoadFromStream(TStream* stream);

    QString Text() const;
    void SetText(const QString& value);

    // False after text or bytes that do not name an absolute path.
    bool Valid() const { return FValid; }
    // The folder's path; empty for the top level or an invalid list.
    QString Path() const;
    // Holds the given folder path (absolute); an empty path means the top level.
    void SetPath(const QString& path);

private:
    static bool IsValidPathBytes(const QByteArray& bytes);

    QByteArray FIdList;
    bool FValid = true;
};
