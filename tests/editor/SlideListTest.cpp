// The slide list: transfers between list and document, cell rules, view switches and slide
// thumbnails made by the real reader.

#include <QApplication>
#include <QImage>
#include <QTest>
#include <QTreeWidget>
#include <QWidget>

#include <QFileInfo>

#include <memory>
#include <mutex>

#include "controls/editors/QvDxEditors.h"
#include "editor/SlideList.h"
#include "editor/ThumbnailPicture.h"
#include "imaging/core/GraphicLib.h"
#include "platform/vclgraphics/VclGraphics.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::SandboxTest;

class SlideListTest : public SandboxTest {
protected:
    void SetUp() override { RegisterAllFormats(); }
    void TearDown() override
    {
        list.reset();
        UnregisterAllFormats();
    }
    // The loader callback ignores the sender and the trailing int and hands the file, target
    // picture and size straight to LoadThumbnailPicture with true as its first argument; the
    // ordering test builds its own list that passes false there instead.
    std::unique_ptr<TSlideList> MakeList()
    {
        return std::make_unique<TSlideList>(
            &window,
            [](TObject*, const QString& fileName, TPicture* picture, const TSize& size, int) {
                LoadThumbnailPicture(true, fileName, picture, size);
            },
            nullptr);
    }
    // Reads a column's EditRole value as text, which is the form every cell assertion compares
    // against, such as "True", "-90" or "PlayList".
    static QString Cell(TQvSlideItemNode* node, int column) { return node->data(column, Qt::EditRole).toString(); }

    // Declared before list so the window is constructed first and destroyed last, since the list
    // is parented to it; TearDown also resets the list before the formats are unregistered.
    QWidget window;
    std::unique_ptr<TSlideList> list = MakeList();
};

// Direction 0 copies a show into the list and direction 1 copies the list back into a show; the
// test checks that order, caption line breaks, rotation, sound type, own settings and playlist
// survive both trips.
TEST_F(SlideListTest, TransferRoundTripKeepsOrderOwnSettingsAndPlaylists)
{
    TSlideShow show;
    show.GlobalSlideProperties()->SetInterval(4000);
    TSlideItem* first = show.Add();
    first->SetFileName(QStringLiteral("/photos/a.jpg"));
    first->SetCaption(QStringLiteral("Line one\r\nLine two"));
    // A rotation of sr90Left appears as "-90" in the rotation cell, and stPlayList as "PlayList"
    // in the sound cell.
    first->SetRotation(sr90Left);
    first->SetSoundType(stPlayList);
    first->SoundProperties()->PlaylistCollection()->AddFile(QStringLiteral("/music/song.mp3"));
    TSlideProperties own;
    own.SetInterval(1234);
    // Giving the first slide its own properties is what makes its PropertiesInfo cell read "True";
    // the blank slide without them reads "False".
    first->SetSlideProperties(&own);
    show.Add(); // a blank slide
    TSlideItem* third = show.Add();
    third->SetFileName(QStringLiteral("/photos/c.png"));
    third->SetSoundType(stStopPrevious);
    third->SetRotation(sr180);

    list->TransferSlides(0, &show);
    ASSERT_EQ(list->Count(), 3);
    TQvSlideItemNode* node = list->Node(0);
    EXPECT_EQ(Cell(node, TSlideList::PropertiesInfoColumnIndex), QStringLiteral("True"));
    EXPECT_EQ(Cell(node, TSlideList::FileNameColumnIndex), QStringLiteral("/photos/a.jpg"));
    EXPECT_EQ(Cell(node, TSlideList::RotationColumnIndex), QStringLiteral("-90"));
    EXPECT_EQ(Cell(node, TSlideList::SoundColumnIndex), QStringLiteral("PlayList"));
    EXPECT_EQ(Cell(list->Node(1), TSlideList::PropertiesInfoColumnIndex), QStringLiteral("False"));
    EXPECT_EQ(Cell(list->Node(1), TSlideList::FileNameColumnIndex), QString());
    EXPECT_EQ(Cell(list->Node(2), TSlideList::SoundColumnIndex), QStringLiteral("StopPrevious"));

    // Cells are the truth for their four fields; unknown texts give none.
    list->Node(2)->setData(TSlideList::RotationColumnIndex, Qt::EditRole, QStringLiteral("45"));
    // An unlisted sound text such as "Loud", like rotation "45", does not keep the slide's earlier
    // stStopPrevious and sr180; after the transfer back they become stNoSound and srNone.
    list->Node(2)->setData(TSlideList::SoundColumnIndex, Qt::EditRole, QStringLiteral("Loud"));
    list->Node(1)->setData(TSlideList::CaptionColumnIndex, Qt::EditRole, QStringLiteral("blank"));

    // The target show starts with the same global interval and one slide; after the transfer it
    // holds exactly 3 items, not 4, and its global interval stays 4000.
    TSlideShow back;
    back.GlobalSlideProperties()->SetInterval(4000);
    back.Add(); // replaced by the transfer
    list->TransferSlides(1, &back);
    ASSERT_EQ(back.Count(), 3);
    EXPECT_EQ(back.GlobalSlideProperties()->Interval(), 4000);
    EXPECT_EQ(back.Items(0)->FileName(), QStringLiteral("/photos/a.jpg"));
    EXPECT_EQ(back.Items(0)->Caption(), QStringLiteral("Line one\r\nLine two"));
    EXPECT_EQ(back.Items(0)->Rotation(), sr90Left);
    EXPECT_EQ(back.Items(0)->SoundType(), stPlayList);
    ASSERT_NE(back.Items(0)->SlideProperties(), nullptr);
    EXPECT_EQ(back.Items(0)->SlideProperties()->Interval(), 1234);
    ASSERT_EQ(back.Items(0)->SoundProperties()->PlaylistCollection()->Count(), 1);
    EXPECT_EQ(back.Items(0)->SoundProperties()->PlaylistCollection()->Items(0)->FileName(),
        QStringLiteral("/music/song.mp3"));
    EXPECT_EQ(back.Items(1)->FileName(), QString());
    EXPECT_EQ(back.Items(1)->Caption(), QStringLiteral("blank"));
    EXPECT_EQ(back.Items(1)->SlideProperties(), nullptr);
    EXPECT_EQ(back.Items(2)->Rotation(), srNone);
    EXPECT_EQ(back.Items(2)->SoundType(), stNoSound);
}

