// The folder tree's model: its top level and the folders read on the way to a selected one.

#include <QDir>
#include <QStorageInfo>

#include "editor/FolderTreeModel.h"
#include "tests/support/TestSupport.h"

namespace {

class FolderTreeModelTest : public testsupport::SandboxTest { };

QStringList TopLevelPaths(const TFolderTreeModel& model)
{
    QStringList paths;
    for (int row = 0; row < model.rowCount(); ++row)
        paths.append(model.FilePath(model.index(row, 0)));
    return paths;
}

QStringList ChildNames(TFolderTreeModel& model, const QModelIndex& parent)
{
    if (model.canFetchMore(parent))
        model.fetchMore(parent);
    QStringList names;
    for (int row = 0; row < model.rowCount(parent); ++row)
        names.append(model.index(row, 0, parent).data().toString());
    return names;
}

TEST_F(FolderTreeModelTest, TopLevelIsHomeRootAndDeviceVolumes)
{
    TFolderTreeModel model;
    const QStringList paths = TopLevelPaths(model);
    if (QDir::homePath() != QDir::rootPath()) {
        EXPECT_EQ(paths.value(0), QDir::homePath());
    }
    EXPECT_TRUE(paths.contains(QDir::rootPath()));
    QStringList unique = paths;
    EXPECT_EQ(unique.removeDuplicates(), 0);
    // Kernel file systems stay out; every volume listed is backed by a device.
    EXPECT_FALSE(paths.contains(QStringLiteral("/proc")));
    for (const QString& path : paths) {
        if (path != QDir::homePath() && path != QDir::rootPath()) {
            EXPECT_TRUE(QStorageInfo(path).device().startsWith("/dev/")) << path.toStdString();
        }
    }
}

TEST_F(FolderTreeModelTest, ReachesAFolderAndListsOnlyVisibleSubFoldersByName)
{
    for (const char* folder : { "pictures/b", "pictures/A", "pictures/c/deep", "pictures/.hidden" })
        QDir().mkpath(sandbox.FilePath(QString::fromLatin1(folder)));
    sandbox.WriteFile(QStringLiteral("pictures/photo.jpg"), "x");

    TFolderTreeModel model;
    const QString pictures = sandbox.FilePath(QStringLiteral("pictures"));
    const QModelIndex index = model.Index(pictures);
    ASSERT_TRUE(index.isValid());
    EXPECT_EQ(model.FilePath(index), pictures);
    EXPECT_TRUE(model.hasChildren(index));
    EXPECT_EQ(ChildNames(model, index), (QStringList { "A", "b", "c" }));

    // A folder without sub-folders loses its arrow once read.
    const QModelIndex empty = model.Index(sandbox.FilePath(QStringLiteral("pictures/b")));
    ASSERT_TRUE(empty.isValid());
    EXPECT_EQ(ChildNames(model, empty), QStringList());
    EXPECT_FALSE(model.hasChildren(empty));

    // Asked for by name, a hidden folder is found; a gone one or a relative path is not.
    EXPECT_EQ(model.FilePath(model.Index(sandbox.FilePath(QStringLiteral("pictures/.hidden")))),
        sandbox.FilePath(QStringLiteral("pictures/.hidden")));
    EXPECT_EQ(model.FilePath(model.Index(sandbox.FilePath(QStringLiteral("pictures/c/deep/")))),
        sandbox.FilePath(QStringLiteral("pictures/c/deep")));
    EXPECT_FALSE(model.Index(sandbox.FilePath(QStringLiteral("pictures/gone"))).isValid());
    EXPECT_FALSE(model.Index(sandbox.FilePath(QStringLiteral("pictures/photo.jpg"))).isValid());
    EXPECT_FALSE(model.Index(QStringLiteral("pictures")).isValid());
}

} // namespace
