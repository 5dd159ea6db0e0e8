#pragma once
// The progress window of a long operation that runs on the GUI thread, item after item: it
// appears once the operation takes a while, and the operation reads its Cancel between items.
// GUI thread only.

#include <QString>

#include <memory>

class QProgressDialog;

class TOperationProgress {
public:
    // Over the active window; `itemCount` items to go.
    TOperationProgress(const QString& title, int itemCount);
    ~TOperationProgress();
    TOperationProgress(const TOperationProgress&) = delete;
    TOperationProgress& operator=(const TOperationProgress&) = delete;

    // Shows that item `index` begins with `text` and lets the window answer; false once the user
    // has cancelled.
    bool Step(int index, const QString& text);

private:
    std::unique_ptr<QProgressDialog> dialog_;
};
