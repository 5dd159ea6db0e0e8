#pragma once
// What a picture format has to say about a file it still loaded: a damaged file that decodes only
// in part (a truncated JPEG, finished in grey) loads without an error, yet the person watching
// should learn why the picture looks broken. Like TPictureLoadSizeScope, the report travels with
// the loading thread rather than through the load callbacks, so that every callback (plain files,
// the editor's, the viewer's own storage) reports without knowing it: while a
// TPictureLoadWarningScope lives, the warnings of the pictures loaded on its thread are kept in it.
//
// A scope belongs to the thread that made it; scopes nest, the innermost collects.

#include <QString>
#include <QStringList>

class TPictureLoadWarningScope {
public:
    TPictureLoadWarningScope();
    ~TPictureLoadWarningScope();
    TPictureLoadWarningScope(const TPictureLoadWarningScope&) = delete;
    TPictureLoadWarningScope& operator=(const TPictureLoadWarningScope&) = delete;

    // The warnings reported inside this scope, oldest first.
    const QStringList& Warnings() const { return warnings_; }

    // Hands a warning to the innermost scope of this thread; outside every scope nobody asked.
    static void Report(const QString& warning);

private:
    QStringList warnings_;
    TPictureLoadWarningScope* outer_;
};
