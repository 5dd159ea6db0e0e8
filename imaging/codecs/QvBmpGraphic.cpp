/*
 * Wraps the BMP codec as a DIB picture. Loading reads the whole stream, decodes it and hands the
 * raw image to the DIB base, and saving encodes the current raw image back. The file's compression
 * and bit count are kept beside the pixels so ISourceBitDepth can report them, and they are copied
 * when assigning from another BMP picture. Registration ties the class to the "bmp" and "dib"
 * extensions and to the format registry.
 */
#include "imaging/codecs/QvBmpGraphic.h"

#include "imaging/core/QvGraphicRegistry.h"
#include "imaging/core/QvRawImageBridge.h"

// Answers ISourceBitDepth itself and leaves every other interface, and a null out-pointer, to the
// DIB base.
HRESULT TQvBmpGraphic::QueryInterface(REFIID iid, void** object)
{
    if (object && iid == ISourceBitDepth::IID) {
        *object = static_cast<ISourceBitDepth*>(this);
        return S_OK;
    }
    return TQvDibGraphic::QueryInterface(iid, object);
}

void TQvBmpGraphic::Assign(const TPersistent* Source)
{
    // The header facts are copied before the base copies the pixels; other sources leave them as
    // they were.
    if (const auto* bmp = dynamic_cast<const TQvBmpGraphic*>(Source)) {
        sourceCompression_ = bmp->sourceCompression_;
        sourceBitCount_ = bmp->sourceBitCount_;
    }
    TQvDibGraphic::Assign(Source);
}

void TQvBmpGraphic::LoadFromStream(TStream* Stream)
{
    TBmpFileInfo info;
    try {
        const TRawImage raw = DecodeBmp(Stream->ReadAll(), &info);
        sourceCompression_ = info.Compression;
        sourceBitCount_ = info.BitCount;
        AssignRawImage(this, raw);
    } catch (const EQvBmpGraphicException&) {
        sourceCompression_ = info.Compression;
        sourceBitCount_ = info.BitCount;
        throw;
    }
}

void TQvBmpGraphic::SaveToStream(TStream* Stream)
{
    // An empty picture writes nothing, not even a header.
    if (Empty())
        return;
    const QByteArray file = EncodeBmp(RawImageOf(this));
    Stream->WriteBuffer(file.constData(), file.size());
}

bool TQvBmpGraphic::CanLoadFromStream(TStream* Stream)
{
    char head[2] = {0, 0};
    const int64_t got = Stream->Read(head, 2);
    // Steps back by exactly what was read, so a stream shorter than two bytes is left in place and
    // answers false.
    Stream->Seek(-got, TSeekOrigin::soCurrent);
    return got == 2 && head[0] == 'B' && head[1] == 'M';
}

TStrings* TQvBmpGraphic::GetFormatDetails()
{
    TStrings* details = TQvDibGraphic::GetFormatDetails();
    details->Clear();
    return details;
}

void RegisterQvBmpGraphic()
{
    const TGraphicClass graphicClass = GraphicClassOf<TQvBmpGraphic>();
    // ".dib" is the same file under its other name; the picture filters offer it.
    for (const char* extension : {"bmp", "dib"})
        TPicture::RegisterFileFormat(QString::fromLatin1(extension), QStringLiteral("BMP images"), graphicClass);
    // Inserts into the registry only when the class is not there yet, so calling this again adds
    // no second entry.
    if (!GraphicFormats()->FindByClass(graphicClass))
        GraphicFormats()->InsertFormat(graphicClass, MakeGUID("{E8FD4891-4B19-443F-816F-C0C26EBAB726}"),
                                       QStringLiteral("bmp;dib"), QStringLiteral("BMP images"));
}

void UnregisterQvBmpGraphic()
{
    TPicture::UnregisterGraphicClass(GraphicClassOf<TQvBmpGraphic>());
}