// With rows 0 and 2 selected, a rotation typed into row 2 is copied into row 0 but not into
// unselected row 1, and OnModified fires once for the whole edit, not once per row.
TEST_F(SlideListTest, EditsMarkModifiedAndARotationGoesIntoEverySelectedRow)
{
    int modified = 0;
    QString chosenSound;
    list->OnModified = [&] { ++modified; };
    list->OnSoundChosen = [&](TQvSlideItemNode*, const QString& text) { chosenSound = text; };
    for (int i = 0; i < 3; ++i)
        list->AddSlideNode();
    list->Node(0)->setSelected(true);
    list->Node(2)->setSelected(true);
    list->Node(2)->setData(TSlideList::RotationColumnIndex, Qt::EditRole, QStringLiteral("180"));
    EXPECT_EQ(Cell(list->Node(0), TSlideList::RotationColumnIndex), QStringLiteral("180"));
    EXPECT_EQ(Cell(list->Node(1), TSlideList::RotationColumnIndex), QString());
    EXPECT_EQ(modified, 1);

    // Choosing NoPlaylistText leaves the sound cell empty and reports an empty text to
    // OnSoundChosen, and the counter goes from 1 to 2.
    list->Node(1)->setData(TSlideList::SoundColumnIndex, Qt::EditRole, TSlideList::NoPlaylistText);
    EXPECT_EQ(Cell(list->Node(1), TSlideList::SoundColumnIndex), QString());
    EXPECT_EQ(chosenSound, QString());
    EXPECT_EQ(modified, 2);
}

