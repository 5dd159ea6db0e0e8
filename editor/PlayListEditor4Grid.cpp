// The grid of the playlist editor: its data source over the working copy, the in-place editors
// of its cells and the grid view with its colours, keys and drag and drop.

#include "editor/PlayListEditor4.h"

#include <QApplication>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>

#include <algorithm>

#include "controls/editors/QvCxEditors.h"
#include "editor/SlideList.h"
#include "foundation/media/QvMediaInfo.h"
#include "platform/vcl/SysUtils.h"
#include "viewer/Common.h"

using SlideShow4::TPlaylistItem;

namespace {

// Header captions indexed by column number; headerData range-checks the section before reading
// this array of PlaylistColumnCount entries.
const char* const ColumnCaptions[PlaylistColumnCount] = { "File name", "Length", "Volume %", "Fade In (sec)",
    "Fade Out (sec)", "Start Time", "End Time", "Location" };

// The colour with its HLS luminance (0 to 240) moved by delta.
QColor ChangeLuminance(const QColor& color, int delta)
{
    QColor hsl = color.toHsl();
    // Qt's lightness runs from 0.0 to 1.0, so it is scaled to 0 to 240, moved and clamped. For
    // example, 0.5 is 120; with a delta of 40 it becomes 160, stored back as about 0.667.
    const double lightness = std::clamp(hsl.lightnessF() * 240.0 + delta, 0.0, 240.0);
    hsl.setHslF(hsl.hslHueF(), hsl.hslSaturationF(), lightness / 240.0);
    return hsl.toRgb();
}

int WholeSeconds(double seconds)
{
    // Goes through Round, so lengths and times are compared and shown in whole seconds.
    return int(Round(seconds));
}

QString FolderOf(const QString& fileName)
{
    const qsizetype slash = fileName.lastIndexOf(QLatin1Char('/'));
    // The text before the last '/', for the Location column. A name without '/' gives an empty
    // string, and a slash at position 0 keeps one character, so "/a.mp3" gives "/".
    return slash < 0 ? QString() : fileName.left(std::max<qsizetype>(slash, 1));
}

} // namespace

// ---- Pure rules -----------------------------------------------------------------------------------

double EditorPlayDuration(const TPlaylistItem* item)
{
    // An end before the start is a contradiction the user should see, not the whole file.
    if (item->EndTime() > 0 && item->EndTime() < item->StartTime())
        return 0;
    // Any other case, including an end time of 0, takes the item's own play duration.
    return item->GetPlayDuration();
}

// Both values are rounded to whole seconds first. When they are equal, only the play length is
// shown; otherwise the full duration follows in parentheses. For example, 89.6 and 120 become 90
// and 120, giving the 90-second text with the 120-second text after it.
QString FormatPlayLength(double playSeconds, double durationSeconds)
{
    const int play = WholeSeconds(playSeconds);
    const int duration = WholeSeconds(durationSeconds);
    // A play length that rounds to 0, such as the 0 that EditorPlayDuration gives for
    // contradicting times, leaves the cell empty.
    if (play <= 0)
        return QString();
    const QString text = FormatDuration(play, false);
    return duration == play ? text : QStringLiteral("%1 (%2)").arg(text, FormatDuration(duration, false));
}

// False when any character is a Unicode control character (category Other_Control), such as a tab
// or line break; an empty name passes.
bool IsStorableSoundFileName(const QString& fileName)
{
    for (const QChar c : fileName)
        if (c.category() == QChar::Other_Control)
            return false;
    return true;
}

// ---- TPlaylistDataSource ----------------------------------------------------------------------------

TPlaylistDataSource::TPlaylistDataSource(QObject* parent)
    : TPlaylistDataSource(new SlideShow4::TPlaylistCollection, parent)
{
}

// The same collection goes to the base class and is also kept as FPlaylist for the
// playlist-specific reads below; the one-argument constructor supplies a new collection.
TPlaylistDataSource::TPlaylistDataSource(SlideShow4::TPlaylistCollection* playlist, QObject* parent)
    : TQvGridDataSource(playlist, parent)
    , FPlaylist(playlist)
{
}

TPlaylistDataSource::~TPlaylistDataSource() = default;

