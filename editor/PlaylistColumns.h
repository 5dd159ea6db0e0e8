#pragma once
// TPlaylistColumnsForm: the "Choose Columns" dialog of the playlist editor, a check list with one
// item per column the caller offers, checked when the column is visible. GUI thread only.

#include <QDialog>

#include <functional>

#include "platform/vcl/TypInfo.h"

class QListWidget;

// The playlist editor's grid columns, in their order.
enum TPlaylistColumn { clFileName, clLength, clVolume, clFadeIn, clFadeOut, clStartTime, clEndTime, clLocation };
TESSARO_ENUM_TYPEINFO(TPlaylistColumn, "clFileName", "clLength", "clVolume", "clFadeIn", "clFadeOut",
    "clStartTime", "clEndTime", "clLocation")
using TPlaylistColumns = TSet<TPlaylistColumn>;

inline constexpr int PlaylistColumnCount = clLocation + 1;

class TPlaylistColumnsForm : public QDialog {
    Q_OBJECT
public:
    explicit TPlaylistColumnsForm(QWidget* parent = nullptr);

    // One item per offered column, in column order, checked when it is in visible.
    void SetColumns(TPlaylistColumns offered, TPlaylistColumns visible);
    // The offered columns that are checked.
    TPlaylistColumns CheckedColumns() const;

    QListWidget* ColumnList = nullptr;
};

// True on OK, with visible replaced by the checked columns; nothing changes on Cancel.
bool ExecutePlaylistColumns(TPlaylistColumns offered, TPlaylistColumns& visible, QWidget* parent = nullptr);

// Tests answer the dialog through this hook (it receives the filled form and returns the modal
// result); QDialog::exec runs when it is empty.
extern std::function<int(TPlaylistColumnsForm& form)> PlaylistColumnsModalRun;