// Plain rows are 17 pixels high with the thumbnail column hidden; turning thumbnails on gives
// 52-pixel rows, shows that column and makes the caption editor multi-line, and turning them off
// again keeps a CRLF caption intact.
TEST_F(SlideListTest, ViewSwitchesKeepCaptionsAndSetRowLook)
{
    list->AddSlideNode()->setData(TSlideList::CaptionColumnIndex, Qt::EditRole, QStringLiteral("one\r\ntwo"));
    TQvSlideItemNode* second = list->AddSlideNode();
    second->setData(TSlideList::FileNameColumnIndex, Qt::EditRole, QStringLiteral("/photos/b.jpg"));
    EXPECT_EQ(list->RowHeight(), 17);
    EXPECT_TRUE(list->SlideTreeList->isColumnHidden(TSlideList::ThumbColumnIndex));

    list->SetSlideThumbnails(true);
    EXPECT_EQ(list->RowHeight(), 52);
    EXPECT_FALSE(list->SlideTreeList->isColumnHidden(TSlideList::ThumbColumnIndex));
    EXPECT_TRUE(list->CaptionColumn->MultiLineText());
    list->SetSlideThumbnails(false);
    EXPECT_FALSE(list->CaptionColumn->MultiLineText());
    EXPECT_EQ(Cell(list->Node(0), TSlideList::CaptionColumnIndex), QStringLiteral("one\r\ntwo"));

    // Without full paths only the file name is shown; SetFullPaths(true) makes DisplayFileName
    // return the path unchanged.
    EXPECT_EQ(list->DisplayFileName(QStringLiteral("/photos/b.jpg")), QStringLiteral("b.jpg"));
    list->SetFullPaths(true);
    EXPECT_EQ(list->DisplayFileName(QStringLiteral("/photos/b.jpg")), QStringLiteral("/photos/b.jpg"));

    // White lowered by 10 of 240 steps of luminance.
    EXPECT_EQ(TSlideList::OddRowColor(QColor(255, 255, 255)).lightness(), 244);
}

// UpdatePropertiesMarks looks only at selected rows: row 1 has its own settings but is unselected
// and reads "False", while row 2 is selected but has none and also reads "False".
TEST_F(SlideListTest, PropertiesMarksFollowTheSelectedRowsOwnSettings)
{
    for (int i = 0; i < 3; ++i)
        list->AddSlideNode();
    TSlideProperties own;
    list->Node(0)->SlideItem()->SetSlideProperties(&own);
    list->Node(1)->SlideItem()->SetSlideProperties(&own);
    list->Node(0)->setSelected(true);
    list->Node(2)->setSelected(true);
    list->UpdatePropertiesMarks();
    EXPECT_EQ(Cell(list->Node(0), TSlideList::PropertiesInfoColumnIndex), QStringLiteral("True"));
    EXPECT_EQ(Cell(list->Node(1), TSlideList::PropertiesInfoColumnIndex), QStringLiteral("False")); // not selected
    EXPECT_EQ(Cell(list->Node(2), TSlideList::PropertiesInfoColumnIndex), QStringLiteral("False"));
}

// The thumbnails keep the picture's proportions inside the thumbnail box: each 320 x 200 picture
// becomes 48 x 30, since 200 * 48 / 320 = 30.
TEST_F(SlideListTest, EveryPictureRowGetsAThumbnailAndABlankRowNone)
{
    QImage picture(320, 200, QImage::Format_RGB32);
    picture.fill(QColor(40, 120, 200));
    TSlideShow show;
    for (const char* name : { "a.jpg", "b.png", "c.bmp" }) {
        const QString path = sandbox.FilePath(QLatin1String(name));
        ASSERT_TRUE(picture.save(path));
        show.Add()->SetFileName(path);
    }
    show.Add(); // blank slide
    list->SetSlideThumbnails(true);
    list->TransferSlides(0, &show);
    // GetInvalid stays true on a row until its thumbnail is made, so the wait polls only the three
    // picture rows; the blank fourth row is checked separately, after StopSlideThumbnails.
    ASSERT_TRUE(testsupport::WaitFor([&] {
        for (int i = 0; i < 3; ++i)
            if (list->Node(i)->GetInvalid())
                return false;
        return true;
    }));
    for (int i = 0; i < 3; ++i) {
        const QImage thumbnail = list->Node(i)->Thumbnail();
        EXPECT_EQ(thumbnail.width(), 48) << i;
        EXPECT_EQ(thumbnail.height(), 30) << i;
        EXPECT_FALSE(list->Node(i)->GetInvalid());
    }
    list->StopSlideThumbnails();
    EXPECT_TRUE(list->Node(3)->Thumbnail().isNull());

    // A new size empties every thumbnail before they are made again.
    list->SetSlideThumbSize(QSize(96, 96));
    // The row height follows the thumbnail height plus 4, as in both cases shown: 48 gives 52, and
    // 96 gives 100.
    EXPECT_EQ(list->RowHeight(), 100);
    // Once remade in the 96 x 96 box, the 320 x 200 picture becomes 96 x 60, so a width of 96
    // shows that the new size has taken effect.
    ASSERT_TRUE(testsupport::WaitFor([&] { return list->Node(0)->Thumbnail().width() == 96; }));
}

