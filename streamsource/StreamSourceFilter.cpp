/*
 * Implements a GStreamer base-source element that fills buffers by seeking and reading a COM
 * IStream, and wraps it in a COM filter created through the module's class factory. Each filter
 * owns one element and one shared TIStreamAsyncStream; the element gets its own shared_ptr to that
 * stream at construction, so Load only swaps the IStream inside it. Fill copies the shared_ptr
 * under the element's object lock, then positions and reads under the stream's recursive lock. The
 * element's caps follow the loaded media type. liveObjects and serverLocks decide DllCanUnloadNow,
 * and the element type is registered once per process and keeps its module loaded.
 */
#include "streamsource/StreamSourceFilter.h"

#include <gst/base/gstbasesrc.h>

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <memory>

namespace {

// Only TStreamSourceFilter's constructor and destructor change this count; factory objects are not
// counted.
std::atomic<int> liveObjects { 0 };
std::atomic<int> serverLocks { 0 };

// ---- The element -----------------------------------------------------------------------------

struct TStreamSourceElement {
    // Must stay the first member, so that pointers to GstBaseSrc, GObject and this struct can be
    // cast into one another, which Self relies on.
    GstBaseSrc parent;
    // A pointer to the shared_ptr, because GObject allocates the instance memory without running
    // C++ constructors or destructors.
    std::shared_ptr<TIStreamAsyncStream>* stream; // made in InstanceInit, freed in Finalize
    // Holds its own reference, replaced only through gst_caps_replace.
    GstCaps* caps; // under the object lock; null offers anything
};

struct TStreamSourceElementClass {
    GstBaseSrcClass parent;
};

constexpr char kTypeName[] = "TessaroStreamSource";
GstBaseSrcClass* parentClass = nullptr;

// A plain static_cast, valid only for instances of this element type.
TStreamSourceElement* Self(void* object)
{
    return static_cast<TStreamSourceElement*>(object);
}

// The copy taken under the object lock keeps the stream alive for the caller even if
// SetElementSource replaces it meanwhile.
std::shared_ptr<TIStreamAsyncStream> StreamOf(GstBaseSrc* source)
{
    GST_OBJECT_LOCK(source);
    std::shared_ptr<TIStreamAsyncStream> stream = *Self(source)->stream;
    GST_OBJECT_UNLOCK(source);
    return stream;
}

// Byte format makes the base class hand Fill byte offsets and lengths, and makes GetSize's answer
// a byte count.
void InstanceInit(GTypeInstance* instance, gpointer)
{
    TStreamSourceElement* self = Self(instance);
    self->stream = new std::shared_ptr<TIStreamAsyncStream>();
    self->caps = nullptr;
    gst_base_src_set_format(&self->parent, GST_FORMAT_BYTES);
}

// Frees the C++ state and then chains to the parent's finalize, stored by ClassInit.
void Finalize(GObject* object)
{
    TStreamSourceElement* self = Self(object);
    delete self->stream;
    self->stream = nullptr;
    gst_caps_replace(&self->caps, nullptr);
    G_OBJECT_CLASS(parentClass)->finalize(object);
}

// Always seekable, because Fill positions the stream itself for every offset.
gboolean IsSeekable(GstBaseSrc*)
{
    return TRUE;
}

// Answering FALSE on a missing stream, a failed Size or a negative size tells the base class that
// the size is unknown.
gboolean GetSize(GstBaseSrc* source, guint64* size)
{
    std::shared_ptr<TIStreamAsyncStream> stream = StreamOf(source);
    int64_t available = 0;
    if (!stream || FAILED(stream->Size(&available)) || available < 0)
        return FALSE;
    *size = static_cast<guint64>(available);
    return TRUE;
}

// The stored caps are referenced under the lock so that a concurrent SetElementCaps cannot free
// them; either branch returns one reference owned by the caller, and with a filter the filter's
// order is kept, so an ANY filter over audio/midi gives audio/midi.
GstCaps* GetCaps(GstBaseSrc* source, GstCaps* filter)
{
    GST_OBJECT_LOCK(source);
    GstCaps* caps = Self(source)->caps ? gst_caps_ref(Self(source)->caps) : gst_caps_new_any();
    GST_OBJECT_UNLOCK(source);
    if (filter) {
        GstCaps* both = gst_caps_intersect_full(filter, caps, GST_CAPS_INTERSECT_FIRST);
        gst_caps_unref(caps);
        caps = both;
    }
    return caps;
}

// Reads up to length bytes at offset into the buffer; length is clamped to INT32_MAX because Read
// takes an int32_t count.
GstFlowReturn Fill(GstBaseSrc* source, guint64 offset, guint length, GstBuffer* buffer)
{
    std::shared_ptr<TIStreamAsyncStream> stream = StreamOf(source);
    if (!stream) {
        GST_ELEMENT_ERROR(source, RESOURCE, NOT_FOUND, (nullptr), ("no stream was loaded"));
        return GST_FLOW_ERROR;
    }
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_WRITE))
        return GST_FLOW_ERROR;
    int32_t read = 0;
    // Position and read under one lock, so that no other reader moves the stream in between.
    stream->Lock();
    HRESULT result = stream->SetPointer(static_cast<int64_t>(offset));
    if (result == S_OK)
        result = stream->Read(map.data, static_cast<int32_t>(std::min<guint>(length, INT32_MAX)), false, &read);
    stream->Unlock();
    // Unmapped before the result is checked, so no return path leaves the buffer mapped.
    gst_buffer_unmap(buffer, &map);
    if (FAILED(result)) {
        GST_ELEMENT_ERROR(source, RESOURCE, READ, (nullptr), ("stream read failed with 0x%08x", unsigned(result)));
        return GST_FLOW_ERROR;
    }
    // An offset past the end makes SetPointer answer S_FALSE, which ends the stream here, as does
    // a read of zero bytes.
    if (result == S_FALSE || read <= 0)
        return GST_FLOW_EOS;
    // The buffer shrinks to the bytes actually read; a full 4096-byte read at offset 1000 gives
    // OFFSET 1000 and OFFSET_END 5096.
    gst_buffer_set_size(buffer, read);
    GST_BUFFER_OFFSET(buffer) = offset;
    GST_BUFFER_OFFSET_END(buffer) = offset + static_cast<guint64>(read);
    return GST_FLOW_OK;
}

