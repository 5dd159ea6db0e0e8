/*
 * Turns failing HRESULT codes into exceptions, and finds and links pads of GStreamer elements
 * under DirectShow-style names. FindPin and its in/out forms look up a pad by direction and index.
 * ConnectFilters links the first source pad of one element to the first sink pad of another inside
 * a bin. It raises through CheckDirectShowResult when a pad is missing, an element is not a child
 * of the bin, or the link fails.
 */
#include "foundation/media/QvDirectShowUtils.h"

#include "platform/vcl/SysUtils.h"

QString GetDirectShowErrorText(HRESULT code)
{
    return MediaErrorText(code);
}

void CheckDirectShowResult(HRESULT code)
{
    if (SUCCEEDED(code))
        return;
    // The error text is looked up only for failing codes.
    CheckDirectShowResult(code, GetDirectShowErrorText(code));
}

void CheckDirectShowResult(HRESULT code, const QString& text)
{
    if (SUCCEEDED(code))
        return;
    // The cast shows a failing code, whose sign bit is set, as eight hex digits instead of a
    // negative number.
    throw Exception(QStringLiteral("Error: h%1. %2").arg(QString::number(static_cast<uint32_t>(code), 16), text));
}

TGstRef<GstPad> FindPin(GstElement* filter, GstPadDirection direction, int index)
{
    return FindPad(filter, direction, index);
}

TGstRef<GstPad> GetInPin(GstElement* filter, int index)
{
    return FindPin(filter, GST_PAD_SINK, index);
}

TGstRef<GstPad> GetOutPin(GstElement* filter, int index)
{
    return FindPin(filter, GST_PAD_SRC, index);
}

void ConnectFilters(GstBin* graph, GstElement* source, GstElement* target)
{
    TGstRef<GstPad> out = GetOutPin(source, 0);
    TGstRef<GstPad> in = GetInPin(target, 0);
    // A missing pad raises the E_POINTER error before any link is tried.
    if (!out || !in)
        CheckDirectShowResult(E_POINTER);
    // Elements outside the graph cannot be linked there, whatever their own parents are.
    if (GST_OBJECT_PARENT(source) != GST_OBJECT(graph) || GST_OBJECT_PARENT(target) != GST_OBJECT(graph))
        CheckDirectShowResult(MediaLinkErrorCode(GST_PAD_LINK_WRONG_HIERARCHY));
    CheckDirectShowResult(MediaLinkErrorCode(gst_pad_link(out.Get(), in.Get())));
}
