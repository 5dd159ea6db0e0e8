/*
 * Setters and registry persistence of TUserParams. Each scalar setter goes through SetField, which
 * stores the value and fires the change event when the value differs or while loading. The two
 * history setters copy the list and always fire. LoadFromRegistry reads every value, with its
 * default, under the settings key, then the histories, and takes each text from the first line of
 * its history. SaveToRegistry writes the same names inside one update.
 */
#include "viewer/printing/PrintPreviewUserParams.h"

#include "foundation/persistence/QvRegIniFile.h"

namespace {

// The values live directly under the settings key.
const QString Root;

} // namespace

void TUserParams::SetMode(uint8_t value) { SetField(FMode, value, OnModeChange); }
void TUserParams::SetFMargins(float value) { SetField(FFMargins, value, OnFMarginsChange); }
void TUserParams::SetZoom(int value) { SetField(FZoom, value, OnZoomChange); }
void TUserParams::SetCenterHorz(bool value) { SetField(FCenterHorz, value, OnCenterHorzChange); }
void TUserParams::SetCenterVert(bool value) { SetField(FCenterVert, value, OnCenterVertChange); }
void TUserParams::SetLeft(float value) { SetField(FLeft, value, OnLeftChange); }
void TUserParams::SetTop(float value) { SetField(FTop, value, OnTopChange); }
void TUserParams::SetAllPages(bool value) { SetField(FAllPages, value, OnAllPagesChange); }
void TUserParams::SetThumbMargins(float value) { SetField(FThumbMargins, value, OnThumbMarginsChange); }
void TUserParams::SetThumbZoom(int value) { SetField(FThumbZoom, value, OnThumbZoomChange); }
void TUserParams::SetThumbHorz(float value) { SetField(FThumbHorz, value, OnThumbHorzChange); }
void TUserParams::SetThumbVert(float value) { SetField(FThumbVert, value, OnThumbVertChange); }
void TUserParams::SetThumbPrintFileNames(bool value)
{
    SetField(FThumbPrintFileNames, value, OnThumbPrintFileNamesChange);
}
void TUserParams::SetThumbPrintExtensions(bool value)
{
    SetField(FThumbPrintExtensions, value, OnThumbPrintExtensionsChange);
}
void TUserParams::SetFooter(bool value) { SetField(FFooter, value, OnFooterChange); }
void TUserParams::SetHeader(bool value) { SetField(FHeader, value, OnHeaderChange); }
void TUserParams::SetFooterText(const QString& value) { SetField(FFooterText, value, OnFooterTextChange); }
void TUserParams::SetHeaderText(const QString& value) { SetField(FHeaderText, value, OnHeaderTextChange); }

// There is no equality check: assigning a list always fires its event, even when the list equals
// the current one.
void TUserParams::SetHeaderLines(const TStrings* value)
{
    FHeaderLines.Assign(value);
    if (OnHeaderLinesChange)
        OnHeaderLinesChange(this);
}

void TUserParams::SetFooterLines(const TStrings* value)
{
    FFooterLines.Assign(value);
    if (OnFooterLinesChange)
        OnFooterLinesChange(this);
}

void TUserParams::SetUnits(uint8_t value) { SetField(FUnits, value, OnUnitsChange); }

