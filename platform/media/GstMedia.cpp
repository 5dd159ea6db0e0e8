/*
 * Implements the GStreamer base. MediaInitialize runs once per process: it starts GStreamer, pins
 * decoder ranks and, in leak-checked builds, keeps one MIDI synthesizer alive. Error domains,
 * pad-link results, state-change failures and time-outs are packed into one code space, which
 * MediaErrorText turns back into GStreamer's text. The file also holds element and pad helpers, a
 * state change that waits on the pipeline's bus, and the audio sink setting with its environment
 * override. MakeElement, CreateAudioSink and MediaErrorText (for the four GStreamer domains) call
 * MediaInitialize first, so they can raise its failure. The sink setting is the only shared
 * mutable state, guarded by its own mutex.
 */
#include "GstMedia.h"

#include "platform/vcl/SysUtils.h"

#include <QByteArray>

#include <chrono>
#include <mutex>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

constexpr uint32_t kMediaErrorBase = 0x80041000u;
enum ErrorKind : uint32_t {
    KindCore = 1,
    KindLibrary = 2,
    KindResource = 3,
    KindStream = 4,
    KindLink = 5,
    KindState = 6,
    KindTimeout = 7,
};

HRESULT MakeCode(ErrorKind kind, uint32_t code)
{
    // The kind goes into bits 8 to 11 and only the low byte of the code is kept. For example, kind
    // 4 (stream) with code 3 gives 0x80041403.
    return static_cast<HRESULT>(kMediaErrorBase | (kind << 8) | (code & 0xFFu));
}

// Function-local statics are created on first use, so the mutex and the setting exist before any
// caller touches them, whatever the order of static initialisation.
std::mutex& SinkMutex()
{
    static std::mutex mutex;
    return mutex;
}

QString& SinkSetting()
{
    static QString setting = QStringLiteral("autoaudiosink");
    return setting;
}

// Decoders we rely on win over any other decoder of the same format, whatever ranks the installed plugins carry.
void PinRanks()
{
    struct Pin {
        const char* feature;
        guint rank;
    };
    // One above GST_RANK_PRIMARY, so autoplugging, which prefers the highest rank, picks this
    // decoder over any primary decoder of the same caps.
    static const Pin pins[] = {
        { "mpg123audiodec", GST_RANK_PRIMARY + 1 },
    };
    GstRegistry* registry = gst_registry_get();
    for (const Pin& pin : pins) {
        // A feature that is not installed is skipped. The lookup returns a reference, which is
        // dropped once the rank is set.
        if (GstPluginFeature* feature = gst_registry_lookup_feature(registry, pin.feature)) {
            gst_plugin_feature_set_rank(feature, pin.rank);
            gst_object_unref(feature);
        }
    }
}

// The MIDI decoder's instrument library registers its types and property tables when the first
// synthesizer is made, on whichever streaming thread makes it, and leaves part of them unreachable
// when the last synthesizer goes (the next one registers them again). Leak-checked builds make a
// synthesizer here with leak tracking off and keep it for the life of the process, so those tables
// are made once, never reported, while every later allocation is.
void MakeProcessWideMidiTables()
{
#if defined(__SANITIZE_ADDRESS__)
    __lsan::ScopedDisabler disabler;
    // The static is initialised only on the first call, under the disabler. gst_object_ref_sink
    // turns the floating reference into one the static keeps. When fluiddec is missing the keeper
    // is null and nothing happens.
    static GstElement* const keeper = [] {
        GstElement* decoder = gst_element_factory_make("fluiddec", nullptr);
        if (decoder)
            gst_object_ref_sink(decoder);
        return decoder;
    }();
    (void)keeper;
#endif
}

} // namespace

const HRESULT MEDIA_E_STATE_CHANGE = MakeCode(KindState, GST_STATE_CHANGE_FAILURE);
const HRESULT MEDIA_E_TIMEOUT = MakeCode(KindTimeout, 0);

void MediaInitialize()
{
    static std::once_flag once;
    // Kept static because call_once never runs the lambda again, so every later call must rethrow
    // the stored text.
    static QString failure;
    std::call_once(once, [] {
        GError* error = nullptr;
        if (!gst_init_check(nullptr, nullptr, &error)) {
            failure = QString::fromUtf8(error ? error->message : "GStreamer could not be initialised");
            g_clear_error(&error);
            return;
        }
        PinRanks();
        MakeProcessWideMidiTables();
    });
    // Each call after a failed start throws again, not just the first.
    if (!failure.isEmpty())
        throw Exception(failure);
}

