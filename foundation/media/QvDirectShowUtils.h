#pragma once
// The small routines through which the sound player talks to media pipelines:
// failed result codes become exceptions with GStreamer's own text, pads ("pins") are found by direction
// and position, and two elements are linked directly. Callable from any thread.

#include "platform/media/GstMedia.h"

#include <QString>

// GStreamer's text for one of our media result codes; empty for a code it does not know.
QString GetDirectShowErrorText(HRESULT code);

// Nothing for a success code (S_FALSE included); otherwise raises Exception "Error: h%x. %s" with the code in
// lower-case hexadecimal and the error text. The second form carries the text GStreamer gave for this very
// failure (a bus error message), which says more than the text of the code.
void CheckDirectShowResult(HRESULT code);
void CheckDirectShowResult(HRESULT code, const QString& text);

// The pad at Index (0 = the first) among the filter's pads of Direction; null when there is none.
TGstRef<GstPad> FindPin(GstElement* filter, GstPadDirection direction, int index);
TGstRef<GstPad> GetInPin(GstElement* filter, int index);
TGstRef<GstPad> GetOutPin(GstElement* filter, int index);

// Links the first output pad of Source to the first input pad of Target; both must be in Graph. A missing
// pad fails with E_POINTER, a refused link with its link code, both through CheckDirectShowResult.
void ConnectFilters(GstBin* graph, GstElement* source, GstElement* target);
