#pragma once
// Media information: readers that learn a sound file's length from its headers, a registry of reader
// classes by file extension, and GetMediaDuration. The registry is filled with the standard readers (WAV,
// MP3, WMA, MIDI) on first use and only read afterwards; readers are made per call, on the caller's thread.

#include "platform/com/ComBase.h"
#include "platform/vcl/Classes.h"

#include <QString>

TESSARO_DECLARE_EXCEPTION(EMediaInfoException, Exception);

// The base interface of every reader; no operations of its own.
class IMediaInfo : public IUnknown {
public:
    static constexpr GUID IID = MakeGUID("{3D6638FE-9DCB-4284-AD62-03392D067A77}");

protected:
    ~IMediaInfo() = default;
};

class IMediaDuration : public IUnknown {
public:
    static constexpr GUID IID = MakeGUID("{6A7E8AF7-C751-4F96-9F2B-790EBDA6C947}");
    // Seconds; 0 when the reader found none.
    virtual double GetDuration() = 0;

protected:
    ~IMediaDuration() = default;
};

// A reader over a stream it does not own. Each reader parses the stream in its constructor and raises when
// the content is not what it reads.
class TMediaInfoObject : public ComObject<IMediaInfo> {
public:
    explicit TMediaInfoObject(TStream* stream)
        : stream_(stream)
    {
    }
    TStream* Stream() const { return stream_; }

protected:
    TStream* stream_;
};

// A reader that offers the duration it found.
class TMediaDurationObject : public TMediaInfoObject, public IMediaDuration {
public:
    using TMediaInfoObject::TMediaInfoObject;
    HRESULT QueryInterface(REFIID iid, void** object) override { return TMediaInfoObject::QueryInterface(iid, object); }
    uint32_t AddRef() override { return TMediaInfoObject::AddRef(); }
    uint32_t Release() override { return TMediaInfoObject::Release(); }
    double GetDuration() override { return duration_; }

protected:
    bool QueryOtherInterface(REFIID iid, void** object) override;
    double duration_ = 0;
};

// A reader class: makes a reader over a stream (the reader parses at once and may raise).
using TMediaInfoClass = ComPtr<IMediaInfo> (*)(TStream* stream);

template <class T> ComPtr<IMediaInfo> MediaInfoClassOf(TStream* stream)
{
    return ComPtr<IMediaInfo>::Adopt(new T(stream));
}

class TMediaInfoItem : public TCollectionItem {
public:
    using TCollectionItem::TCollectionItem;
    const char* className() const override { return "TMediaInfoItem"; }
    QString DisplayName() const override { return name_; }
    // True when one of the extension parts equals Ext (no dot), compared as file names without regard to case.
    bool HasExtension(const QString& ext) const;

    const QString& Name() const { return name_; }
    void SetName(const QString& name) { name_ = name; }
    // Extensions without dots separated by ";"; a part in double quotes may contain ";".
    const QString& Extensions() const { return extensions_; }
    void SetExtensions(const QString& extensions) { extensions_ = extensions; }
    TMediaInfoClass InfoClass() const { return infoClass_; }
    void SetInfoClass(TMediaInfoClass infoClass) { infoClass_ = infoClass; }

private:
    QString name_;
    QString extensions_;
    TMediaInfoClass infoClass_ = nullptr;
};

class TMediaInfoCollection : public TCollection {
public:
    TMediaInfoCollection();
    const char* className() const override { return "TMediaInfoCollection"; }
    TMediaInfoItem* Items(int index) const { return static_cast<TMediaInfoItem*>(TCollection::Items(index)); }
    // The first item, in registration order, that reads Ext; null when none.
    TMediaInfoItem* FindByExtension(const QString& ext) const;
};

// The process-wide registry, made on first use with WAVE, MP3, WMA and MIDI registered in that order.
TMediaInfoCollection* MediaInfoCollection();
void RegisterMediaInfoClass(TMediaInfoClass infoClass, const QString& name, const QString& extensions);
TMediaInfoClass FindMediaInfoClass(const QString& ext);
// Info is null when nobody reads Ext; the reader's errors propagate.
void CreateMediaInfo(const QString& ext, TStream* stream, ComPtr<IMediaInfo>& info);
// The duration of a sound file in seconds; 0 when it is unknown for any reason. Never raises. Anything but
// a regular file (a folder, a FIFO, a device) counts as missing and is not opened.
double GetMediaDuration(const QString& fileName);
[[noreturn]] void RaiseMediaInfoError(const QString& message);

// "WAVE": RIFF WAVE files, from the "fact" sample count or the data size.
class TWAVInfoObject : public TMediaDurationObject {
public:
    explicit TWAVInfoObject(TStream* stream);

private:
    struct Chunk {
        int64_t DataPosition = 0;
        uint32_t Size = 0;
    };
    // Walks the chunks after the RIFF header; the stream position is restored afterwards.
    bool TestChunk(const char (&id)[5], Chunk& chunk);
    Chunk FindChunk(const char (&id)[5]);
    // The first Count bytes of the chunk's data; the stream read error when the chunk is smaller.
    void ReadChunkData(const Chunk& chunk, void* buffer, int64_t count);
};

// "WMA": ASF files, from the file properties of the header object.
class TWMAInfoObject : public TMediaDurationObject {
public:
    explicit TWMAInfoObject(TStream* stream);
};

// "MIDI": Standard MIDI Files, from their events and tempo map (QvMIDIInfo); playing them is the sound
// player's business.
class TMIDIInfoObject : public TMediaDurationObject {
public:
    explicit TMIDIInfoObject(TStream* stream);
};
