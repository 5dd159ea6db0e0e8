/*
 * Photoshop pictures built from a TPSDDecoder: LoadFromStream parses the header, decodes the
 * merged image into a raw image and hands it to the DIB base, then keeps the depth, mode,
 * compression and channel count for the format details. LoadThumbnail uses a second decoder only
 * to find the JPEG thumbnail, which is decoded by the JPEG class and copied in. Terminate sets the
 * flag the decoder checks before each row.
 */
#include "imaging/codecs/QvPsdGraphic.h"

#include "imaging/core/QvGraphicRegistry.h"
#include "imaging/codecs/QvJpegGraphic.h"
#include "imaging/core/QvRawImageBridge.h"

HRESULT TQvPsdGraphic::QueryInterface(REFIID iid, void** object)
{
    // The two interfaces this class adds are answered here; every other request goes to the base.
    if (object && iid == ITerminable::IID) {
        *object = static_cast<ITerminable*>(this);
        return S_OK;
    }
    if (object && iid == IThumbnailSource::IID) {
        *object = static_cast<IThumbnailSource*>(this);
        return S_OK;
    }
    return TQvDibGraphic::QueryInterface(iid, object);
}

void TQvPsdGraphic::Assign(const TPersistent* Source)
{
    // The PSD fields are copied only from another PSD picture; the base then copies the picture
    // itself.
    if (const auto* psd = dynamic_cast<const TQvPsdGraphic*>(Source)) {
        depth_ = psd->depth_;
        colorMode_ = psd->colorMode_;
        compressionType_ = psd->compressionType_;
        channelCount_ = psd->channelCount_;
    }
    TQvDibGraphic::Assign(Source);
}

void TQvPsdGraphic::LoadFromStream(TStream* Stream)
{
    // The merged image is read straight from the stream: its rows are found through the offsets
    // the header parse records, so the layer section is never touched.
    TPSDDecoder decoder;
    // The decoder reads terminated_ before each row, and its message names this class.
    decoder.SetAbortFlag(&terminated_, QString::fromLatin1(className()));
    decoder.ReadHeader(Stream);
    TRawImage raw;
    decoder.ReadImage(raw);
    // The fields below change only after decoding succeeds, so a failed load leaves them as they
    // were.
    AssignRawImage(this, raw);
    depth_ = decoder.Depth();
    colorMode_ = uint8_t(decoder.Mode());
    compressionType_ = uint8_t(decoder.Compression());
    channelCount_ = decoder.Channels();
}

void TQvPsdGraphic::LoadThumbnail(TStream* Stream)
{
    TPSDDecoder decoder;
    // No abort flag is set here, so Terminate does not stop a thumbnail load.
    decoder.ReadHeader(Stream);
    constexpr uint32_t kJpegThumbnail = 1;
    if (!decoder.HasThumbnail() || decoder.ThumbnailHeader().Format != kJpegThumbnail)
        throw EQvPSDGraphicException(QStringLiteral("PSD image does not contain thumbnail"));
    TMemoryStream data;
    // The thumbnail bytes are copied into a memory stream and rewound so the JPEG reader starts at
    // their first byte.
    data.WriteBuffer(decoder.ThumbnailData().constData(), decoder.ThumbnailData().size());
    data.SetPosition(0);
    TQvJpegGraphic thumbnail;
    thumbnail.LoadFromStream(&data);
    Assign(&thumbnail);
}

bool TQvPsdGraphic::CanLoadFromStream(TStream* Stream)
{
    char head[4] = {0, 0, 0, 0};
    const int64_t got = Stream->Read(head, 4);
    // Steps back by the bytes actually read, so a stream shorter than four bytes also keeps its
    // position.
    Stream->Seek(-got, TSeekOrigin::soCurrent);
    return got == 4 && QByteArray(head, 4) == "8BPS";
}

TStrings* TQvPsdGraphic::GetFormatDetails()
{
    TStrings* details = TQvDibGraphic::GetFormatDetails();
    // The base's lines are replaced by the mode name, channel count and depth.
    details->Clear();
    details->Add(PsdColorModeName(colorMode_));
    details->Add(QStringLiteral("%1 channel(s)").arg(channelCount_));
    details->Add(QStringLiteral("%1 bits/channel").arg(depth_));
    return details;
}

void RegisterQvPsdGraphic()
{
    const TGraphicClass graphicClass = GraphicClassOf<TQvPsdGraphic>();
    // ".pdd" files are PSD files under another name; the picture filters offer them.
    for (const char* extension : {"psd", "pdd"})
        TPicture::RegisterFileFormat(QString::fromLatin1(extension), QStringLiteral("PSD images"), graphicClass);
    // The check keeps a repeated registration from inserting the format twice.
    if (!GraphicFormats()->FindByClass(graphicClass))
        GraphicFormats()->InsertFormat(graphicClass, MakeGUID("{57162C69-9686-4B6E-B8B8-76F8883AA5F8}"),
                                       QStringLiteral("psd;pdd"), QStringLiteral("PSD images"));
}

void UnregisterQvPsdGraphic()
{
    TPicture::UnregisterGraphicClass(GraphicClassOf<TQvPsdGraphic>());
}