HRESULT MediaErrorCode(const GError* error)
{
    // A null error and an error from any other domain both map to the core "failed" code.
    if (!error)
        return MakeCode(KindCore, GST_CORE_ERROR_FAILED);
    const auto code = static_cast<uint32_t>(error->code);
    if (error->domain == GST_CORE_ERROR)
        return MakeCode(KindCore, code);
    if (error->domain == GST_LIBRARY_ERROR)
        return MakeCode(KindLibrary, code);
    if (error->domain == GST_RESOURCE_ERROR)
        return MakeCode(KindResource, code);
    if (error->domain == GST_STREAM_ERROR)
        return MakeCode(KindStream, code);
    return MakeCode(KindCore, GST_CORE_ERROR_FAILED);
}

HRESULT MediaLinkErrorCode(GstPadLinkReturn result)
{
    // GST_PAD_LINK_OK maps to 0, which is S_OK.
    if (result == GST_PAD_LINK_OK)
        return 0;
    // Link failures are negative (-1 to -6), so they are negated to fit the byte. For example,
    // GST_PAD_LINK_NOFORMAT (-4) gives 0x80041504.
    return MakeCode(KindLink, static_cast<uint32_t>(-result));
}

QString MediaErrorText(HRESULT code)
{
    const auto value = static_cast<uint32_t>(code);
    // Any code outside our base, including S_OK, yields an empty text.
    if ((value & 0xFFFFF000u) != kMediaErrorBase)
        return {};
    const uint32_t kind = (value >> 8) & 0xFu;
    const int detail = static_cast<int>(value & 0xFFu);
    GQuark domain = 0;
    switch (kind) {
    case KindCore:
        domain = GST_CORE_ERROR;
        break;
    case KindLibrary:
        domain = GST_LIBRARY_ERROR;
        break;
    case KindResource:
        domain = GST_RESOURCE_ERROR;
        break;
    case KindStream:
        domain = GST_STREAM_ERROR;
        break;
    case KindLink:
        // Only 1 to 6 are negated pad-link results; anything else has no name.
        if (detail >= 1 && detail <= 6)
            return QString::fromUtf8(gst_pad_link_get_name(static_cast<GstPadLinkReturn>(-detail)));
        return {};
    case KindState:
        return detail == GST_STATE_CHANGE_FAILURE
            ? QString::fromUtf8(gst_element_state_change_return_get_name(GST_STATE_CHANGE_FAILURE))
            : QString();
    case KindTimeout:
        return QStringLiteral("timeout");
    default:
        return {};
    }
    // Only the core, library, resource and stream kinds get here. gst_error_get_message needs
    // GStreamer started, so this call may raise.
    MediaInitialize();
    gchar* text = gst_error_get_message(domain, detail);
    QString result = QString::fromUtf8(text);
    g_free(text);
    return result;
}

TGstRef<GstElement> MakeElement(const char* factoryName, const char* name)
{
    MediaInitialize();
    GstElement* element = gst_element_factory_make(factoryName, name);
    // A new element carries a floating reference. ref_sink makes it an ordinary one that the
    // handle then adopts.
    return TGstRef<GstElement>::Adopt(element ? GST_ELEMENT(gst_object_ref_sink(element)) : nullptr);
}

TGstRef<GstPad> FindPad(GstElement* element, GstPadDirection direction, int index)
{
    if (!element || index < 0)
        return {};
    GstIterator* pads = gst_element_iterate_pads(element);
    TGstRef<GstPad> found;
    int seen = 0;
    GValue item = G_VALUE_INIT;
    bool done = false;
    while (!done) {
        switch (gst_iterator_next(pads, &item)) {
        case GST_ITERATOR_OK: {
            auto* pad = GST_PAD(g_value_get_object(&item));
            // Only pads of the wanted direction are counted. For example, index 1 finds the second
            // source pad, however many sink pads lie between.
            if (GST_PAD_DIRECTION(pad) == direction && seen++ == index) {
                // Retained because the iterator's reference is dropped by g_value_reset just
                // below.
                found = TGstRef<GstPad>::Retain(pad);
                done = true;
            }
            g_value_reset(&item);
            break;
        }
        case GST_ITERATOR_RESYNC:
            // The pad list changed while we walked it: count again from the start.
            gst_iterator_resync(pads);
            seen = 0;
            break;
        default:
            done = true;
            break;
        }
    }
    g_value_unset(&item);
    gst_iterator_free(pads);
    return found;
}

GstPadLinkReturn LinkFirstPads(GstElement* source, GstElement* target)
{
    TGstRef<GstPad> out = FindPad(source, GST_PAD_SRC, 0);
    TGstRef<GstPad> in = FindPad(target, GST_PAD_SINK, 0);
    if (!out || !in)
        return GST_PAD_LINK_NOFORMAT;
    return gst_pad_link(out.Get(), in.Get());
}

