// The settings dialog's effect tree (libraries, groups, effects with their enabled state and
// random eligibility, the "Disable" pop-up) and the preview of the focused effect.

#include "editor/SettingsForm.h"

#include <QMenu>
#include <QPainter>

#include <array>

#include "controls/treelist/QvDxTL.h"
#include "imaging/panel/ImagePanelLite.h"
#include "platform/com/Com.h"
#include "platform/dialogs/Dialogs.h"
#include "playback/TransitionContainer.h"
#include "playback/TransitionHelpers.h"

namespace {

// Milliseconds given to an effect that supports ITransitionEffectDuration while it runs in the
// preview.
constexpr int PreviewDurationMs = 500;

// Reads one BSTR property through a COM getter, converts it and frees the BSTR. A failing HRESULT
// is raised by OleCheck, for the caller's catch.
template <class T> QString NameOf(T* element, HRESULT (T::*getter)(BSTR*))
{
    BSTR text = nullptr;
    OleCheck((element->*getter)(&text));
    QString result = BSTRToQString(text);
    SysFreeString(text);
    return result;
}

bool IsRandomEligible(const ComPtr<ITransitionEffect>& effect)
{
    auto random = effect.As<ITransitionEffectRandom>();
    WordBool value = -1;
    // An effect counts as eligible unless it has ITransitionEffectRandom, the call succeeds and it
    // reports 0. A missing interface or a failed call both leave it eligible.
    return !random || FAILED(random->GetRandomSelection(&value)) || value != 0;
}

// A node showing a description, keeping the element's name; the description stands in for a
// missing one.
TEffectNode* AddNode(TQvTreeList* tree, TEffectNode* parent, const QString& name, const QString& description)
{
    // Top-level nodes come from Add and children from AddChild. The cast relies on the tree
    // creating TEffectNode items.
    auto* node = static_cast<TEffectNode*>(parent ? tree->AddChild(parent) : tree->Add());
    node->Name = name;
    node->setText(0, description.isEmpty() ? name : description);
    return node;
}

// The four pictures of effect nodes: enabled or disabled, crossed with eligible for random or not
// (an outlined mark for effects the random choice skips).
QIcon MakeEffectIcon(bool enabled, bool eligible)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = enabled ? QColor(40, 150, 60) : QColor(190, 60, 50);
    painter.setPen(QPen(color, 1.5));
    // Filled when eligible, outlined when not.
    painter.setBrush(eligible ? QBrush(color) : QBrush(Qt::NoBrush));
    painter.drawEllipse(QRectF(2.5, 2.5, 11, 11));
    // A tick for enabled, a cross for disabled.
    painter.setPen(QPen(eligible ? QColor(Qt::white) : color, 1.8));
    if (enabled) {
        painter.drawLine(QPointF(5, 8), QPointF(7, 10.5));
        painter.drawLine(QPointF(7, 10.5), QPointF(11, 5.5));
    } else {
        painter.drawLine(QPointF(5.5, 5.5), QPointF(10.5, 10.5));
        painter.drawLine(QPointF(10.5, 5.5), QPointF(5.5, 10.5));
    }
    return QIcon(pixmap);
}

// The four pictures of effect nodes, by EffectImageIndex: enabled or disabled, crossed with
// eligible for random (filled) or not (outlined).
const QIcon& EffectIcon(int index)
{
    // Built once on first use, in the order of EffectImageIndex: 0 enabled and eligible, 1
    // disabled and eligible, 2 enabled and not eligible, 3 disabled and not eligible. The index
    // must lie in 0..3.
    static const std::array<QIcon, 4> icons = { MakeEffectIcon(true, true), MakeEffectIcon(false, true),
        MakeEffectIcon(true, false), MakeEffectIcon(false, false) };
    return icons[index];
}

} // namespace

// ---- Nodes -----------------------------------------------------------------------------------

int TEffectNode::Level() const
{
    // Counts the ancestors: a library has 0, a group 1, an effect 2.
    int level = 0;
    for (const QTreeWidgetItem* up = parent(); up; up = up->parent())
        ++level;
    return level;
}

bool TEffectNode::Enabled() const
{
    // An empty library or group keeps its own flag.
    if (childCount() == 0)
        return FEnabled;
    // Example: a group whose effects are one disabled and one enabled is enabled. It turns
    // disabled only when every child is.
    for (int i = 0; i < childCount(); ++i)
        if (static_cast<const TEffectNode*>(child(i))->Enabled())
            return true;
    return false;
}

void TEffectNode::SetEnabled(bool value)
{
    // The node's own flag is set too, so an emptied library or group keeps the state last given to
    // it.
    FEnabled = value;
    for (int i = 0; i < childCount(); ++i)
        static_cast<TEffectNode*>(child(i))->SetEnabled(value);
}

