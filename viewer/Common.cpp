#include "viewer/Common.h"

#include "foundation/QvUtils/QvUtils.h"
#include "foundation/documents/Album4.h"
#include "foundation/documents/SlideShow4.h"
#include "foundation/persistence/QvPropStorage.h"
#include "foundation/shell/QvRegAss.h"
#include "platform/dialogs/Dialogs.h"
#include "playback/AlbumScreen4.h"
#include "playback/FullScreen4.h"
#include "playback/StartScreen.h"
#include "viewer/DesignHandlers.h"

#include "TessaroConfig.h"

#include <QApplication>
#include <QCollator>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QAbstractScrollArea>
#include <QPainter>
#include <QScrollBar>
#include <QUrl>
#include <QWidget>

#include <cmath>
#include <cstring>
#include <elf.h>

// The version block of the program file: an ELF section that GetFileVersionText finds in any
// copy of the program, produced shows included.
__attribute__((used, retain, section(".qvversion"))) static const char kVersionBlock[] = TESSARO_VERSION ".0";

namespace {

template <class T> bool ReadAt(QIODevice& file, qint64 offset, T& value)
{
    return offset >= 0 && file.seek(offset) && file.read(reinterpret_cast<char*>(&value), sizeof value) == qint64(sizeof value);
}

// Section contents are small; a version block larger than this is not ours.
constexpr quint64 kMaxVersionBlock = 256;

} // namespace

QString ReadVersionText(QIODevice& file)
{
    const qint64 size = file.size();
    Elf64_Ehdr header {};
    if (!ReadAt(file, 0, header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0
        || header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_ident[EI_DATA] != ELFDATA2LSB
        || header.e_shentsize != sizeof(Elf64_Shdr) || header.e_shstrndx >= header.e_shnum)
        return {};
    const quint64 tableEnd = header.e_shoff + quint64(header.e_shnum) * sizeof(Elf64_Shdr);
    if (header.e_shoff == 0 || header.e_shoff > quint64(size) || tableEnd > quint64(size))
        return {};
    Elf64_Shdr names {};
    if (!ReadAt(file, qint64(header.e_shoff + quint64(header.e_shstrndx) * sizeof(Elf64_Shdr)), names)
        || names.sh_offset > quint64(size) || names.sh_size > quint64(size) - names.sh_offset)
        return {};
    static const char kName[] = ".qvversion";
    for (quint16 i = 0; i < header.e_shnum; ++i) {
        Elf64_Shdr section {};
        if (!ReadAt(file, qint64(header.e_shoff + quint64(i) * sizeof(Elf64_Shdr)), section))
            return {};
        if (section.sh_name >= names.sh_size || names.sh_size - section.sh_name < sizeof kName)
            continue;
        char name[sizeof kName] {};
        if (!file.seek(qint64(names.sh_offset + section.sh_name)) || file.read(name, sizeof name) != qint64(sizeof name)
            || std::memcmp(name, kName, sizeof kName) != 0)
            continue;
        if (section.sh_type == SHT_NOBITS || section.sh_size > kMaxVersionBlock || section.sh_offset > quint64(size)
            || section.sh_size > quint64(size) - section.sh_offset || !file.seek(qint64(section.sh_offset)))
            return {};
        const QByteArray bytes = file.read(qint64(section.sh_size));
        const qsizetype end = bytes.indexOf('\0');
        return QString::fromUtf8(end < 0 ? bytes : bytes.left(end));
    }
    return {};
}

namespace {

void ListEntries(const QString& Folder, TStrings* List, QDir::Filters kind)
{
    List->Clear();
    const QDir dir(Folder);
    const QStringList names = dir.entryList(kind | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : names)
        List->Add(AddTrailingBackslash(Folder) + name);
}

} // namespace

QString GetApplicationExeName()
{
    const QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    return exe.isEmpty() ? QApplication::applicationFilePath() : exe;
}

QString GetProgramFolder()
{
    return AddTrailingBackslash(QFileInfo(GetApplicationExeName()).absolutePath());
}

QString GetEffectsFolder() { return GetProgramFolder() + QStringLiteral("Effects/"); }
QString GetEffectsIniFileName() { return GetEffectsFolder() + QStringLiteral("Effects.ini"); }
QString GetWebGalleryFolder() { return GetProgramFolder() + QStringLiteral("WebGallery/"); }
QString GetHelpFileName() { return GetProgramFolder() + QStringLiteral("Help/index.html"); }

void SetApplicationTitle()
{
    // No display name: Qt would append it to every window title on Linux desktops, and the
    // editor's title already begins with the program's name.
    QApplication::setApplicationName(QStringLiteral("Tessaro"));
}

QString GetFileVersionText(const QString& FileName)
{
    QFile file(FileName);
    if (!QFileInfo(FileName).isFile() || !file.open(QIODevice::ReadOnly))
        return {};
    return ReadVersionText(file);
}

QString SelectVersionParts(const QString& VersionText, const std::set<int>& Parts)
{
    const QStringList words = VersionText.split(QLatin1Char('.'));
    QStringList chosen;
    for (int part = 0; part < 4; ++part)
        if (Parts.count(part) && part < words.size())
            chosen << words[part];
    return chosen.join(QLatin1Char('.'));
}

QString GetProgramVersion(const std::set<int>& Parts)
{
    return SelectVersionParts(GetFileVersionText(GetApplicationExeName()), Parts);
}

QString AppendToFileExt(const QString& FileName, const QString& Suffix)
{
    return FileName + Suffix;
}

bool IsSlideShowFileName(const QString& FileName)
{
    return ExtractFileExtNoDot(FileName).compare(QStringLiteral("ss"), Qt::CaseInsensitive) == 0;
}

bool IsAlbumFileName(const QString& FileName)
{
    return ExtractFileExtNoDot(FileName).compare(QStringLiteral("al"), Qt::CaseInsensitive) == 0;
}

bool AllFilesExist(const TStrings* List, int& Index, bool SkipEmpty)
{
    Index = -1;
    for (int i = 0; i < List->Count(); ++i) {
        const QString name = List->Strings(i);
        if (name.isEmpty() && SkipEmpty)
            continue;
        if (name.isEmpty() || !QFileInfo(name).isFile()) {
            Index = i;
            return false;
        }
    }
    return true;
}

void ListFolderFiles(const QString& Folder, TStrings* List) { ListEntries(Folder, List, QDir::Files); }
void ListSubfolders(const QString& Folder, TStrings* List) { ListEntries(Folder, List, QDir::Dirs); }

void ExploreFolder(const QString& Folder)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(Folder));
}

