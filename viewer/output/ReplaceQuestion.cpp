#include "viewer/output/ReplaceQuestion.h"

#include "foundation/QvUtils/QvUtils.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/threads/Thread.h"

namespace {

// The box lists this many paths and counts the others: a build may meet hundreds.
constexpr qsizetype ListedPaths = 5;

QString QuestionText(const QString& OutputFolder, const QStringList& Paths)
{
    const qsizetype count = Paths.size();
    const QString files = count == 1 ? QStringLiteral("1 file") : QStringLiteral("%1 files").arg(count);
    QString text = QStringLiteral("This build would replace %1 in \"%2\" that no earlier build of it wrote:\n")
                       .arg(files, RemoveTrailingBackslash(OutputFolder));
    text += Paths.mid(0, ListedPaths).join(u'\n');
    if (count > ListedPaths)
        text += QStringLiteral("\nand %1 more").arg(count - ListedPaths);
    text += count == 1 ? QStringLiteral("\nReplace it?") : QStringLiteral("\nReplace them?");
    return text;
}

} // namespace

TReplaceQuestion ReplaceQuestionBox(const QString& OutputFolder)
{
    return [OutputFolder](const QStringList& Paths) {
        const TMessageRequest request { QuestionText(OutputFolder, Paths), TMsgDlgType::mtConfirmation,
            mbYes | mbCancel, mbCancel, { { mbYes, QStringLiteral("Replace") } } };
        int answer = mrCancel;
        // Synchronize, not a blocking queued call: the GUI thread serves it from its event loop
        // and also while it waits for the work thread to end, so the two never wait for each other.
        TThread::Synchronize(nullptr, [&] { answer = MessageDlg(request); });
        return answer == mrYes;
    };
}