void ClassInit(gpointer klass, gpointer)
{
    parentClass = static_cast<GstBaseSrcClass*>(g_type_class_peek_parent(klass));
    G_OBJECT_CLASS(klass)->finalize = Finalize;
    auto* element = GST_ELEMENT_CLASS(klass);
    // Static, so the template outlives the class that is given it through the static-template
    // call.
    static GstStaticPadTemplate output
        = GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS_ANY);
    gst_element_class_add_static_pad_template(element, &output);
    gst_element_class_set_static_metadata(element, "Quorvel Stream Source Filter", "Source",
        "Reads media from a stream the program hands to it", "Tessaro");
    auto* base = GST_BASE_SRC_CLASS(klass);
    base->is_seekable = IsSeekable;
    base->get_size = GetSize;
    base->get_caps = GetCaps;
    base->fill = Fill;
}

// A GStreamer type lives as long as the process and points into the code that registered it, so the copy of
// the module that registers the type stays loaded from then on.
void KeepModuleLoaded()
{
    // dladdr on this function finds the shared object holding this code; RTLD_NOLOAD only takes a
    // reference to an already loaded file, and RTLD_NODELETE keeps it mapped after any later
    // dlclose, so the returned handle need not be kept.
    Dl_info info {};
    if (dladdr(reinterpret_cast<void*>(&KeepModuleLoaded), &info) && info.dli_fname)
        dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

bool RegisterFactory()
{
    // A null plugin registers the factory for this process only; this runs on every
    // DllGetClassObject and DllRegisterServer call.
    return gst_element_register(nullptr, kStreamSourceFactoryName, GST_RANK_NONE, StreamSourceElementType());
}

void SetElementSource(GstElement* element, const std::shared_ptr<TIStreamAsyncStream>& stream)
{
    GST_OBJECT_LOCK(element);
    *Self(element)->stream = stream;
    GST_OBJECT_UNLOCK(element);
}

// gst_caps_replace takes its own reference, so the caller keeps and must drop its own; null clears
// the caps, which GetCaps then offers as ANY.
void SetElementCaps(GstElement* element, GstCaps* caps)
{
    GST_OBJECT_LOCK(element);
    gst_caps_replace(&Self(element)->caps, caps);
    GST_OBJECT_UNLOCK(element);
}

// What the media type offers, as caps; null (anything) for a plain byte stream.
GstCaps* CapsOf(const AM_MEDIA_TYPE& mediaType)
{
    if (mediaType.majortype == MEDIATYPE_Stream && mediaType.subtype == MEDIASUBTYPE_Midi)
        return gst_caps_new_empty_simple("audio/midi");
    return nullptr;
}

bool EnsureGStreamer()
{
    // Initialises GStreamer at most once; gst_init_check gets no command-line arguments.
    return gst_is_initialized() || gst_init_check(nullptr, nullptr, nullptr);
}

// ---- The class factory -----------------------------------------------------------------------

class TStreamSourceClassFactory : public ComObject<IClassFactory> {
public:
    HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        // Aggregation is refused, and any exception while building the filter is reported as
        // E_OUTOFMEMORY.
        if (outer)
            return CLASS_E_NOAGGREGATION;
        try {
            ComPtr<TStreamSourceFilter> filter = MakeComObject<TStreamSourceFilter>();
            return filter->QueryInterface(iid, object);
        } catch (...) {
            return E_OUTOFMEMORY;
        }
    }
    HRESULT LockServer(int32_t lock) override
    {
        // Any non-zero lock counts as locking.
        serverLocks += lock ? 1 : -1;
        return S_OK;
    }
};

} // namespace

