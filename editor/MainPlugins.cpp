// The main window's plug-ins: their buttons in the "&Tools" menu, running one on the open project,
// the "Plug-ins" window, and the extension module's start and end.

#include "editor/Main.h"

#include <QAction>
#include <QIcon>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>

#include "editor/PluginInfo.h"
#include "editor/TessaroPlugins.h"
#include "platform/com/StreamAdapter.h"
#include "platform/dialogs/Dialogs.h"
#include "viewer/Common.h"

namespace {

// A glyph is a small bitmap; anything this large is no glyph.
constexpr uint32_t MaxGlyphBytes = 4u << 20;

QString TakeBSTR(BSTR text)
{
    // The BSTR is freed after conversion, so callers hand over ownership and must not use it
    // afterwards.
    const QString result = BSTRToQString(text);
    SysFreeString(text);
    return result;
}

// The bitmap file in a plug-in's glyph stream, read from its start; null when it holds none.
QIcon ReadGlyph(IStream* stream)
{
    // The stream's position is not known, so it is rewound first; a failed seek gives no glyph.
    if (FAILED(stream->Seek(0, STREAM_SEEK_SET, nullptr)))
        return {};
    QByteArray bytes;
    char buffer[64 * 1024];
    uint32_t read = 0;
    // The size limit is checked before each read, so at most one more 64 KiB block can follow the
    // 4 MiB mark. The loop also ends on a failed read or an empty one.
    while (uint32_t(bytes.size()) < MaxGlyphBytes && SUCCEEDED(stream->Read(buffer, sizeof buffer, &read)) && read > 0)
        bytes.append(buffer, qsizetype(std::min<uint32_t>(read, sizeof buffer)));
    // Only BMP data is decoded; anything else gives a null image, and the button then shows no
    // glyph.
    const QImage image = QImage::fromData(bytes, "BMP");
    return image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image));
}

} // namespace

TPluginCollection* TMainForm::Plugins() const
{
    return FPlugins.get();
}

QMenu* TMainForm::ToolsMenu() const
{
    // The match is on the exact caption "&Tools". Without that menu the result is null, and
    // AddPluginButton uses it unchecked.
    for (QAction* action : menuBar()->actions())
        if (action->menu() && action->text() == QLatin1String("&Tools"))
            return action->menu();
    return nullptr;
}

void TMainForm::BuildPluginsMenu()
{
    // Each plug-in is set up on its own; what fails is told in one message, the others work.
    QStringList errors;
    // Loading errors go into the same list as the per-plug-in errors below, so one message reports
    // both.
    FPlugins->LoadPlugins(errors, RegistryRootKey);
    bool firstButton = true;
    // The separator comes only before the first plug-in that really adds a button. If plug-ins 0
    // and 1 add none and 2 does, the separator goes before 2.
    for (int i = 0; i < FPlugins->Count(); ++i) {
        try {
            FPlugins->CreatePluginInstance(FPlugins->Items(i));
            if (AddPluginButton(i, firstButton))
                firstButton = false;
        } catch (const std::exception& error) {
            errors.append(QString::fromUtf8(error.what()));
        }
    }
    // The error is thrown only after every plug-in has been tried, so the plug-ins that worked
    // keep their buttons.
    if (!errors.isEmpty())
        throw Exception(errors.join(QStringLiteral("\r\n")));
}

