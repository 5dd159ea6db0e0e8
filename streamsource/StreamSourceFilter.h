#pragma once
// The stream-source module: a GStreamer source element whose bytes come from a COM stream given to it through
// IStreamSourceLoad, offered as a COM class (TStreamSourceFilter) through DllGetClassObject. The program
// creates filters through the class factory; the element is registered with GStreamer at rank NONE, so
// automatic pipeline building never picks it. Any thread may call the filter; the element's streaming
// thread reads the stream while the caller may load another one.

#include "streamsource/StreamSourceFilterIntf.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

// The filter's stream: serialises positioning and reads on its own lock.
class TIStreamAsyncStream {
public:
    // Keeps Stream with a reference and releases the one held before.
    void SetStream(IStream* stream);
    // S_FALSE when Position is negative or beyond the stream's size; otherwise seeks there and answers S_OK.
    HRESULT SetPointer(int64_t position);
    // The stream's own result; Align is ignored.
    HRESULT Read(uint8_t* buffer, int32_t count, bool align, int32_t* read);
    // The stream's size, also stored in Available.
    HRESULT Size(int64_t* available);
    uint32_t Alignment() const { return 1; }
    void Lock() { lock_.lock(); }
    void Unlock() { lock_.unlock(); }

private:
    std::recursive_mutex lock_;
    ComPtr<IStream> stream_;
};

class TStreamSourceFilter : public ComObject<IBaseFilter, IStreamSourceLoad> {
public:
    TStreamSourceFilter();

    HRESULT GetElement(GstElement** element) override;
    HRESULT Load(const char16_t* name, IStream* stream, const AM_MEDIA_TYPE* mediaType) override;
    HRESULT GetCurFile(char16_t** name, AM_MEDIA_TYPE* mediaType) override;

protected:
    ~TStreamSourceFilter() override;

private:
    std::mutex lock_;
    GstElement* element_ = nullptr;
    std::shared_ptr<TIStreamAsyncStream> stream_;
    AM_MEDIA_TYPE mediaType_ {};
    std::u16string name_;
    bool loaded_ = false;
};

// The element type, registered with GStreamer once per process.
GType StreamSourceElementType();
