/*
 * Fills a dialog with one row per plug-in of the collection, in collection order. Each row holds
 * the plug-in's Description and the version text of the module registered for its class. The
 * version is read only for an absolute module path; any other path leaves that cell empty. A
 * single OK button closes the dialog through accept.
 */
#include "editor/PluginInfo.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QHeaderView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "controls/forms/QvAppUtils.h"
#include "editor/TessaroPlugins.h"
#include "viewer/Common.h"

namespace {

// The version of the module a plug-in's class is registered with; only a path that names one
// file for sure (an absolute one) is read.
QString ModuleVersion(const TPluginItem* item)
{
    const QString path = TPluginCollection::ModuleFileName(item);
    return !path.isEmpty() && QFileInfo(path).isAbsolute() ? GetFileVersionText(path) : QString();
}

} // namespace

TPluginInfoForm::TPluginInfoForm(const TPluginCollection* plugins, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("PluginInfoForm"));
    setWindowTitle(QStringLiteral("Plug-ins"));
    resize(400, 240);
    PluginList = new QTreeWidget(this);
    PluginList->setObjectName(QStringLiteral("PluginList"));
    PluginList->setRootIsDecorated(false);
    PluginList->setHeaderLabels({ QStringLiteral("Description"), QStringLiteral("Version") });
    // With last-section stretch off, the description column takes the spare width and the version
    // column stays at 100 pixels.
    PluginList->header()->setStretchLastSection(false);
    PluginList->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    PluginList->header()->resizeSection(1, 100);
    for (int i = 0; i < plugins->Count(); ++i) {
        const TPluginItem* item = plugins->Items(i);
        // The item is made with the tree as its parent, which adds it as a top-level row owned by
        // the tree.
        new QTreeWidgetItem(PluginList, { item->Description, ModuleVersion(item) });
    }
    Buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PluginList);
    layout->addWidget(Buttons);
    SetDefaultGuiFont(this);
}