TPlaylistItem* TPlaylistDataSource::Entry(int row) const
{
    // Null for any row outside 0 to Count-1, so data and setData return empty or false instead of
    // indexing past the list.
    return row >= 0 && row < FPlaylist->Count() ? FPlaylist->Items(row) : nullptr;
}

int TPlaylistDataSource::columnCount(const QModelIndex& parent) const
{
    // A flat table: only the invisible root has columns.
    return parent.isValid() ? 0 : PlaylistColumnCount;
}

QVariant TPlaylistDataSource::data(const QModelIndex& index, int role) const
{
    const TPlaylistItem* entry = Entry(index.row());
    // Only the display, edit and tooltip roles are served; every other role and every bad row
    // gives an empty QVariant.
    if (!entry || (role != Qt::DisplayRole && role != Qt::EditRole && role != Qt::ToolTipRole))
        return QVariant();
    // The edit role hands numbers to the in-place editors, while the display role hands out
    // formatted text.
    const bool edit = role == Qt::EditRole;
    switch (TPlaylistColumn(index.column())) {
    case clFileName:
        // The tooltip shows the stored full path; the cell shows only the name part.
        return role == Qt::ToolTipRole ? entry->FileName() : QFileInfo(entry->FileName()).fileName();
    case clLength:
        return FormatPlayLength(EditorPlayDuration(entry), entry->Duration);
    case clVolume:
        return edit ? QVariant(int(entry->VolumePercent())) : QVariant(QString::number(entry->VolumePercent()));
    case clFadeIn:
    case clFadeOut: {
        const int ms = index.column() == clFadeIn ? entry->FadeInDuration() : entry->FadeOutDuration();
        // Fades are stored in milliseconds: 2500 ms edits as 2.5 and is displayed with 3 decimals.
        return edit ? QVariant(ms / 1000.0) : QVariant(FormatSpinDisplay(ms / 1000.0, 3));
    }
    case clStartTime:
    case clEndTime: {
        const int ms = index.column() == clStartTime ? entry->StartTime() : entry->EndTime();
        // Times are edited in whole seconds: 61400 ms shows and edits as 61, and storing that back
        // gives 61000 ms.
        const int seconds = WholeSeconds(ms / 1000.0);
        return edit ? QVariant(seconds) : QVariant(MinSecToText(seconds));
    }
    case clLocation:
        return FolderOf(entry->FileName());
    }
    return QVariant();
}

bool TPlaylistDataSource::setData(const QModelIndex& index, const QVariant& value, int role)
{
    TPlaylistItem* entry = Entry(index.row());
    // Only edit-role writes to an existing row are accepted.
    if (!entry || role != Qt::EditRole)
        return false;
    // Seconds become whole milliseconds by rounding: 32.3 s is 32300 ms.
    const int ms = int(Round(value.toDouble() * 1000.0));
    switch (TPlaylistColumn(index.column())) {
    case clVolume:
        // Volume takes the value as an integer percent; the millisecond conversion above is not
        // used here.
        entry->SetVolumePercent(value.toInt());
        break;
    case clFadeIn:
        entry->SetFadeInDuration(ms);
        break;
    case clFadeOut:
        entry->SetFadeOutDuration(ms);
        break;
    case clStartTime:
        entry->SetStartTime(ms);
        break;
    case clEndTime:
        entry->SetEndTime(ms);
        break;
    default:
        // Name, length and location cannot be written.
        return false;
    }
    ItemChanged(index.row(), -1);
    // Only start and end edits emit TimesEdited; volume and fade edits end with the row update.
    if (index.column() == clStartTime || index.column() == clEndTime)
        emit TimesEdited();
    return true;
}

Qt::ItemFlags TPlaylistDataSource::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags result = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
    // Columns in OptionalPlaylistColumns become editable, except Location; all cells stay enabled,
    // selectable and draggable.
    if (OptionalPlaylistColumns.Contains(TPlaylistColumn(index.column())) && index.column() != clLocation)
        result |= Qt::ItemIsEditable;
    return result;
}

QVariant TPlaylistDataSource::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Only horizontal display captions within range are supplied here; everything else goes to the
    // base class.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < PlaylistColumnCount)
        return QLatin1String(ColumnCaptions[section]);
    return TQvGridDataSource::headerData(section, orientation, role);
}

