#include "editor/ShellUtils.h"

#include <QDir>
#include <QStringDecoder>

#include "foundation/QvUtils/QvUtils.h"

void TShellItemIdList::SetIdList(const QByteArray& value)
{
    FIdList = value;
    FValid = IsValidPathBytes(FIdList);
}

void TShellItemIdList::SaveToStream(TStream* stream) const
{
    if (!FIdList.isEmpty())
        stream->WriteBuffer(FIdList.constData(), FIdList.size());
}

void TShellItemIdList::LoadFromStream(TStream* stream)
{
    const int64_t size = stream->Size();
    QByteArray bytes;
    if (size > 0) {
        // A folder path never comes near this; anything longer is not one of ours.
        if (size > 64 * 1024) {
            FIdList.clear();
            FValid = false;
            return;
        }
        bytes.resize(qsizetype(size));
        stream->SetPosition(0);
        stream->ReadBuffer(bytes.data(), bytes.size());
    }
    SetIdList(bytes);
}

QString TShellItemIdList::Text() const
{
    TMemoryStream stream;
    SaveToStream(&stream);
    return StreamToHex(&stream);
}

void TShellItemIdList::SetText(const QString& value)
{
    // HexToStream stops quietly at the first bad pair; a stored value that is not wholly
    // hexadecimal is not ours and must not turn into a shortened path.
    const QString text = value.trimmed();
    bool hex = text.size() % 2 == 0;
    for (qsizetype i = 0; hex && i < text.size(); ++i)
        hex = isxdigit(text.at(i).unicode()) && text.at(i).unicode() < 128;
    if (!hex) {
        FIdList.clear();
        FValid = false;
        return;
    }
    TMemoryStream stream;
    HexToStream(&stream, text);
    LoadFromStream(&stream);
}

QString TShellItemIdList::Path() const
{
    if (!FValid)
        return QString();
    return QString::fromUtf8(FIdList);
}

void TShellItemIdList::SetPath(const QString& path)
{
    SetIdList(path.isEmpty() ? QByteArray() : QDir::cleanPath(path).toUtf8());
}

bool TShellItemIdList::IsValidPathBytes(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return true;
    if (bytes.contains('\0'))
        return false;
    auto decoder = QStringDecoder(QStringDecoder::Utf8);
    const QString path = decoder.decode(bytes);
    if (decoder.hasError())
        return false;
    return QDir::isAbsolutePath(path) && path.startsWith(QLatin1Char('/'));
}
