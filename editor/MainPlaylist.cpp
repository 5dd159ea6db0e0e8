// The main window's playlist commands: the background playlist of the project and the playlist
// of a single slide, both edited in the playlist editor on a copy.

#include <QFileInfo>

#include "editor/Main.h"
#include "editor/PlayListEditor4.h"

void TMainForm::EditBackgroundPlaylist()
{
    TSoundProperties copy;
    copy.Assign(FDocument->BackgroundSoundProperties());
    if (!ExecutePlaylistEditor(this, QStringLiteral("Background Playlist"), copy))
        return;
    if (copy.IsEqual(FDocument->BackgroundSoundProperties()))
        return;
    FDocument->SetBackgroundSoundProperties(&copy);
    SetModified(true);
}

void TMainForm::EditSlidePlaylist(TSoundType previousOption)
{
    TQvSlideItemNode* node = SlideList->FocusedNode();
    if (!node)
        return;
    TSoundProperties copy;
    copy.Assign(node->SlideItem()->SoundProperties());
    const QString title = QStringLiteral("\"%1\" Playlist").arg(QFileInfo(node->GetFileName()).fileName());
    if (!ExecutePlaylistEditor(this, title, copy)) {
        SlideList->SetSoundOption(node, previousOption);
        return;
    }
    node->SlideItem()->SetSoundProperties(&copy);
    SlideList->SetSoundOption(node, stPlayList);
    SetModified(true);
}
