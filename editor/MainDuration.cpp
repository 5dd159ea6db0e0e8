// The main window's duration display: the show's and the background playlist's durations and the
// synchronisation toggle.

#include "editor/Main.h"

#include <QAction>
#include <QLabel>

#include "editor/DurationInfo.h"

void TMainForm::UpdateDurationInfo()
{
    // Copying the list into the document first makes the shown duration include edits not yet
    // transferred.
    TransferSlides(1);
    DurationInfoPanel->SlideShowDurationLabel->setText(
        SlideShowDurationText(FDocument.get(), FMediaDurations->Source()));
    // setChecked emits toggled, not triggered, so refreshing the check does not call
    // ToggleSynchronization again.
    Action(QStringLiteral("Synchronize with Background Playlist"))
        ->setChecked(FDocument->Synchronization() == snBackgroundPlaylist);
}

void TMainForm::UpdateBackgroundPlaylistDuration()
{
    DurationInfoPanel->BackgroundPlaylistDurationLabel->setText(
        PlaylistDurationText(FDocument->BackgroundSoundProperties()->PlaylistCollection(), FMediaDurations->Source()));
}

void TMainForm::PostUpdateDurationInfo()
{
    // Queued calls each run once control returns to the event loop; posting twice refreshes twice.
    QMetaObject::invokeMethod(this, &TMainForm::UpdateDurationInfo, Qt::QueuedConnection);
}

void TMainForm::ToggleSynchronization(bool down)
{
    FDocument->SetSynchronization(down ? snBackgroundPlaylist : snNone);
    SetModified(true);
    UpdateDurationInfo();
}