void TPlaylistDataSource::FillMissingDurations()
{
    for (int row = 0; row < FPlaylist->Count(); ++row) {
        TPlaylistItem* entry = FPlaylist->Items(row);
        // Only entries whose Duration is still 0 are measured, so known lengths are not read
        // again. An entry whose measurement gives 0 is tried again on the next call.
        if (entry->Duration != 0)
            continue;
        entry->Duration = GetMediaDuration(entry->FileName());
        ItemChanged(row, -1);
    }
}

// Sums EditorPlayDuration, so an entry whose end lies before its start adds 0; an empty list gives
// 0.
double TPlaylistDataSource::TotalPlayDuration() const
{
    double total = 0;
    for (int row = 0; row < FPlaylist->Count(); ++row)
        total += EditorPlayDuration(FPlaylist->Items(row));
    return total;
}

double TPlaylistDataSource::TotalDuration() const
{
    double total = 0;
    for (int row = 0; row < FPlaylist->Count(); ++row)
        total += FPlaylist->Items(row)->Duration;
    return total;
}

// ---- TPlaylistGridDelegate --------------------------------------------------------------------------

QWidget* TPlaylistGridDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const
{
    // Volume gets an integer spin box from 0 to 100. Fades get a decimal spin box with 3 digits,
    // from 0 to 50 seconds in steps of 1. Times get a minutes:seconds editor. Any other column
    // gets no editor.
    switch (TPlaylistColumn(index.column())) {
    case clVolume: {
        auto* spin = new TQvCxSpinEdit(parent);
        spin->SetValueType(vtInt);
        spin->setRange(0, 100);
        return spin;
    }
    case clFadeIn:
    case clFadeOut: {
        auto* spin = new TQvCxSpinEdit(parent);
        spin->SetValueType(vtFloat);
        spin->SetDigitsAfterDecimalPoint(3);
        spin->setRange(0, 50);
        spin->setSingleStep(1);
        return spin;
    }
    case clStartTime:
    case clEndTime:
        return new TQvCxMinSecEdit(parent);
    default:
        return nullptr;
    }
}

void TPlaylistGridDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    // Reads the edit role, so editors receive numbers rather than display text; the spin box takes
    // even the volume as a double.
    const QVariant value = index.data(Qt::EditRole);
    if (auto* spin = qobject_cast<TQvCxSpinEdit*>(editor))
        spin->setValue(value.toDouble());
    else if (auto* time = qobject_cast<TQvCxMinSecEdit*>(editor))
        time->SetValue(value.toInt());
}

void TPlaylistGridDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    if (auto* spin = qobject_cast<TQvCxSpinEdit*>(editor)) {
        // Text still being typed is interpreted before the value is read and stored.
        spin->interpretText();
        model->setData(index, spin->value(), Qt::EditRole);
    } else if (auto* time = qobject_cast<TQvCxMinSecEdit*>(editor)) {
        time->ValidateEdit();
        // A time editor without a value stores 0 seconds.
        model->setData(index, time->Value().value_or(0), Qt::EditRole);
    }
}

// ---- TPlaylistGrid ----------------------------------------------------------------------------------

TPlaylistGrid::TPlaylistGrid(QWidget* parent)
    : QTableView(parent)
{
    // Whole rows are selected, and several can be selected with the usual Shift and Ctrl clicks.
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Key A belongs to the add command, so typing does not open an editor.
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    setAlternatingRowColors(true);
    setShowGrid(true);
    setWordWrap(false);
    verticalHeader()->hide();
    // Rows are the font's line height plus 4 pixels.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    horizontalHeader()->setHighlightSections(false);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    // Both dragging and dropping are on; dragEnterEvent then admits only drags that start in this
    // grid.
    setDragDropMode(QAbstractItemView::DragDrop);
    ApplyRowColors();
}

