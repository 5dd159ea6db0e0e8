#pragma once
// TUserParams: the user's print settings (layout mode, margins, zoom, position, thumbnail grid,
// header and footer), kept in the registry under a settings key that the caller names. Every
// length is in inches. Each property has a change event; a setter fires it when the value
// changes, and during LoadFromRegistry always, so loading brings every listener in line once.
//
// Made and used on the GUI thread (the print preview) or by one print-out at a time.

#include "platform/vcl/Classes.h"

#include <cstdint>

class TUserParams : public TObject {
public:
    TUserParams() = default;
    const char* className() const override { return "TUserParams"; }

    uint8_t Mode() const { return FMode; }
    void SetMode(uint8_t value);
    float FMargins() const { return FFMargins; }
    void SetFMargins(float value);
    int Zoom() const { return FZoom; }
    void SetZoom(int value);
    bool CenterHorz() const { return FCenterHorz; }
    void SetCenterHorz(bool value);
    bool CenterVert() const { return FCenterVert; }
    void SetCenterVert(bool value);
    float Left() const { return FLeft; }
    void SetLeft(float value);
    float Top() const { return FTop; }
    void SetTop(float value);
    bool AllPages() const { return FAllPages; }
    void SetAllPages(bool value);
    float ThumbMargins() const { return FThumbMargins; }
    void SetThumbMargins(float value);
    int ThumbZoom() const { return FThumbZoom; }
    void SetThumbZoom(int value);
    float ThumbHorz() const { return FThumbHorz; }
    void SetThumbHorz(float value);
    float ThumbVert() const { return FThumbVert; }
    void SetThumbVert(float value);
    bool ThumbPrintFileNames() const { return FThumbPrintFileNames; }
    void SetThumbPrintFileNames(bool value);
    bool ThumbPrintExtensions() const { return FThumbPrintExtensions; }
    void SetThumbPrintExtensions(bool value);
    bool Footer() const { return FFooter; }
    void SetFooter(bool value);
    bool Header() const { return FHeader; }
    void SetHeader(bool value);
    QString FooterText() const { return FFooterText; }
    void SetFooterText(const QString& value);
    QString HeaderText() const { return FHeaderText; }
    void SetHeaderText(const QString& value);
    // History lists, most recent first. Assigning copies the list and always fires.
    const TStrings* HeaderLines() const { return &FHeaderLines; }
    void SetHeaderLines(const TStrings* value);
    const TStrings* FooterLines() const { return &FFooterLines; }
    void SetFooterLines(const TStrings* value);
    // 0 inches, 1 millimetres, 2 centimetres.
    uint8_t Units() const { return FUnits; }
    void SetUnits(uint8_t value);

    // Missing values load their defaults; a stored unit outside 0..2 loads as inches.
    void LoadFromRegistry(const QString& SettingsKey);
    // Writes everything but the two texts, which are the first lines of the stored histories.
    void SaveToRegistry(const QString& SettingsKey);

    TNotifyEvent OnModeChange, OnFMarginsChange, OnZoomChange, OnCenterHorzChange, OnCenterVertChange,
        OnLeftChange, OnTopChange, OnAllPagesChange, OnThumbMarginsChange, OnThumbZoomChange, OnThumbHorzChange,
        OnThumbVertChange, OnThumbPrintExtensionsChange, OnThumbPrintFileNamesChange, OnHeaderChange,
        OnFooterChange, OnHeaderTextChange, OnFooterTextChange, OnHeaderLinesChange, OnFooterLinesChange,
        OnUnitsChange;

private:
    template <class T>
    void SetField(T& field, const T& value, const TNotifyEvent& event)
    {
        if (!FLoading && field == value)
            return;
        field = value;
        if (event)
            event(this);
    }

    bool FLoading = false;
    uint8_t FMode = 0;
    float FFMargins = 0;
    int FZoom = 0;
    bool FCenterHorz = false;
    bool FCenterVert = false;
    float FLeft = 0;
    float FTop = 0;
    bool FAllPages = false;
    float FThumbMargins = 0;
    int FThumbZoom = 0;
    float FThumbHorz = 0;
    float FThumbVert = 0;
    bool FThumbPrintFileNames = false;
    bool FThumbPrintExtensions = false;
    bool FFooter = false;
    bool FHeader = false;
    QString FFooterText;
    QString FHeaderText;
    TStringList FHeaderLines;
    TStringList FFooterLines;
    uint8_t FUnits = 0;
};
