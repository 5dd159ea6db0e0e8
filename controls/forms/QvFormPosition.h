#pragma once
// TFormPositionSettings: a window's restored bounds and maximised state, kept in the registry with
// a rectangle of its own for every screen resolution ("NormPos(WxH)" beside "Maximized").
// A form creates one when it is made, loads and applies it, and reads and saves it when it ends.
// GUI thread only.

#include <QRect>
#include <QSize>

#include "foundation/persistence/QvPropStorage.h"
#include "platform/vcl/Classes.h"

class QWidget;

class TFormPositionSettings : public TPersistent, public IStringPropertyList {
    TESSARO_PUBLISHED
public:
    TFormPositionSettings() = default;
    const char* className() const override { return "TFormPositionSettings"; }

    bool Maximized() const { return FMaximized; }
    void SetMaximized(bool value) { FMaximized = value; }
    // Left, Top, Right, Bottom of the restored window (right and bottom outside it).
    int Left() const { return FLeft; }
    int Top() const { return FTop; }
    int Right() const { return FRight; }
    int Bottom() const { return FBottom; }
    void SetBounds(int left, int top, int right, int bottom);

    void LoadFromRegistry(const QString& registryPath, const QString& key);
    void SaveToRegistry(const QString& registryPath, const QString& key);
    void ReadFromForm(QWidget* form);
    void ApplyToForm(QWidget* form);

    // The value name for the current primary screen, for example "NormPos(1024x768)".
    QString NormPosName() const;
    QString NormPosText() const;
    void SetNormPosText(const QString& text);

    int GetStringPropertyCount() override { return 1; }
    void GetStringPropertyInfo(int index, TQvStringPropertyInfo& info) override;

protected:
    // The primary screen's size in pixels; a test may pretend another resolution.
    virtual QSize ScreenSize() const;

private:
    bool FMaximized = false;
    int FLeft = 0, FTop = 0, FRight = 0, FBottom = 0;
};