// Builds the selection colours from the application palette and the focus state. With focus, the
// highlight is the system highlight lightened by 40 of 240, with highlighted text. Without focus,
// it is the button colour lightened by 10, with button text. It runs at construction and again on
// every focus change.
void TPlaylistGrid::ApplyRowColors()
{
    // Always from the application's colours, so that changes never add up.
    const QPalette system = QApplication::palette(this);
    QPalette colors = palette();
    const QColor window = system.color(QPalette::Active, QPalette::Base);
    const bool focused = hasFocus();
    const QColor highlight = focused ? ChangeLuminance(system.color(QPalette::Active, QPalette::Highlight), 40)
                                     : ChangeLuminance(system.color(QPalette::Active, QPalette::Button), 10);
    const QColor highlightText = system.color(QPalette::Active, focused ? QPalette::HighlightedText : QPalette::ButtonText);
    // Active and Inactive get the same colours, so the grid's own focus decides the look, not
    // whether the window is active.
    for (QPalette::ColorGroup group : { QPalette::Active, QPalette::Inactive }) {
        colors.setColor(group, QPalette::AlternateBase, TSlideList::OddRowColor(window));
        colors.setColor(group, QPalette::Highlight, highlight);
        colors.setColor(group, QPalette::HighlightedText, highlightText);
    }
    setPalette(colors);
}

void TPlaylistGrid::focusInEvent(QFocusEvent* event)
{
    QTableView::focusInEvent(event);
    // The base handler runs first; hasFocus already reports the new focus inside this handler.
    ApplyRowColors();
}

void TPlaylistGrid::focusOutEvent(QFocusEvent* event)
{
    QTableView::focusOutEvent(event);
    ApplyRowColors();
}

void TPlaylistGrid::keyPressEvent(QKeyEvent* event)
{
    // The keypad flag is dropped, so keypad Delete and arrows count as the plain keys.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    // While a cell editor is open, every key goes to the base view.
    if (!Editing()) {
        // Unmodified A calls OnAdd and unmodified Delete calls OnRemove; without a handler, the
        // key goes on to the base view.
        if (event->key() == Qt::Key_A && modifiers == Qt::NoModifier && OnAdd) {
            OnAdd();
            return;
        }
        if (event->key() == Qt::Key_Delete && modifiers == Qt::NoModifier && OnRemove) {
            OnRemove();
            return;
        }
        if ((event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) && modifiers == Qt::AltModifier) {
            if (OnMove)
                OnMove(event->key() == Qt::Key_Up ? 0 : 1);
            return; // consumed: the focus does not move on
        }
    }
    QTableView::keyPressEvent(event);
}

void TPlaylistGrid::mousePressEvent(QMouseEvent* event)
{
    // A Shift+right-click on a cell gives its row and screen position to OnShellMenu, and the base
    // view never sees that press. Clicks outside cells, or when no handler is set, go on normally.
    if (event->button() == Qt::RightButton && (event->modifiers() & Qt::ShiftModifier) && OnShellMenu) {
        const QModelIndex index = indexAt(event->position().toPoint());
        if (index.isValid()) {
            OnShellMenu(index.row(), event->globalPosition().toPoint());
            return;
        }
    }
    QTableView::mousePressEvent(event);
}

void TPlaylistGrid::dragEnterEvent(QDragEnterEvent* event)
{
    // Drags from other sources, such as files from outside the program, are refused at entry.
    if (event->source() == this)
        event->acceptProposedAction();
    else
        event->ignore();
}

void TPlaylistGrid::dragMoveEvent(QDragMoveEvent* event)
{
    bool accept = false;
    const QPoint pos = event->position().toPoint();
    // OnDragOver decides for each position; without it every position is refused.
    if (OnDragOver)
        OnDragOver(event->source(), pos.x(), pos.y(), accept);
    if (accept)
        event->acceptProposedAction();
    else
        event->ignore();
}

void TPlaylistGrid::dropEvent(QDropEvent* event)
{
    bool accept = false;
    const QPoint pos = event->position().toPoint();
    // The drop point is checked again with OnDragOver, so a drop is refused where the handler says
    // no, whatever earlier moves returned.
    if (OnDragOver)
        OnDragOver(event->source(), pos.x(), pos.y(), accept);
    if (!accept || !OnDragDrop) {
        event->ignore();
        return;
    }
    // OnDragDrop moves the entries itself from the source and drop point.
    OnDragDrop(event->source(), pos.x(), pos.y());
    // The entries have been moved here; Qt must not move or remove rows again.
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
}

