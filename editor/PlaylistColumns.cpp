/*
 * Shows the grid's columns as a check list and returns the ones the user checks. SetColumns fills
 * one checkable item per offered column, in enum order, and stores each column's number in the
 * item. CheckedColumns turns the checked items back into a column set. ExecutePlaylistColumns
 * builds the form, applies the GUI font and fills it. It then runs the form modally, or through
 * PlaylistColumnsModalRun when that hook is set, and writes into visible only when the result is
 * Accepted.
 */
#include "editor/PlaylistColumns.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

#include "controls/forms/QvAppUtils.h"

std::function<int(TPlaylistColumnsForm& form)> PlaylistColumnsModalRun;

namespace {

// Dialog wording, indexed by column number like the grid's own ColumnCaptions but with different
// texts.
const char* const ColumnNames[PlaylistColumnCount]
    = { "File Name", "Length", "Volume", "Fade In", "Fade Out", "Start Time", "End Time", "Location" };

} // namespace

TPlaylistColumnsForm::TPlaylistColumnsForm(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("PlaylistColumnsForm"));
    setWindowTitle(QStringLiteral("Choose Columns"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Check the columns you would like to make visible."), this));
    ColumnList = new QListWidget(this);
    ColumnList->setObjectName(QStringLiteral("ColumnList"));
    layout->addWidget(ColumnList, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(260, 240);
}

void TPlaylistColumnsForm::SetColumns(TPlaylistColumns offered, TPlaylistColumns visible)
{
    // Cleared first so that calling SetColumns again replaces the list instead of adding a second
    // set of items.
    ColumnList->clear();
    for (int column = 0; column < PlaylistColumnCount; ++column) {
        const auto value = TPlaylistColumn(column);
        // Columns not offered get no item, so list rows and column numbers can differ.
        if (!offered.Contains(value))
            continue;
        auto* item = new QListWidgetItem(QLatin1String(ColumnNames[column]), ColumnList);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(visible.Contains(value) ? Qt::Checked : Qt::Unchecked);
        // The column number travels with the item so CheckedColumns can map rows back even when
        // columns are skipped: with only clLength and clLocation offered, row 1 carries 7.
        item->setData(Qt::UserRole, column);
    }
}

TPlaylistColumns TPlaylistColumnsForm::CheckedColumns() const
{
    // Starts empty, so unchecked columns and columns never offered are left out.
    TPlaylistColumns checked;
    for (int row = 0; row < ColumnList->count(); ++row) {
        const QListWidgetItem* item = ColumnList->item(row);
        if (item->checkState() == Qt::Checked)
            checked.Include(TPlaylistColumn(item->data(Qt::UserRole).toInt()));
    }
    return checked;
}

bool ExecutePlaylistColumns(TPlaylistColumns offered, TPlaylistColumns& visible, QWidget* parent)
{
    TPlaylistColumnsForm form(parent);
    SetDefaultGuiFont(&form);
    form.SetColumns(offered, visible);
    // The hook's return value is judged exactly like the result of exec.
    const int result = PlaylistColumnsModalRun ? PlaylistColumnsModalRun(form) : form.exec();
    if (result != QDialog::Accepted)
        return false;
    // Replaces visible as a whole, so a column that was visible but not offered is no longer in it
    // after OK.
    visible = form.CheckedColumns();
    return true;
}