QString TEffectNode::EffectPath() const
{
    if (!IsEffect())
        return QString();
    const auto* group = static_cast<const TEffectNode*>(parent());
    const auto* library = static_cast<const TEffectNode*>(group->parent());
    // Library "L", group "G" and effect "E" give "L.G.E".
    return QStringLiteral("%1.%2.%3").arg(library->Name, group->Name, Name);
}

// ---- Tree ------------------------------------------------------------------------------------

void TSettingsForm::AddLibraryNodes(ITransitionLibrary* library)
{
    TEffectNode* libraryNode = AddNode(EffectTree, nullptr, NameOf(library, &ITransitionLibrary::GetName),
        NameOf(library, &ITransitionLibrary::GetDescription));
    try {
        int32_t groupCount = 0;
        OleCheck(library->GetGroupCount(&groupCount));
        for (int32_t g = 0; g < groupCount; ++g) {
            ComPtr<ITransitionEffectGroup> group;
            OleCheck(library->GetGroup(g, group.Receive()));
            TEffectNode* groupNode = AddNode(EffectTree, libraryNode,
                NameOf(group.Get(), &ITransitionEffectGroup::GetName),
                NameOf(group.Get(), &ITransitionEffectGroup::GetDescription));
            int32_t effectCount = 0;
            OleCheck(group->GetEffectCount(&effectCount));
            for (int32_t e = 0; e < effectCount; ++e) {
                ComPtr<ITransitionEffect> effect;
                OleCheck(group->GetEffect(e, effect.Receive()));
                TEffectNode* effectNode = AddNode(EffectTree, groupNode,
                    NameOf(effect.Get(), &ITransitionEffect::GetName),
                    NameOf(effect.Get(), &ITransitionEffect::GetDescription));
                // Eligibility is read once here. Icons and paths later rely on this stored value.
                effectNode->RandomEligible = IsRandomEligible(effect);
            }
        }
    } catch (...) {
        // Deleting the library node also removes the groups and effects already added under it, so
        // no half-built library stays. The rethrow lets BuildEffectTree skip it.
        delete libraryNode;
        throw;
    }
}

void TSettingsForm::BuildEffectTree()
{
    // The flag keeps EffectNodeFocused from previewing while clear() and the fill move the current
    // item.
    FFillingTree = true;
    EffectTree->clear();
    int32_t libraryCount = 0;
    // With no library list, or a failing count, the tree stays empty.
    if (FLibraries && FAILED(FLibraries->GetCount(&libraryCount)))
        libraryCount = 0;
    for (int32_t l = 0; l < libraryCount; ++l) {
        // A library that fails to describe itself is left out; the others still show.
        try {
            ComPtr<ITransitionLibrary> library;
            OleCheck(FLibraries->GetItem(l, library.Receive()));
            AddLibraryNodes(library.Get());
        } catch (const std::exception&) {
            MessageBeep();
        }
    }
    EffectTree->expandAll();
    // Nothing is focused after building, so no preview runs until FocusEffectPath or the user
    // picks an effect.
    EffectTree->setCurrentItem(nullptr);
    FFillingTree = false;
}

TEffectNode* TSettingsForm::FindEffectNode(const QString& path) const
{
    QString names[3];
    SplitEffectPath(path, names[0], names[1], names[2]);
    // Level by level, names compared exactly; the first match at each level is searched.
    auto childNamed = [](QTreeWidgetItem* parent, int count, auto childAt, const QString& name) -> TEffectNode* {
        for (int i = 0; i < count; ++i) {
            auto* node = static_cast<TEffectNode*>(childAt(parent, i));
            if (node->Name == name)
                return node;
        }
        return nullptr;
    };
    TEffectNode* library = childNamed(
        nullptr, EffectTree->topLevelItemCount(),
        [this](QTreeWidgetItem*, int i) { return EffectTree->topLevelItem(i); }, names[0]);
    // A missing library or group ends the search with nullptr, and so does a missing effect.
    if (!library)
        return nullptr;
    auto below = [](QTreeWidgetItem* parent, int i) { return parent->child(i); };
    TEffectNode* group = childNamed(library, library->childCount(), below, names[1]);
    if (!group)
        return nullptr;
    return childNamed(group, group->childCount(), below, names[2]);
}

TEffectNode* TSettingsForm::FocusedEffectNode() const
{
    auto* node = static_cast<TEffectNode*>(EffectTree->currentItem());
    // A focused library or group gives nullptr, so only effect nodes feed the preview.
    return node && node->IsEffect() ? node : nullptr;
}