// Sixty rows are scrolled so that row 40 is at the top before thumbnails are turned on; the first
// request must be row 40 or a later row, "40" must be among the first four requests, and "0" must
// come after the tenth.
TEST_F(SlideListTest, ThumbnailsAreMadeFromTheTopVisibleRowDownwards)
{
    std::mutex mutex;
    QStringList requested;
    // Replacing the fixture's list destroys the original first; the new loader records each
    // requested base name under the mutex, because the test thread reads the list while the loader
    // appends to it.
    list = std::make_unique<TSlideList>(
        &window,
        [&](TObject*, const QString& fileName, TPicture* picture, const TSize& size, int) {
            {
                std::lock_guard lock(mutex);
                requested.append(QFileInfo(fileName).completeBaseName());
            }
            LoadThumbnailPicture(false, fileName, picture, size);
        },
        nullptr);
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(QColor(200, 60, 60));
    TSlideShow show;
    for (int i = 0; i < 60; ++i) {
        const QString path = sandbox.FilePath(QStringLiteral("%1.png").arg(i));
        ASSERT_TRUE(picture.save(path));
        show.Add()->SetFileName(path);
    }
    list->TransferSlides(0, &show);
    list->SlideTreeList->resize(400, 300);
    window.show();
    list->SlideTreeList->SetTopIndex(40);
    ASSERT_EQ(list->SlideTreeList->TopIndex(), 40);
    list->SetSlideThumbnails(true);
    ASSERT_TRUE(testsupport::WaitFor([&] {
        std::lock_guard lock(mutex);
        return requested.size() >= 60;
    }));
    std::lock_guard lock(mutex);
    EXPECT_GE(requested.first().toInt(), 40) << requested.join(u',').toStdString();
    EXPECT_LT(requested.indexOf(QStringLiteral("40")), 4) << requested.join(u',').toStdString();
    EXPECT_GT(requested.indexOf(QStringLiteral("0")), 10) << requested.join(u',').toStdString();
}

// F2 on the caption cell opens an in-place editor inside the tree's viewport and moves focus to
// it; a second F2 closes the editor, gives focus back to the tree and commits the edited text to
// the cell.
TEST_F(SlideListTest, F2OpensTheCellEditorAndClosesItKeepingTheText)
{
    list->AddSlideNode();
    window.resize(600, 300);
    window.show();
    // Key clicks and focus changes are only checked after the window has been exposed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTreeWidget* tree = list->SlideTreeList;
    tree->resize(580, 280);
    tree->setFocus();
    tree->setCurrentIndex(tree->model()->index(0, TSlideList::CaptionColumnIndex));

    QTest::keyClick(tree, Qt::Key_F2);
    QWidget* editor = QApplication::focusWidget();
    ASSERT_NE(editor, tree);
    ASSERT_TRUE(tree->viewport()->isAncestorOf(editor));
    auto* captionEditor = tree->viewport()->findChild<TQvInplaceBlobEdit*>();
    ASSERT_NE(captionEditor, nullptr);
    captionEditor->SetText(QStringLiteral("Harbour"));
    QTest::keyClick(editor, Qt::Key_F2);
    EXPECT_EQ(QApplication::focusWidget(), tree);
    EXPECT_EQ(Cell(list->Node(0), TSlideList::CaptionColumnIndex), QStringLiteral("Harbour"));
}

} // namespace