namespace {

TMediaResult ResultOfError(GstMessage* message)
{
    GError* error = nullptr;
    gst_message_parse_error(message, &error, nullptr);
    TMediaResult result { MediaErrorCode(error), QString::fromUtf8(error ? error->message : "") };
    g_clear_error(&error);
    return result;
}

} // namespace

TMediaResult SetPipelineStateAndWait(GstElement* pipeline, GstState state, int timeoutMs)
{
    using Clock = std::chrono::steady_clock;
    // The deadline is taken before the state change, so the timeout covers the whole call, not
    // just the wait.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    auto bus = TGstRef<GstBus>::Adopt(gst_element_get_bus(pipeline));
    const GstStateChangeReturn change = gst_element_set_state(pipeline, state);
    if (change == GST_STATE_CHANGE_FAILURE) {
        // Popping removes the error from the bus, so any later reader of the bus no longer sees
        // it.
        if (auto error = TGstRef<GstMessage>::Adopt(gst_bus_pop_filtered(bus.Get(), GST_MESSAGE_ERROR)))
            return ResultOfError(error.Get());
        return { MEDIA_E_STATE_CHANGE, MediaErrorText(MEDIA_E_STATE_CHANGE) };
    }
    // SUCCESS or NO_PREROLL: the state was reached at once. An error already posted still fails
    // the call.
    if (change != GST_STATE_CHANGE_ASYNC) {
        if (auto error = TGstRef<GstMessage>::Adopt(gst_bus_pop_filtered(bus.Get(), GST_MESSAGE_ERROR)))
            return ResultOfError(error.Get());
        return {};
    }
    const auto wanted = static_cast<GstMessageType>(GST_MESSAGE_ERROR | GST_MESSAGE_ASYNC_DONE | GST_MESSAGE_EOS);
    for (;;) {
        // Computed in nanoseconds because that is the unit of GstClockTime for the timed pop.
        const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - Clock::now()).count();
        // With timeoutMs 0 an asynchronous change reports a timeout at once, without popping
        // anything.
        if (left <= 0)
            return { MEDIA_E_TIMEOUT, MediaErrorText(MEDIA_E_TIMEOUT) };
        auto message = TGstRef<GstMessage>::Adopt(
            gst_bus_timed_pop_filtered(bus.Get(), static_cast<GstClockTime>(left), wanted));
        if (!message)
            return { MEDIA_E_TIMEOUT, MediaErrorText(MEDIA_E_TIMEOUT) };
        if (GST_MESSAGE_TYPE(message.Get()) == GST_MESSAGE_ERROR)
            return ResultOfError(message.Get());
        // Both ASYNC_DONE and EOS count as arrival.
        return {};
    }
}

double QueryDurationSeconds(GstElement* pipeline)
{
    gint64 duration = -1;
    // A failed query and a negative duration both give -1. Otherwise nanoseconds are divided by
    // GST_SECOND: 2500000000 becomes 2.5.
    if (!gst_element_query_duration(pipeline, GST_FORMAT_TIME, &duration) || duration < 0)
        return -1.0;
    return static_cast<double>(duration) / GST_SECOND;
}

QString AudioSinkDescription()
{
    const QByteArray fromEnvironment = qgetenv("TESSARO_AUDIO_SINK");
    // A variable that is empty or only whitespace is ignored. A non-blank value is returned as it
    // stands, untrimmed.
    if (!fromEnvironment.trimmed().isEmpty())
        return QString::fromUtf8(fromEnvironment);
    std::lock_guard lock(SinkMutex());
    return SinkSetting();
}

void SetAudioSinkDescription(const QString& description)
{
    std::lock_guard lock(SinkMutex());
    // A blank description restores the default rather than storing an unusable setting.
    SinkSetting() = description.trimmed().isEmpty() ? QStringLiteral("autoaudiosink") : description;
}

TGstRef<GstElement> CreateAudioSink()
{
    MediaInitialize();
    const QByteArray description = AudioSinkDescription().toUtf8();
    GError* error = nullptr;
    // TRUE ghosts unlinked pads, so a description of several elements still offers a sink pad.
    // FATAL_ERRORS makes a missing element or property an error instead of a partial bin.
    GstElement* sink = gst_parse_bin_from_description_full(
        description.constData(), TRUE, nullptr, GST_PARSE_FLAG_FATAL_ERRORS, &error);
    // On any error, whatever the parser built is dropped and a null handle is returned.
    if (error) {
        g_clear_error(&error);
        if (sink)
            gst_object_unref(sink);
        return {};
    }
    return TGstRef<GstElement>::Adopt(sink ? GST_ELEMENT(gst_object_ref_sink(sink)) : nullptr);
}
