/*
 * Wraps DecodePcd as a picture class and registers it under the "pcd" extension.
 */
#include "imaging/codecs/QvPcdGraphic.h"

#include "imaging/core/QvGraphicRegistry.h"
#include "imaging/core/QvRawImageBridge.h"

void TQvPCDGraphic::LoadFromStream(TStream* Stream)
{
    // The image is assigned only after DecodePcd returns, so a failed load keeps the old one.
    // resolution_ starts at 3, which is 1536 x 1024.
    AssignRawImage(this, DecodePcd(Stream, resolution_));
}

TStrings* TQvPCDGraphic::GetFormatDetails()
{
    TStrings* details = TQvDibGraphic::GetFormatDetails();
    // Cleared, so PCD pictures report no format details.
    details->Clear();
    return details;
}

void RegisterQvPcdGraphic()
{
    const TGraphicClass graphicClass = GraphicClassOf<TQvPCDGraphic>();
    TPicture::RegisterFileFormat(QStringLiteral("pcd"), QStringLiteral("PCD images"), graphicClass);
    // Inserted only when the registry does not already hold the class.
    if (!GraphicFormats()->FindByClass(graphicClass))
        GraphicFormats()->InsertFormat(graphicClass, MakeGUID("{79E527F5-96BA-4C13-954F-853DF43834C5}"),
                                       QStringLiteral("pcd"), QStringLiteral("PCD images"));
}

void UnregisterQvPcdGraphic()
{
    TPicture::UnregisterGraphicClass(GraphicClassOf<TQvPCDGraphic>());
}