void TSettingsForm::FocusEffectPath(const QString& path)
{
    // Focusing while filling from the settings runs no preview.
    FFillingTree = true;
    // An empty path clears the focus.
    TEffectNode* node = path.isEmpty() ? nullptr : FindEffectNode(path);
    EffectTree->setCurrentItem(node);
    if (node)
        EffectTree->scrollToItem(node);
    FFillingTree = false;
}

void TSettingsForm::DisableEffectPaths(const TStrings* paths)
{
    // A null list disables nothing, and paths with no matching node are skipped. The icons are
    // refreshed in either case.
    for (int i = 0; paths && i < paths->Count(); ++i)
        if (TEffectNode* node = FindEffectNode(paths->Get(i)))
            node->SetEnabled(false);
    UpdateEffectImages();
}

int TSettingsForm::EffectImageIndex(const TEffectNode* node) const
{
    // In "Custom" mode the focused effect is the one used: every effect shows as enabled.
    const bool enabled = ChosenEffectType() == etCustom || node->Enabled();
    // Example: a disabled effect that random choice skips gives 1 + 2 = 3 in "Random" mode, but 0
    // + 2 = 2 in "Custom" mode.
    return (enabled ? 0 : 1) + (node->RandomEligible ? 0 : 2);
}

void TSettingsForm::UpdateEffectImages()
{
    const bool random = ChosenEffectType() == etRandom;
    QTreeWidgetItemIterator it(EffectTree);
    for (; *it; ++it) {
        auto* node = static_cast<TEffectNode*>(*it);
        if (node->IsEffect())
            node->setIcon(0, EffectIcon(EffectImageIndex(node)));
        // Disabled libraries and groups read in grey while their state matters.
        node->setData(0, Qt::ForegroundRole,
            random && !node->Enabled() ? QVariant(QColor(Qt::gray)) : QVariant());
    }
}

void TSettingsForm::PrepareTreeMenu()
{
    auto* node = static_cast<TEffectNode*>(EffectTree->currentItem());
    // Disabling applies only in "Random" mode. On a group, the check shows only when every effect
    // below it is disabled.
    DisableAction->setEnabled(node && ChosenEffectType() == etRandom);
    DisableAction->setChecked(node && !node->Enabled());
}

void TSettingsForm::ToggleFocusedNodeEnabled()
{
    auto* node = static_cast<TEffectNode*>(EffectTree->currentItem());
    // The same rule as the menu, so a toggle outside "Random" mode does nothing.
    if (!node || ChosenEffectType() != etRandom)
        return;
    // On a group with any effect enabled, this disables all of its effects. If all are disabled,
    // it enables them all.
    node->SetEnabled(!node->Enabled());
    UpdateEffectImages();
}

// ---- Preview ---------------------------------------------------------------------------------

void TSettingsForm::EffectNodeFocused(QTreeWidgetItem* node)
{
    // Ignores focus changes made while filling or focusing from the settings, and any change to a
    // library or group.
    if (FFillingTree || !node || !static_cast<TEffectNode*>(node)->IsEffect())
        return;
    StartPreview();
}

void TSettingsForm::StartPreview()
{
    // The focused node is re-read each time the container asks for an effect. Clearing the effect
    // first means no focused effect yields no effect.
    PreviewTransitionContainer->OnGetTransitionEffect = [this](QObject*, ComPtr<ITransitionEffect>& effect) {
        effect = nullptr;
        const TEffectNode* node = FocusedEffectNode();
        if (!node)
            return;
        const auto* group = static_cast<const TEffectNode*>(node->parent());
        // The library's name comes from the group's parent, matching the path
        // "library.group.effect".
        FindTransitionEffectByNames(
            FLibraries.Get(), static_cast<const TEffectNode*>(group->parent())->Name, group->Name, node->Name, effect);
        if (auto duration = effect ? effect.As<ITransitionEffectDuration>() : ComPtr<ITransitionEffectDuration>())
            duration->SetDuration(PreviewDurationMs);
    };
    PreviewTransitionContainer->OnCustomizeNewSlide = [this](QObject*, QWidget*) {
        // The pictures alternate with every preview.
        FPreviewIndex = 1 - FPreviewIndex;
        PreviewImagePanel->SetPicture(FPreviewPictures[FPreviewIndex].get());
        // repaint() draws at once, so the new picture is in place before the transition continues.
        PreviewImagePanel->repaint();
    };
    try {
        // Every focus change restarts the transition with the newly focused effect.
        PreviewTransitionContainer->StartTransition();
    } catch (const std::exception&) {
        // An effect's failure only beeps.
        MessageBeep();
    }
}
