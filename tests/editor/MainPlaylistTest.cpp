// The main window's playlist commands: the background playlist through "Sound...", a slide's
// playlist through the sound cell of the slide list, with the playlist editor answered in place.

#include <QAction>
#include <QApplication>
#include <QStyleOptionViewItem>

#include "controls/editors/QvDxEditors.h"
#include "editor/Main.h"
#include "editor/PlayListEditor4.h"
#include "platform/dialogs/Dialogs.h"
#include "tests/support/TestSupport.h"

namespace {

class MainPlaylistTest : public testsupport::SandboxTest {
protected:
    void SetUp() override
    {
        // Closing a changed project is answered "No".
        previousHook = SetMessageHook([](const TMessageRequest&) { return int(mrNo); });
    }
    void TearDown() override
    {
        PlaylistEditorModalRun = nullptr;
        SetMessageHook(previousHook);
    }
    // Answers the next playlist editors: records the caption, adds file (when given), returns result.
    void Answer(int result, const QString& file = QString())
    {
        PlaylistEditorModalRun = [this, result, file](TPlayListEditor4Form& form) {
            captions << form.windowTitle();
            if (!file.isEmpty())
                form.AddFiles({ file });
            return result;
        };
    }
    static QString SoundCell(TQvSlideItemNode* node)
    {
        return node->data(TSlideList::SoundColumnIndex, Qt::EditRole).toString();
    }

    QStringList captions;
    TMessageHook previousHook;
};

TEST_F(MainPlaylistTest, BackgroundPlaylistIsTakenOnlyWhenItChanged)
{
    TMainForm form;
    QAction* sound = form.Action(QStringLiteral("Sound..."));
    ASSERT_TRUE(sound->isEnabled());
    form.Document()->BackgroundSoundProperties()->PlaylistCollection()->AddFile(QStringLiteral("/music/a.mp3"));

    // OK without a change leaves the project unmodified.
    Answer(QDialog::Accepted);
    sound->trigger();
    EXPECT_EQ(captions, QStringList({ "Sound - Background Playlist" }));
    EXPECT_FALSE(form.Modified());

    // Cancel after an addition keeps the document's playlist.
    Answer(QDialog::Rejected, QStringLiteral("/music/b.mp3"));
    sound->trigger();
    EXPECT_EQ(form.Document()->BackgroundSoundProperties()->PlaylistCollection()->Count(), 1);
    EXPECT_FALSE(form.Modified());

    Answer(QDialog::Accepted, QStringLiteral("/music/b.mp3"));
    sound->trigger();
    const auto* playlist = form.Document()->BackgroundSoundProperties()->PlaylistCollection();
    ASSERT_EQ(playlist->Count(), 2);
    EXPECT_EQ(playlist->Items(1)->FileName(), QStringLiteral("/music/b.mp3"));
    EXPECT_TRUE(form.Modified());
}

TEST_F(MainPlaylistTest, SlidePlaylistFromTheSoundCell)
{
    TMainForm form;
    TQvSlideItemNode* node = form.SlideList->AddSlideNode();
    node->setData(TSlideList::FileNameColumnIndex, Qt::EditRole, QStringLiteral("/photos/b1.jpg"));
    node->setData(TSlideList::SoundColumnIndex, Qt::EditRole, QStringLiteral("StopPrevious"));
    form.SlideList->SlideTreeList->setCurrentItem(node, TSlideList::SoundColumnIndex);

    // Cancel refuses the choice: the cell goes back to what it held.
    Answer(QDialog::Rejected, QStringLiteral("/music/a.mp3"));
    node->setData(TSlideList::SoundColumnIndex, Qt::EditRole, QStringLiteral("PlayList"));
    ASSERT_TRUE(testsupport::WaitFor([&] { return !captions.isEmpty(); }));
    EXPECT_EQ(captions.first(), QStringLiteral("Sound - \"b1.jpg\" Playlist"));
    EXPECT_EQ(SoundCell(node), QStringLiteral("StopPrevious"));
    EXPECT_EQ(node->SlideItem()->SoundProperties()->PlaylistCollection()->Count(), 0);

    // OK keeps "PlayList" and gives the slide the edited playlist.
    captions.clear();
    Answer(QDialog::Accepted, QStringLiteral("/music/a.mp3"));
    node->setData(TSlideList::SoundColumnIndex, Qt::EditRole, QStringLiteral("PlayList"));
    ASSERT_TRUE(testsupport::WaitFor([&] { return !captions.isEmpty(); }));
    EXPECT_EQ(SoundCell(node), QStringLiteral("PlayList"));
    EXPECT_EQ(node->SlideItem()->SoundProperties()->PlaylistCollection()->Count(), 1);
    EXPECT_TRUE(form.Modified());

    // "Playlist..." chosen again on a cell that holds it opens the editor once more; Cancel keeps
    // the slide's playlist and its option.
    captions.clear();
    Answer(QDialog::Rejected, QStringLiteral("/music/b.mp3"));
    QAbstractItemDelegate* delegate = form.SlideList->SoundColumn->Delegate();
    const QModelIndex index = form.SlideList->SlideTreeList->currentIndex();
    std::unique_ptr<QWidget> editor(
        delegate->createEditor(form.SlideList->SlideTreeList->viewport(), QStyleOptionViewItem(), index));
    auto* choice = qobject_cast<TQvInplaceImageEdit*>(editor.get());
    ASSERT_NE(choice, nullptr);
    choice->SetEditValue(QStringLiteral("PlayList"));
    emit delegate->commitData(editor.get());
    ASSERT_TRUE(testsupport::WaitFor([&] { return !captions.isEmpty(); }));
    EXPECT_EQ(SoundCell(node), QStringLiteral("PlayList"));
    EXPECT_EQ(node->SlideItem()->SoundProperties()->PlaylistCollection()->Count(), 1);

    // Other choices open nothing.
    captions.clear();
    node->setData(TSlideList::SoundColumnIndex, Qt::EditRole, QString());
    QApplication::processEvents();
    EXPECT_TRUE(captions.isEmpty());
    EXPECT_EQ(node->SlideItem()->SoundType(), stNoSound);
}

} // namespace