QString BackslashesToSlashes(const QString& S)
{
    QString result = S;
    return result.replace(QLatin1Char('\\'), QLatin1Char('/'));
}

void RegisterFileType(const QString& Ext, bool Register, const QString& ProgID, const QString& Icon,
    const QString& Description)
{
    TQvRegAssociations associations;
    associations.SetUndoTypeSubKey(QStringLiteral("Tessaro_UndoClass"));
    TFileType* type = associations.FileTypes()->Add();
    type->SetKey(ProgID);
    type->SetName(Description);
    type->SetDefaultIcon(Icon);
    type->SetExtensions(Ext);
    TShellAction* open = type->ShellActions()->Add();
    open->SetKey(QStringLiteral("Open"));
    open->SetName(QStringLiteral("Open"));
    open->SetCommand(QStringLiteral("\"{app_path}\" \"%1\""));
    TShellAction* play = type->ShellActions()->Add();
    play->SetKey(QStringLiteral("Play"));
    play->SetName(QStringLiteral("Play"));
    play->SetCommand(QStringLiteral("\"{app_path}\" /play:\"%1\""));
    type->Associate(Register);
}

void SaveDefaultSlideShowSettings(TSlideShow* Show)
{
    const QString key = kRegistryBaseKey + QStringLiteral("Defaults\\SlideShows");
    SavePropsToRegistry(key, QString(), Show);
    SavePropsToRegistry(key, QStringLiteral("SlideProperties"), Show->GlobalSlideProperties());
    SavePropsToRegistry(key, QStringLiteral("StartScreenProperties"), Show->StartScreenProperties());
    SavePropsToRegistry(key, QStringLiteral("FormLayoutProperties"), Show->FormLayoutProperties());
}

void LoadDefaultSlideShowSettings(TSlideShow* Show)
{
    const QString key = kRegistryBaseKey + QStringLiteral("Defaults\\SlideShows");
    LoadPropsFromRegistry(key, QString(), Show);
    LoadPropsFromRegistry(key, QStringLiteral("SlideProperties"), Show->GlobalSlideProperties());
    LoadPropsFromRegistry(key, QStringLiteral("StartScreenProperties"), Show->StartScreenProperties());
    LoadPropsFromRegistry(key, QStringLiteral("FormLayoutProperties"), Show->FormLayoutProperties());
}

void SaveDefaultAlbumSettings(TAlbum* Album)
{
    SavePropsToRegistry(kRegistryBaseKey + QStringLiteral("Defaults\\Albums"), QString(), Album);
}

void LoadDefaultAlbumSettings(TAlbum* Album)
{
    LoadPropsFromRegistry(kRegistryBaseKey + QStringLiteral("Defaults\\Albums"), QString(), Album);
}

void PlayShowDocument(const QString& Key, const TSlideShow* Show, ITransitionLibraryList* Libraries,
    const TFilterGraphCollection* FilterGraphs)
{
    // Without a start screen the player gets no print callback and disables its Print command.
    if (Show->ShowStartScreen())
        ShowStartScreen(Key, Show, Libraries, FilterGraphs, TDesignHandlerObject::LoadPicture,
            TDesignHandlerObject::LoadThumbnail, TDesignHandlerObject::GetFileStream, TDesignHandlerObject::GetFileInfo,
            TDesignHandlerObject::PrintPicture, TDesignHandlerObject::GetThumbnailFileName);
    else
        RunFullScreen(Key, Show, Libraries, FilterGraphs, TDesignHandlerObject::LoadPicture,
            TDesignHandlerObject::GetFileStream, TDesignHandlerObject::GetFileInfo, nullptr);
}