void TUserParams::LoadFromRegistry(const QString& SettingsKey)
{
    TQvRegistryIniFile ini(SettingsKey);
    // While FLoading is set, SetField fires every event even for unchanged values. The guard
    // object clears the flag when the function leaves, also through an exception, so later setters
    // go back to firing only on a change.
    FLoading = true;
    struct ClearLoading {
        bool& flag;
        ~ClearLoading() { flag = false; }
    } clearLoading{FLoading};

    // Defaults apply when a value is missing: mode 1, zoom 100, both axes centered, 1-inch margins
    // and gaps, file names and extensions printed, and no header or footer.
    SetMode(uint8_t(ini.ReadInteger(Root, QStringLiteral("Mode"), 1)));
    SetFMargins(float(ini.ReadFloat(Root, QStringLiteral("FMargins"), 1.0)));
    SetCenterHorz(ini.ReadBool(Root, QStringLiteral("CenterHorz"), true));
    SetCenterVert(ini.ReadBool(Root, QStringLiteral("CenterVert"), true));
    SetLeft(float(ini.ReadFloat(Root, QStringLiteral("Left"), 0)));
    SetTop(float(ini.ReadFloat(Root, QStringLiteral("Top"), 0)));
    SetZoom(ini.ReadInteger(Root, QStringLiteral("Zoom"), 100));
    SetAllPages(ini.ReadBool(Root, QStringLiteral("AllPages"), false));
    SetThumbMargins(float(ini.ReadFloat(Root, QStringLiteral("ThumbMargins"), 1.0)));
    SetThumbZoom(ini.ReadInteger(Root, QStringLiteral("ThumbZoom"), 100));
    SetThumbHorz(float(ini.ReadFloat(Root, QStringLiteral("ThumbHorz"), 1.0)));
    SetThumbVert(float(ini.ReadFloat(Root, QStringLiteral("ThumbVert"), 1.0)));
    SetThumbPrintFileNames(ini.ReadBool(Root, QStringLiteral("ThumbPrintFileNames"), true));
    SetThumbPrintExtensions(ini.ReadBool(Root, QStringLiteral("ThumbPrintExtensions"), true));
    SetHeader(ini.ReadBool(Root, QStringLiteral("Header"), false));
    SetFooter(ini.ReadBool(Root, QStringLiteral("Footer"), false));

    // The histories are read before the texts, so each text comes from the loaded history. With an
    // empty history the text keeps its current value and its event does not fire.
    SetHeaderLines(ini.ReadStringList(QStringLiteral("Header")));
    SetFooterLines(ini.ReadStringList(QStringLiteral("Footer")));
    if (FHeaderLines.Count() > 0)
        SetHeaderText(FHeaderLines[0]);
    if (FFooterLines.Count() > 0)
        SetFooterText(FFooterLines[0]);

    // The unit indexes the conversion factors: an unknown one reads as inches.
    const int units = ini.ReadInteger(Root, QStringLiteral("Units"), 0);
    // For example, a stored 5 or -1 loads as 0.
    SetUnits(uint8_t(units >= 0 && units <= 2 ? units : 0));
}

void TUserParams::SaveToRegistry(const QString& SettingsKey)
{
    TQvRegistryIniFile ini(SettingsKey);
    // The guard calls EndUpdate when the function leaves, also when a write throws, so every
    // BeginUpdate is matched.
    ini.BeginUpdate();
    struct EndUpdate {
        TQvRegistryIniFile& ini;
        ~EndUpdate() { ini.EndUpdate(); }
    } endUpdate{ini};

    // The value names match those LoadFromRegistry reads, so a save followed by a load restores
    // these fields.
    ini.WriteInteger(Root, QStringLiteral("Mode"), FMode);
    ini.WriteFloat(Root, QStringLiteral("FMargins"), FFMargins);
    ini.WriteBool(Root, QStringLiteral("CenterHorz"), FCenterHorz);
    ini.WriteBool(Root, QStringLiteral("CenterVert"), FCenterVert);
    ini.WriteFloat(Root, QStringLiteral("Left"), FLeft);
    ini.WriteFloat(Root, QStringLiteral("Top"), FTop);
    ini.WriteInteger(Root, QStringLiteral("Zoom"), FZoom);
    ini.WriteBool(Root, QStringLiteral("AllPages"), FAllPages);
    ini.WriteFloat(Root, QStringLiteral("ThumbMargins"), FThumbMargins);
    ini.WriteInteger(Root, QStringLiteral("ThumbZoom"), FThumbZoom);
    ini.WriteFloat(Root, QStringLiteral("ThumbHorz"), FThumbHorz);
    ini.WriteFloat(Root, QStringLiteral("ThumbVert"), FThumbVert);
    ini.WriteBool(Root, QStringLiteral("ThumbPrintFileNames"), FThumbPrintFileNames);
    ini.WriteBool(Root, QStringLiteral("ThumbPrintExtensions"), FThumbPrintExtensions);
    ini.WriteBool(Root, QStringLiteral("Header"), FHeader);
    ini.WriteBool(Root, QStringLiteral("Footer"), FFooter);
    ini.WriteStrings(QStringLiteral("Header"), &FHeaderLines);
    ini.WriteStrings(QStringLiteral("Footer"), &FFooterLines);
    ini.WriteInteger(Root, QStringLiteral("Units"), FUnits);
}
