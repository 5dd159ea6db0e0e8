/*
 * Describes TGeneralSettings to the property storage and moves it to and from the registry section
 * "General" below a given root. The published values go through the type info built by
 * StaticClassInfo. The one extra text value goes through the IStringPropertyList entry in
 * GetStringPropertyInfo, whose getter and setter pass the last folder's id list as text.
 */
#include "editor/GeneralSettings.h"

#include "platform/vcl/SysUtils.h"

const TTypeInfo* TGeneralSettings::StaticClassInfo()
{
    using S = TGeneralSettings;
    // Built once, on the first call, as a function-local static; later calls return the same
    // object. Each entry pairs a published name with its getter and setter. MRUList has no setter
    // here.
    static const TTypeInfo info
        = TClassInfoBuilder<S>("TGeneralSettings")
              .Property("ProjectFolder", &S::ProjectFolder, &S::SetProjectFolder)
              .Property("OutputFolder", &S::OutputFolder, &S::SetOutputFolder)
              .Property("WebGalleryOutputFolder", &S::WebGalleryOutputFolder, &S::SetWebGalleryOutputFolder)
              .Property("FileListSortColumn", &S::FileListSortColumn, &S::SetFileListSortColumn)
              .Property("FileListViewStyle", &S::FileListViewStyle, &S::SetFileListViewStyle)
              .Property("SlideThumbnails", &S::SlideThumbnails, &S::SetSlideThumbnails)
              .Property("VisibleStatusBar", &S::VisibleStatusBar, &S::SetVisibleStatusBar)
              .Property("VisiblePreview", &S::VisiblePreview, &S::SetVisiblePreview)
              .Property("VisibleFolderPanel", &S::VisibleFolderPanel, &S::SetVisibleFolderPanel)
              .Property("VisibleFilePanel", &S::VisibleFilePanel, &S::SetVisibleFilePanel)
              .Property("FullPaths", &S::FullPaths, &S::SetFullPaths)
              .Property("MRUListMaxItemCount", &S::MRUListMaxItemCount, &S::SetMRUListMaxItemCount)
              .Property("MRUList", &S::MRUList)
              .Property("SlideThumbWidth", &S::SlideThumbWidth, &S::SetSlideThumbWidth)
              .Property("SlideThumbHeight", &S::SlideThumbHeight, &S::SetSlideThumbHeight)
              .Property("FileListThumbWidth", &S::FileListThumbWidth, &S::SetFileListThumbWidth)
              .Property("FileListThumbHeight", &S::FileListThumbHeight, &S::SetFileListThumbHeight)
              .Property("DrawEvenOddRows", &S::DrawEvenOddRows, &S::SetDrawEvenOddRows)
              .Property("MainSplitter_Position", &S::MainSplitter_Position, &S::SetMainSplitter_Position)
              .Property("LeftSplitter_Position", &S::LeftSplitter_Position, &S::SetLeftSplitter_Position)
              .Property("RightSplitter_Position", &S::RightSplitter_Position, &S::SetRightSplitter_Position)
              .Property("FlatMenus", &S::FlatMenus, &S::SetFlatMenus)
              .Property("FlatSplitterPanes", &S::FlatSplitterPanes, &S::SetFlatSplitterPanes)
              .Property("DisplayPanelHeaders", &S::DisplayPanelHeaders, &S::SetDisplayPanelHeaders)
              .Property("LastProjectFileName", &S::LastProjectFileName, &S::SetLastProjectFileName)
              .Property("OpenLastProject", &S::OpenLastProject, &S::SetOpenLastProject)
              .Property("SlideListSortOrderType", &S::SlideListSortOrderType, &S::SetSlideListSortOrderType)
              .Property("UseGraphicThumbnailSupport", &S::UseGraphicThumbnailSupport, &S::SetUseGraphicThumbnailSupport)
              .Build();
    return &info;
}

// Both owned objects exist from construction on, so MRUList() and LastFolderIdList() never return
// null and SetMRUList can always assign into the list.
TGeneralSettings::TGeneralSettings()
    : FMRUList(std::make_unique<TStringList>())
    , FLastFolderIdList(std::make_unique<TShellItemIdList>())
{
}

// Defined here, where TStringList and TShellItemIdList are complete, so the unique_ptr members can
// delete them.
TGeneralSettings::~TGeneralSettings() = default;

void TGeneralSettings::LoadFromRegistry(const QString& rootKey)
{
    // The values are read below rootKey in the "General" section; SaveToRegistry writes the same
    // place, so a custom root used for one should be used for both.
    LoadPropsFromRegistry(rootKey, GeneralSettingsSection, this);
}

void TGeneralSettings::SaveToRegistry(const QString& rootKey)
{
    SavePropsToRegistry(rootKey, GeneralSettingsSection, this);
}

void TGeneralSettings::GetStringPropertyInfo(int index, TQvStringPropertyInfo& info)
{
    // GetStringPropertyCount reports one entry, so only index 0 is valid; index 1, for example,
    // throws "List index out of bounds (1)".
    if (index != 0)
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    info.Name = QStringLiteral("LastFolderIdListStr");
    info.Tag = 0;
    // Both lambdas capture this, so the filled info must not be used after this settings object is
    // destroyed.
    info.Getter = [this] { return FLastFolderIdList->Text(); };
    info.Setter = [this](const QString& text) { FLastFolderIdList->SetText(text); };
    info.Store = true;
}