bool TMainForm::AddPluginButton(int index, bool startsGroup)
{
    TPluginItem* item = FPlugins->Items(index);
    const ComPtr<ITessaroPluginMenuItem> menuItem
        = ComPtr<ITessaroPlugin>::Retain(item->Plugin()).As<ITessaroPluginMenuItem>();
    // Plug-ins without the menu-item interface, or without the menu-button flag, get no button.
    if (!menuItem || !(menuItem->GetFlags() & PLUGIN_FLAG_MENU_BUTTON))
        return false;
    QString caption, hint;
    QIcon glyph;
    try {
        BSTR text = nullptr;
        OleCheck(menuItem->GetCaption(&text));
        caption = TakeBSTR(text);
        // The pointer is cleared before the second call, so a failed GetHint cannot leave the
        // already freed text in `text`.
        text = nullptr;
        OleCheck(menuItem->GetHint(&text));
        hint = TakeBSTR(text);
        ComPtr<IStream> stream;
        OleCheck(menuItem->GetGlyph(stream.Receive()));
        if (stream)
            glyph = ReadGlyph(stream.Get());
    } catch (const Exception& error) {
        // Any failure while reading the caption, hint or glyph is reported under the plug-in's
        // description.
        throw Exception(QStringLiteral("Plug-in \"%1\": %2").arg(item->Description, error.Message()));
    }
    QMenu* tools = ToolsMenu();
    if (startsGroup)
        tools->addSeparator();
    QAction* button = tools->addAction(glyph, caption);
    button->setObjectName(QStringLiteral("PluginButton%1").arg(index));
    button->setData(index); // the Tag
    button->setStatusTip(hint);
    button->setToolTip(hint);
    connect(button, &QAction::triggered, this,
        [this, button] { RunGuarded([this, button] { RunPlugin(button->data().toInt()); }); });
    const QString name = QString(caption).remove(QLatin1Char('&'));
    // A menu command with the same name keeps its place in the lookup.
    if (!FActions.contains(name))
        FActions.insert(name, button);
    return true;
}

void TMainForm::RunPlugin(int index)
{
    const ComPtr<ITessaroPluginCommand> command
        = ComPtr<ITessaroPlugin>::Retain(FPlugins->Items(index)->Plugin()).As<ITessaroPluginCommand>();
    if (!command)
        return;
    TransferSlides(1);
    TMemoryStream memory;
    // The project goes to the plug-in as a serialised copy in memory, which the plug-in may
    // rewrite in place.
    FDocument->SaveToStream(&memory);
    memory.SetPosition(0);
    const ComPtr<TStreamAdapter> project = MakeComObject<TStreamAdapter>(&memory, TStreamOwnership::soReference);

    LongBool modified = 0;
    BSTR fileName = SysAllocQString(FProjectFileName);
    const HRESULT result
        = command->Execute(HWND(winId()), fileName, FTransitionLibraries.Get(), project.Get(), 0, &modified);
    // The name is freed before OleCheck, so a failing result does not leave it allocated.
    SysFreeString(fileName);
    OleCheck(result);
    // A zero flag means the plug-in left the project alone, and nothing is reloaded.
    if (!modified)
        return;

    // Read into a fresh document: an unreadable result leaves the project as it was.
    std::unique_ptr<TSlideShow> fresh = NewProjectDocument();
    memory.SetPosition(0);
    // The format is checked before loading, so an unknown result throws while the current document
    // is still in place.
    if (!TSlideShow::IsSlideShowStream(&memory))
        throw Exception(
            "Plug-in \"%s\" returned a project of unknown format.", { FPlugins->Items(index)->Description });
    fresh->LoadFromStream(&memory);
    // The thumbnails are stopped and the preview cleared before the assignment below frees the old
    // document.
    SlideList->StopSlideThumbnails();
    ShowPreview(QString());
    FDocument = std::move(fresh);
    // The slide list is refilled from the new document.
    TransferSlides(0);
    SetModified(true);
    UpdateCaption();
    UpdateSlidePositionStatus();
    // When there is at least one slide, the first one becomes current.
    if (SlideList->Count() > 0) {
        SlideList->SlideTreeList->clearSelection();
        SlideList->SlideTreeList->setCurrentItem(SlideList->Node(0));
    }
}

void TMainForm::ShowPluginInfo()
{
    TPluginInfoForm form(FPlugins.get(), this);
    form.exec();
}

void TMainForm::LoadExLib()
{
    FExLib->Load(GetProgramFolder(), GetApplicationExeName());
}

void TMainForm::FreeExLib()
{
    FExLib->Free();
}
