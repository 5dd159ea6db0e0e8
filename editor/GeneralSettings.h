#pragma once
// TGeneralSettings: the editor main window's view and folder state kept between runs in the key
// "General" below the editor's registry root. The main window loads it once at start and saves it
// once at the end; every published value is always written. The last folder of the folder tree is
// the extra value "LastFolderIdListStr" (hexadecimal text of a TShellItemIdList). GUI thread only;
// a thumbnail reader's thread may read UseGraphicThumbnailSupport.
//
// The editor's registry layout below RegistryRootKey:
//   "General" (this object), "General\MRUList", "General\FormPosition" (the main window);
//   "Defaults\SlideShows", "Defaults\Albums", "Settings\Global", "Settings\Slide",
//   "Settings\ParamInfo", "BackgroundEditor", "PlayListEditor", "Albums", "Plugins",
//   "SlideShowOutput", "ScreenSaverOutput", "WebGalleryOutput", "AlbumOutput", "PrintPreview",
//   "FullScreen" (handed to the players, never read) and "Viewer\PrintPreview".

#include <QString>

#include <atomic>
#include <memory>

#include "controls/shelllist/ThumbShellList2.h"
#include "editor/ShellUtils.h"
#include "foundation/persistence/QvPropStorage.h"
#include "platform/vcl/Classes.h"

// Below HKEY_CURRENT_USER; ends with "\".
inline const QString RegistryRootKey = QStringLiteral("\\Software\\Quorvel Software\\Tessaro 2\\");
inline const QString GeneralSettingsSection = QStringLiteral("General");

TESSARO_ENUM_TYPEINFO(TThumbViewStyle, "tvsThumbnail", "tvsIcon", "tvsSmallIcon", "tvsList", "tvsReport")

enum TSortOrderType { soAscending, soDescending };
TESSARO_ENUM_TYPEINFO(TSortOrderType, "soAscending", "soDescending")

class TGeneralSettings : public TPersistent, public IStringPropertyList {
    TESSARO_PUBLISHED
public:
    TGeneralSettings();
    ~TGeneralSettings() override;
    const char* className() const override { return "TGeneralSettings"; }

#define TESSARO_GENERAL_VALUE(Type, Name, Start)                                                                       \
public:                                                                                                                \
    Type Name() const                                                                                                  \
    {                                                                                                                  \
        return F##Name;                                                                                                \
    }                                                                                                                  \
    void Set##Name(Type value)                                                                                         \
    {                                                                                                                  \
        F##Name = value;                                                                                               \
    }                                                                                                                  \
                                                                                                                       \
private:                                                                                                               \
    Type F##Name = Start;

    TESSARO_GENERAL_VALUE(QString, ProjectFolder, {})
    TESSARO_GENERAL_VALUE(QString, OutputFolder, {})
    TESSARO_GENERAL_VALUE(QString, WebGalleryOutputFolder, {})
    TESSARO_GENERAL_VALUE(int, FileListSortColumn, 1)
    TESSARO_GENERAL_VALUE(TThumbViewStyle, FileListViewStyle, tvsReport)
    TESSARO_GENERAL_VALUE(bool, SlideThumbnails, false)
    TESSARO_GENERAL_VALUE(bool, VisibleStatusBar, true)
    TESSARO_GENERAL_VALUE(bool, VisiblePreview, true)
    TESSARO_GENERAL_VALUE(bool, VisibleFolderPanel, true)
    TESSARO_GENERAL_VALUE(bool, VisibleFilePanel, true)
    TESSARO_GENERAL_VALUE(bool, FullPaths, false)
    TESSARO_GENERAL_VALUE(int, MRUListMaxItemCount, 5)
    TESSARO_GENERAL_VALUE(int, SlideThumbWidth, 48)
    TESSARO_GENERAL_VALUE(int, SlideThumbHeight, 48)
    TESSARO_GENERAL_VALUE(int, FileListThumbWidth, 64)
    TESSARO_GENERAL_VALUE(int, FileListThumbHeight, 64)
    TESSARO_GENERAL_VALUE(bool, DrawEvenOddRows, true)
    TESSARO_GENERAL_VALUE(int, MainSplitter_Position, 0)
    TESSARO_GENERAL_VALUE(int, LeftSplitter_Position, 0)
    TESSARO_GENERAL_VALUE(int, RightSplitter_Position, 0)
    TESSARO_GENERAL_VALUE(bool, FlatMenus, false)
    TESSARO_GENERAL_VALUE(bool, FlatSplitterPanes, false)
    TESSARO_GENERAL_VALUE(bool, DisplayPanelHeaders, true)
    TESSARO_GENERAL_VALUE(QString, LastProjectFileName, {})
    TESSARO_GENERAL_VALUE(bool, OpenLastProject, false)
    TESSARO_GENERAL_VALUE(TSortOrderType, SlideListSortOrderType, soAscending)
#undef TESSARO_GENERAL_VALUE

public:
    // Read by the thumbnail readers' threads.
    bool UseGraphicThumbnailSupport() const
    {
        return FUseGraphicThumbnailSupport.load();
    }
    void SetUseGraphicThumbnailSupport(bool value)
    {
        FUseGraphicThumbnailSupport.store(value);
    }

    // Recent files, full paths, newest first; assigning copies.
    TStringList* MRUList() const
    {
        return FMRUList.get();
    }
    void SetMRUList(const TStrings* value)
    {
        FMRUList->Assign(value);
    }

    TShellItemIdList* LastFolderIdList() const
    {
        return FLastFolderIdList.get();
    }

    void LoadFromRegistry(const QString& rootKey = RegistryRootKey);
    void SaveToRegistry(const QString& rootKey = RegistryRootKey);

    int GetStringPropertyCount() override
    {
        return 1;
    }
    void GetStringPropertyInfo(int index, TQvStringPropertyInfo& info) override;

private:
    std::atomic<bool> FUseGraphicThumbnailSupport { true };
    std::unique_ptr<TStringList> FMRUList;
    std::unique_ptr<TShellItemIdList> FLastFolderIdList;
};
