/*
 * Keeps a window's restored rectangle and maximised flag. "Maximized" is stored as a published
 * property, and the rectangle as a single string property whose name depends on the primary
 * screen's size, so each resolution keeps its own position. ReadFromForm captures the state before
 * saving, and ApplyToForm restores it after loading. A window whose title strip would lie on no
 * screen is recentred on the primary screen.
 */
#include "controls/forms/QvFormPosition.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "foundation/QvUtils/QvUtils.h"
#include "platform/vcl/SysUtils.h"

const TTypeInfo* TFormPositionSettings::StaticClassInfo()
{
    // Built once, on the first call; only Maximized is registered here, and the rectangle goes
    // through the string-property list.
    static const TTypeInfo info
        = TClassInfoBuilder<TFormPositionSettings>("TFormPositionSettings")
              .Property("Maximized", &TFormPositionSettings::Maximized, &TFormPositionSettings::SetMaximized)
              .Build();
    return &info;
}

void TFormPositionSettings::SetBounds(int left, int top, int right, int bottom)
{
    FLeft = left;
    FTop = top;
    FRight = right;
    FBottom = bottom;
}

QSize TFormPositionSettings::ScreenSize() const
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a primary screen the size is 0x0, so the name becomes "NormPos(0x0)".
    return screen ? screen->geometry().size() : QSize(0, 0);
}

QString TFormPositionSettings::NormPosName() const
{
    const QSize size = ScreenSize();
    return QStringLiteral("NormPos(%1x%2)").arg(size.width()).arg(size.height());
}

QString TFormPositionSettings::NormPosText() const
{
    // For example, left 10, top 20, right 810 and bottom 620 give "10,20,810,620".
    return QStringLiteral("%1,%2,%3,%4").arg(FLeft).arg(FTop).arg(FRight).arg(FBottom);
}

void TFormPositionSettings::SetNormPosText(const QString& text)
{
    int* fields[] = { &FLeft, &FTop, &FRight, &FBottom };
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        // Takes the four comma-separated words in turn, counted from 1 and with quotes honoured; a
        // missing or non-numeric word gives 0, so "10,20" yields 10,20,0,0, which ApplyToForm then
        // ignores because its width and height are negative.
        const int value = ExtractQuotedWord(i + 1, text, u",", QLatin1Char('"')).toInt(&ok);
        *fields[i] = ok ? value : 0;
    }
}

void TFormPositionSettings::GetStringPropertyInfo(int index, TQvStringPropertyInfo& info)
{
    // The list has exactly one entry, at index 0.
    if (index != 0)
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    info.Name = NormPosName();
    info.Tag = 0;
    // The getter and setter capture this, so the info must not be used after the object is gone.
    info.Getter = [this] { return NormPosText(); };
    info.Setter = [this](const QString& text) { SetNormPosText(text); };
    info.Store = true;
}

void TFormPositionSettings::LoadFromRegistry(const QString& registryPath, const QString& key)
{
    LoadPropsFromRegistry(registryPath, key, this);
}

void TFormPositionSettings::SaveToRegistry(const QString& registryPath, const QString& key)
{
    SavePropsToRegistry(registryPath, key, this);
}

void TFormPositionSettings::ReadFromForm(QWidget* form)
{
    // The restored rectangle, also while the window is maximised.
    const QRect normal = form->isMaximized() || form->isFullScreen() ? form->normalGeometry() : form->geometry();
    // Right and bottom lie just outside the window: x 100 with width 640 gives right 740.
    SetBounds(normal.x(), normal.y(), normal.x() + normal.width(), normal.y() + normal.height());
    // Only the maximised flag is recorded; full-screen and minimised states are not kept.
    FMaximized = form->windowState().testFlag(Qt::WindowMaximized);
}

namespace {

// True when the window's title strip would lie on some screen.
bool TitleOnSomeScreen(const QRect& bounds)
{
    // The title strip is the top 24 pixels, or the whole window if it is shorter, tested against
    // each screen's full geometry.
    const QRect title(bounds.left(), bounds.top(), bounds.width(), std::min(bounds.height(), 24));
    const auto screens = QGuiApplication::screens();
    for (const QScreen* screen : screens)
        if (screen->geometry().intersects(title))
            return true;
    return false;
}

} // namespace

void TFormPositionSettings::ApplyToForm(QWidget* form)
{
    const int width = FRight - FLeft;
    const int height = FBottom - FTop;
    // A width or height that is zero or less, as with all-zero defaults, leaves the window's
    // geometry unchanged.
    if (width > 0 && height > 0) {
        QRect bounds(FLeft, FTop, width, height);
        // A window stored on a screen that is gone keeps its size on the primary screen.
        if (!TitleOnSomeScreen(bounds))
            if (const QScreen* primary = QGuiApplication::primaryScreen())
                bounds.moveCenter(primary->availableGeometry().center());
        form->setGeometry(bounds);
    }
    // Clears maximised and minimised but keeps other flags such as full screen, then adds
    // maximised if it was stored, so a window that was minimised opens restored.
    Qt::WindowStates state = form->windowState() & ~(Qt::WindowMaximized | Qt::WindowMinimized);
    if (FMaximized)
        state |= Qt::WindowMaximized;
    form->setWindowState(state);
}
