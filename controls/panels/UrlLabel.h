#pragma once
// TUrlLabel: a hyperlink label. A click opens its address (URL, or the caption when URL is blank)
// in the desktop's handler; only http, https and mailto addresses are opened. Its own pop-up menu
// copies the caption. GUI thread only.

#include <QLabel>
#include <QPointer>

#include <functional>

#include "platform/vcl/GraphicsQt.h"

#include <QMenu>

class TUrlLabel : public QLabel {
    Q_OBJECT
public:
    explicit TUrlLabel(QWidget* parent = nullptr);

    QString URL() const { return FURL; }
    void SetURL(const QString& value) { FURL = value; }
    TColor ActiveColor() const { return FActiveColor; }
    void SetActiveColor(TColor value) { FActiveColor = value; }
    bool RunShellExecute() const { return FRunShellExecute; }
    void SetRunShellExecute(bool value) { FRunShellExecute = value; }
    bool ShowUrlPopupMenu() const { return FShowUrlPopupMenu; }
    void SetShowUrlPopupMenu(bool value) { FShowUrlPopupMenu = value; }
    QString Caption() const { return text(); }
    void SetCaption(const QString& value) { setText(value); }
    TColor FontColor() const { return FFontColor; }
    void SetFontColor(TColor value);

    // An assigned menu replaces the label's own.
    QMenu* PopupMenu() const { return FPopupMenu; }
    void SetPopupMenu(QMenu* value) { FPopupMenu = value; }
    // The label's own menu ("UrlLabelInternalMenu" with "CopyItem").
    QMenu* InternalMenu() const { return FInternalMenu; }
    // The menu a right click shows: the assigned one, else the own one when allowed, else none.
    QMenu* EffectivePopupMenu() const;

    // The click: OnClick, then the address is opened when RunShellExecute is set.
    void Click();
    // Copies the caption (not URL) to the clipboard.
    void CopyCaption();

    std::function<void(QObject* sender)> OnClick;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void ApplyFontColor(TColor color);

    QString FURL;
    TColor FActiveColor = 0x800080;
    bool FRunShellExecute = true;
    bool FShowUrlPopupMenu = true;
    TColor FFontColor = 0xFF0000;
    TColor FSavedColor = 0xFF0000;
    bool FPressed = false;
    QPointer<QMenu> FPopupMenu;
    QMenu* FInternalMenu = nullptr;
};

// Opens an address in the desktop's handler when it is an http, https or mailto address (a bare
// host name counts as http). Returns false, opening nothing, for every other address.
bool OpenUrlTarget(const QString& target);