// ---- Stream and filter -----------------------------------------------------------------------

void TIStreamAsyncStream::SetStream(IStream* stream)
{
    std::lock_guard guard(lock_);
    stream_ = ComPtr<IStream>::Retain(stream);
}

// Size takes the same lock again; with a 100-byte stream, 100 seeks to the end and answers S_OK
// while 101 answers S_FALSE, and a missing stream also gives S_FALSE through the failed Size.
HRESULT TIStreamAsyncStream::SetPointer(int64_t position)
{
    std::lock_guard guard(lock_);
    int64_t size = 0;
    if (position < 0 || FAILED(Size(&size)) || position > size)
        return S_FALSE;
    return stream_->Seek(position, STREAM_SEEK_SET, nullptr) < 0 ? S_FALSE : S_OK;
}

HRESULT TIStreamAsyncStream::Read(uint8_t* buffer, int32_t count, bool, int32_t* read)
{
    std::lock_guard guard(lock_);
    if (!stream_)
        return E_UNEXPECTED;
    uint32_t done = 0;
    // A negative count reads nothing; read receives whatever the stream delivered, even when the
    // result is a failure.
    const HRESULT result = stream_->Read(buffer, static_cast<uint32_t>(std::max(count, 0)), &done);
    if (read)
        *read = static_cast<int32_t>(done);
    return result;
}

HRESULT TIStreamAsyncStream::Size(int64_t* available)
{
    std::lock_guard guard(lock_);
    if (!stream_)
        return E_UNEXPECTED;
    STATSTG statistics;
    const HRESULT result = stream_->Stat(&statistics, STATFLAG_NONAME);
    if (FAILED(result))
        return result;
    // cbSize is unsigned and is clamped to INT64_MAX so it fits the signed size.
    const auto size = static_cast<int64_t>(std::min<uint64_t>(statistics.cbSize, INT64_MAX));
    if (available)
        *available = size;
    return S_OK;
}

GType StreamSourceElementType()
{
    // A function-local static, so within one loaded copy of this code the lookup and registration
    // run once, even with concurrent callers.
    static const GType type = [] {
        // A copy of the module loaded earlier may have registered the type already; it stays loaded for it.
        if (GType known = g_type_from_name(kTypeName))
            return known;
        // Fields in GTypeInfo order: class size, no base hooks, ClassInit, no class finalizer or
        // data, instance size, no preallocation, InstanceInit, and no value table.
        static const GTypeInfo info = {
            sizeof(TStreamSourceElementClass),
            nullptr,
            nullptr,
            ClassInit,
            nullptr,
            nullptr,
            sizeof(TStreamSourceElement),
            0,
            InstanceInit,
            nullptr,
        };
        const GType registered = g_type_register_static(GST_TYPE_BASE_SRC, kTypeName, &info, GTypeFlags(0));
        KeepModuleLoaded();
        return registered;
    }();
    return type;
}

