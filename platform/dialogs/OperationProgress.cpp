/*
 * Wraps a modal QProgressDialog that counts items from 0 to itemCount and appears only once the
 * operation outlasts kShowAfterMs. Step updates it between items.
 */
#include "platform/dialogs/OperationProgress.h"

#include <QApplication>
#include <QProgressDialog>

namespace {

// Short operations finish before the window would appear.
constexpr int kShowAfterMs = 500;

} // namespace

TOperationProgress::TOperationProgress(const QString& title, int itemCount)
    : dialog_(std::make_unique<QProgressDialog>(QApplication::activeWindow()))
{
    dialog_->setObjectName(QStringLiteral("OperationProgress"));
    dialog_->setWindowTitle(title);
    dialog_->setWindowModality(Qt::ApplicationModal);
    dialog_->setMinimumDuration(kShowAfterMs);
    dialog_->setRange(0, itemCount);
}

TOperationProgress::~TOperationProgress() = default;

bool TOperationProgress::Step(int index, const QString& text)
{
    dialog_->setLabelText(text);
    dialog_->setValue(index);
    // Pumping events here is what lets the window paint and notice a Cancel click while the GUI
    // thread is busy.
    QCoreApplication::processEvents();
    return !dialog_->wasCanceled();
}
