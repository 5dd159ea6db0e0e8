#pragma once
// Sound files for the player tests, made by GStreamer's own encoders from a test tone, and a sink setting
// that the test can change even when the environment fixes one.

#include <QByteArray>
#include <QString>

namespace soundtest {

// Seconds of a 440 Hz tone into Path through the encoder chain ("wavenc", "lamemp3enc ! xingmux", ...);
// false when the pipeline failed.
bool Encode(const QString& path, double seconds, const QString& encoderChain, int rate = 22050);
// A format-0 MIDI file: one note of about Seconds at 120 beats a minute.
QByteArray MidiFile(double seconds);

// Replaces the audio sink description for the life of the object (the environment variable too).
class SinkOverride {
public:
    explicit SinkOverride(const QByteArray& description);
    ~SinkOverride();

private:
    QByteArray old_;
    bool hadOld_;
};

} // namespace soundtest
