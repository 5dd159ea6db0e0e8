/*
 * Makes a label act as a hyperlink. A left press turns the text to the active colour, and the
 * release restores the earlier colour. When the release lands inside the label, it runs OnClick
 * and may open the address through OpenUrlTarget, which lets only a few schemes reach
 * QDesktopServices. A right click shows either the assigned menu or the label's own Copy menu.
 */
#include "controls/panels/UrlLabel.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QMenu>
#include <QMouseEvent>
#include <QUrl>

bool OpenUrlTarget(const QString& target)
{
    const QString text = target.trimmed();
    if (text.isEmpty())
        return false;
    // For text naming an existing local file, fromUserInput gives a file URL, and the scheme test
    // then refuses it.
    const QUrl url = QUrl::fromUserInput(text);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid()
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https") && scheme != QLatin1String("mailto")))
        return false;
    return QDesktopServices::openUrl(url);
}

TUrlLabel::TUrlLabel(QWidget* parent)
    : QLabel(parent)
{
    QFont f = font();
    f.setUnderline(true);
    setFont(f);
    ApplyFontColor(FFontColor);
    setCursor(Qt::PointingHandCursor);

    // The menu is a child of the label, so Qt deletes it together with the label.
    FInternalMenu = new QMenu(this);
    FInternalMenu->setObjectName(QStringLiteral("UrlLabelInternalMenu"));
    QAction* copy = FInternalMenu->addAction(QStringLiteral("Copy"));
    copy->setObjectName(QStringLiteral("CopyItem"));
    // Because the label is the connection's context object, the connection is dropped when the
    // label is destroyed.
    connect(copy, &QAction::triggered, this, [this] { CopyCaption(); });
}

void TUrlLabel::SetFontColor(TColor value)
{
    FFontColor = value;
    ApplyFontColor(value);
}

void TUrlLabel::ApplyFontColor(TColor color)
{
    QPalette p = palette();
    // QLabel draws its text in the WindowText colour of its own palette.
    p.setColor(QPalette::WindowText, ColorToQColor(color, &p));
    setPalette(p);
}

QMenu* TUrlLabel::EffectivePopupMenu() const
{
    if (FPopupMenu)
        return FPopupMenu;
    return FShowUrlPopupMenu ? FInternalMenu : nullptr;
}

void TUrlLabel::Click()
{
    // OnClick runs even when opening is turned off; whether the open succeeded is not reported.
    if (OnClick)
        OnClick(this);
    if (!FRunShellExecute)
        return;
    QString target = FURL.trimmed();
    if (target.isEmpty())
        target = text().trimmed();
    if (!target.isEmpty())
        OpenUrlTarget(target);
}

void TUrlLabel::CopyCaption()
{
    QApplication::clipboard()->setText(text());
}

void TUrlLabel::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        // The colour in effect now comes back on release.
        FSavedColor = FFontColor;
        FPressed = true;
        SetFontColor(FActiveColor);
    }
    QLabel::mousePressEvent(event);
}

void TUrlLabel::mouseReleaseEvent(QMouseEvent* event)
{
    // FPressed ensures that only a press which began on this label is completed here.
    if (event->button() == Qt::LeftButton && FPressed) {
        FPressed = false;
        SetFontColor(FSavedColor);
        // A release outside the label restores the colour but does not click, so dragging away
        // cancels the click.
        if (rect().contains(event->position().toPoint()))
            Click();
    }
    QLabel::mouseReleaseEvent(event);
}

void TUrlLabel::contextMenuEvent(QContextMenuEvent* event)
{
    // popup does not block; with no menu available the event goes to QLabel.
    if (QMenu* menu = EffectivePopupMenu())
        menu->popup(event->globalPos());
    else
        QLabel::contextMenuEvent(event);
}