TStreamSourceFilter::TStreamSourceFilter()
    : stream_(std::make_shared<TIStreamAsyncStream>())
{
    mediaType_.majortype = MEDIATYPE_Stream;
    // ref_sink takes over the floating reference, so the filter holds a full reference that the
    // destructor drops.
    element_ = GST_ELEMENT(gst_object_ref_sink(g_object_new(StreamSourceElementType(), nullptr)));
    // The element shares the filter's stream object, so a later Load reaches Fill without touching
    // the element again.
    SetElementSource(element_, stream_);
    ++liveObjects;
}

// The element finalises only when no pipeline holds it either; until then its own shared_ptr keeps
// the stream alive.
TStreamSourceFilter::~TStreamSourceFilter()
{
    gst_object_unref(element_);
    --liveObjects;
}

HRESULT TStreamSourceFilter::GetElement(GstElement** element)
{
    if (!element)
        return E_POINTER;
    *element = GST_ELEMENT(gst_object_ref(element_));
    return S_OK;
}

// lock_ serialises Load against GetCurFile; without a media type the filter offers a plain stream
// with a null subtype, which CapsOf turns into null caps, offered as ANY.
HRESULT TStreamSourceFilter::Load(const char16_t* name, IStream* stream, const AM_MEDIA_TYPE* mediaType)
{
    if (!stream)
        return E_POINTER;
    try {
        std::lock_guard guard(lock_);
        if (mediaType)
            mediaType_ = *mediaType;
        else
            mediaType_ = AM_MEDIA_TYPE { MEDIATYPE_Stream, GUID_NULL, 0, 0, 0, GUID_NULL };
        stream_->SetStream(stream);
        name_ = name ? std::u16string(name) : std::u16string();
        loaded_ = true;
        GstCaps* caps = CapsOf(mediaType_);
        SetElementCaps(element_, caps);
        // SetElementCaps took its own reference, so the one from CapsOf is dropped here.
        if (caps)
            gst_caps_unref(caps);
        return S_OK;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT TStreamSourceFilter::GetCurFile(char16_t** name, AM_MEDIA_TYPE* mediaType)
{
    if (!name)
        return E_POINTER;
    std::lock_guard guard(lock_);
    *name = loaded_ ? SysAllocStringLen(name_.data(), static_cast<uint32_t>(name_.size())) : nullptr;
    if (mediaType)
        *mediaType = mediaType_;
    return S_OK;
}

// ---- Module entry points ---------------------------------------------------------------------

#define STREAMSOURCE_EXPORT extern "C" __attribute__((visibility("default")))

STREAMSOURCE_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    // Only the stream-source class is served; GStreamer is initialised and the factory registered
    // before a class factory is handed out.
    if (!(clsid == CLSID_StreamSourceFilter))
        return CLASS_E_CLASSNOTAVAILABLE;
    try {
        if (!EnsureGStreamer() || !RegisterFactory())
            return E_FAIL;
        ComPtr<TStreamSourceClassFactory> factory = MakeComObject<TStreamSourceClassFactory>();
        return factory->QueryInterface(iid, object);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

STREAMSOURCE_EXPORT HRESULT DllCanUnloadNow()
{
    // S_OK only when no filter is alive and no server lock is held.
    return liveObjects == 0 && serverLocks == 0 ? S_OK : S_FALSE;
}

STREAMSOURCE_EXPORT HRESULT DllRegisterServer()
{
    return EnsureGStreamer() && RegisterFactory() ? S_OK : E_FAIL;
}

STREAMSOURCE_EXPORT HRESULT DllUnregisterServer()
{
    if (!EnsureGStreamer())
        return E_FAIL;
    GstRegistry* registry = gst_registry_get();
    // The lookup returns a reference, dropped after removal; an absent feature still answers S_OK.
    if (GstPluginFeature* feature = gst_registry_lookup_feature(registry, kStreamSourceFactoryName)) {
        gst_registry_remove_feature(registry, feature);
        gst_object_unref(feature);
    }
    return S_OK;
}