void PlayShowFile(const QString& Key, const QString& FileName, ITransitionLibraryList* Libraries,
    const TFilterGraphCollection* FilterGraphs)
{
    TSlideShow show;
    show.LoadFromFile(FileName);
    PlayShowDocument(Key, &show, Libraries, FilterGraphs);
}

void PlayAlbumDocument(const QString& Key, const TAlbum* Album, ITransitionLibraryList* Libraries,
    const TFilterGraphCollection* FilterGraphs)
{
    ShowAlbumScreen(Key, Album, Libraries, FilterGraphs, TDesignHandlerObject::LoadPicture,
        TDesignHandlerObject::RunSlideShow);
}

TDocumentKind LoadStartDocument(const QString& FileName, const QString& ShownName, TSlideShow& Show, TAlbum& Album)
{
    if (!IsExistingFile(FileName)) {
        MessageDlg(QStringLiteral("Specified file \"%1\" not found.").arg(ShownName), TMsgDlgType::mtError, mbOK);
        return TDocumentKind::dkNone;
    }
    const TDocumentKind kind = LoadDocumentFile(FileName, Show, Album);
    if (kind == TDocumentKind::dkNone)
        MessageDlg(QStringLiteral("Specified file \"%1\" has unknown format.").arg(ShownName), TMsgDlgType::mtError, mbOK);
    return kind;
}

QString FormatDuration(int Seconds, bool OmitZeroMinutes)
{
    const int hours = Seconds / 3600;
    const int minutes = Seconds / 60 % 60;
    const int seconds = Seconds % 60;
    QString result;
    if (hours > 0)
        result += QString::asprintf("%.2d:", hours);
    if (!(hours == 0 && minutes == 0 && OmitZeroMinutes))
        result += QString::asprintf("%.2d:", minutes);
    return result + QString::asprintf("%.2d", seconds);
}

int CompareSlides(const TSlideItem* Item1, const TSlideItem* Item2, int Key, bool Descending)
{
    int result = 0;
    if (Key == 0) {
        const TDateTime date1 = QDateTimeToDateTime(QFileInfo(Item1->FileName()).lastModified());
        const TDateTime date2 = QDateTimeToDateTime(QFileInfo(Item2->FileName()).lastModified());
        result = date1 < date2 ? -1 : date1 > date2 ? 1 : 0;
    } else {
        QCollator collator;
        collator.setCaseSensitivity(Qt::CaseSensitive);
        result = Key == 1 ? collator.compare(Item1->FileName(), Item2->FileName())
                          : collator.compare(Item1->Caption(), Item2->Caption());
        result = result < 0 ? -1 : result > 0 ? 1 : 0;
    }
    return Descending ? -result : result;
}

QString GetSlideSelectionTitle(const QString& FileName, int Index, int Count)
{
    if (Count >= 2)
        return QStringLiteral("%1 slides").arg(Count);
    if (!FileName.isEmpty())
        return FileName;
    return QStringLiteral("slide #%1").arg(Index + 1);
}

void EnableChildControls(QWidget* Control, bool Enabled, bool Recursive)
{
    const auto children = Control->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* child : children) {
        child->setEnabled(Enabled);
        if (Recursive)
            for (QWidget* grandChild : child->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                grandChild->setEnabled(Enabled);
    }
}

void ScrollWinControl(QWidget* Control, bool Up, bool ByPage)
{
    QScrollBar* bar = nullptr;
    if (auto* area = qobject_cast<QAbstractScrollArea*>(Control))
        bar = area->verticalScrollBar();
    else
        bar = qobject_cast<QScrollBar*>(Control);
    if (!bar)
        return;
    bar->triggerAction(ByPage ? (Up ? QAbstractSlider::SliderPageStepSub : QAbstractSlider::SliderPageStepAdd)
                              : (Up ? QAbstractSlider::SliderSingleStepSub : QAbstractSlider::SliderSingleStepAdd));
}

void DrawTransparentBitmap(QPainter* DC, const QBrush& Brush, const QRect& Rect, bool Inverted, const QImage& Bitmap)
{
    if (Bitmap.isNull())
        return;
    QImage image = Bitmap.convertToFormat(QImage::Format_RGB32);
    if (Inverted)
        image.invertPixels();
    const QRgb transparent = image.pixel(0, image.height() - 1);
    QImage masked = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < masked.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(masked.scanLine(y));
        for (int x = 0; x < masked.width(); ++x)
            if (row[x] == transparent)
                row[x] = 0;
    }
    DC->fillRect(Rect, Brush);
    DC->drawImage(Rect, masked);
}

void TProgressProjector::HandleProgress(TObject* Sender, int, uint8_t Percent, const QString& Text)
{
    if (!OnProgress)
        return;
    const double mapped = std::nearbyint(Lo + (Hi - Lo) * double(Percent) / 100.0);
    OnProgress(Sender, 1, uint8_t(std::clamp(mapped, 0.0, 100.0)), Text);
}

TTaskProgressEvent TProgressProjector::Handler()
{
    return [this](TObject* Sender, int Stage, uint8_t Percent, const QString& Text) {
        HandleProgress(Sender, Stage, Percent, Text);
    };
}
