// The main window's settings commands: the project's show-wide settings and the selected slides'
// own settings.

#include "editor/Main.h"

#include <QFileInfo>

#include "editor/SettingsForm.h"
#include "viewer/Common.h"

void TMainForm::EditProjectSettings()
{
    // If the call inside RunGuarded does not assign result, it stays Cancel and the project is not
    // marked modified.
    int result = SettingsResultCancel;
    RunGuarded([&] {
        // The dialog receives the document itself rather than a copy.
        result = ExecuteProjectSettings(this, QStringLiteral("Slide Show"), FDocument.get(), TransitionLibraries());
    });
    if (result == SettingsResultOk)
        SetModified(true);
}

// The dialog edits a copy that starts from the focused slide's own properties, or from the global
// ones when it has none. The selection is taken before the dialog opens.
void TMainForm::EditSlideSettings()
{
    TQvSlideItemNode* focused = SlideList->FocusedNode();
    if (!focused)
        return;
    TSlideProperties copy;
    const TSlideProperties* own = focused->SlideItem()->SlideProperties();
    copy.Assign(own ? own : FDocument->GlobalSlideProperties());
    const QList<QTreeWidgetItem*> selected = SlideList->SlideTreeList->selectedItems();
    const QString title = GetSlideSelectionTitle(QFileInfo(focused->GetFileName()).fileName(),
        SlideList->SlideTreeList->indexOfTopLevelItem(focused), int(selected.size()));
    int result = SettingsResultCancel;
    RunGuarded([&] { result = ExecuteSlideSettings(this, title, &copy, TransitionLibraries()); });
    if (result != SettingsResultOk && result != SettingsResultReset)
        return;
    // Ok gives every selected slide the edited copy. Reset passes null, leaving them with no own
    // properties, the state in which this editor starts them from the global ones.
    for (QTreeWidgetItem* item : selected)
        static_cast<TQvSlideItemNode*>(item)->SlideItem()->SetSlideProperties(
            result == SettingsResultOk ? &copy : nullptr);
    SlideList->UpdatePropertiesMarks();
    SetModified(true);
}
