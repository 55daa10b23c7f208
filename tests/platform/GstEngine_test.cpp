// The GStreamer pipeline itself, playing into a sink that keeps every sample
// (as fast as the decoder goes): what a listener hears from the start of a
// song. A WMA decoder's priming frame is dropped, the song's own silence is
// kept, and the first kept sample is due at once (a sink fills no gap
// before it).

#include "../music/AudioFixtures.h"
#include "GstEngine.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gst/gst.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

namespace {

// 0.2 s of digital silence, a tone to 0.4 s, silence to 0.55 s, a tone to
// 0.8 s: loud from the first sample of each tone.
constexpr const char* kSignal =
    "aevalsrc=0.5*cos(2*PI*440*t)*(between(t\\,0.2\\,0.4)+gte(t\\,0.55)):d=0.8:s=%1";
// A tone's onset: its first sample of half its level (the codec's pre-echo
// stays far below). Silence: below -20 dB (pre-echo included).
constexpr float kOnset = 0.25f;
constexpr float kQuiet = 0.1f;

QString MakeSong(const QString& path, int rate, const QStringList& codec) {
    QProcess p;
    p.start("ffmpeg", QStringList{"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                  QString::fromLatin1(kSignal).arg(rate)} +
                          codec + QStringList{path});
    if (!p.waitForFinished(60000)) return QStringLiteral("ffmpeg did not finish");
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QString::fromLocal8Bit(p.readAllStandardError());
    return QString();
}

// What reached the sink: mono float samples, the stream's rate, and the
// running time of the first buffer (when the sink would play it).
class TCapture {
public:
    TCapture() {
        m_bin = gst_parse_bin_from_description(
            "audioconvert ! audio/x-raw,format=F32LE,layout=interleaved,channels=1 ! "
            "fakesink name=out sync=false",
            TRUE, nullptr);
        GstElement* out = gst_bin_get_by_name(GST_BIN(m_bin), "out");
        GstPad* pad = gst_element_get_static_pad(out, "sink");
        gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, &TCapture::OnBuffer, this, nullptr);
        gst_object_unref(pad);
        gst_object_unref(out);
    }

    GstElement* Sink() const { return m_bin; }

    void Clear() {
        std::lock_guard lock(m_mutex);
        m_samples.clear();
        m_firstRunningTime = GST_CLOCK_TIME_NONE;
    }

    std::vector<float> Samples() {
        std::lock_guard lock(m_mutex);
        return m_samples;
    }
    int Rate() {
        std::lock_guard lock(m_mutex);
        return m_rate;
    }
    GstClockTime FirstRunningTime() {
        std::lock_guard lock(m_mutex);
        return m_firstRunningTime;
    }

private:
    static GstPadProbeReturn OnBuffer(GstPad* pad, GstPadProbeInfo* info, gpointer data) {
        auto* self = static_cast<TCapture*>(data);
        GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
        std::lock_guard lock(self->m_mutex);
        if (!GST_CLOCK_TIME_IS_VALID(self->m_firstRunningTime) && self->m_samples.empty()) {
            if (GstEvent* event = gst_pad_get_sticky_event(pad, GST_EVENT_SEGMENT, 0)) {
                const GstSegment* segment = nullptr;
                gst_event_parse_segment(event, &segment);
                self->m_firstRunningTime = gst_segment_to_running_time(
                    segment, GST_FORMAT_TIME, GST_BUFFER_PTS(buffer));
                gst_event_unref(event);
            }
            if (GstCaps* caps = gst_pad_get_current_caps(pad)) {
                gst_structure_get_int(gst_caps_get_structure(caps, 0), "rate", &self->m_rate);
                gst_caps_unref(caps);
            }
        }
        GstMapInfo map;
        if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
            const auto* f = reinterpret_cast<const float*>(map.data);
            self->m_samples.insert(self->m_samples.end(), f, f + map.size / sizeof(float));
            gst_buffer_unmap(buffer, &map);
        }
        return GST_PAD_PROBE_OK;
    }

    GstElement* m_bin = nullptr;
    std::mutex m_mutex;
    std::vector<float> m_samples;
    int m_rate = 0;
    GstClockTime m_firstRunningTime = GST_CLOCK_TIME_NONE;
};

// The engine's reports, waited on.
class TReports {
public:
    TEngineSink Sink() {
        return [this](const TEngineEvent& event) {
            std::lock_guard lock(m_mutex);
            if (event.kind == TEngineEvent::Ended) ++m_ended;
            if (event.kind == TEngineEvent::Error) ++m_errors;
            m_changed.notify_all();
        };
    }
    // Waits (up to a generous deadline) for the `count`th end or an error.
    bool WaitEnded(int count) {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, std::chrono::seconds(30),
                           [&] { return m_ended >= count || m_errors > 0; });
        return m_ended >= count && m_errors == 0;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_ended = 0;
    int m_errors = 0;
};

// Seconds from the first sample to the first onset at or after `from`
// seconds; -1 when none.
double Onset(const std::vector<float>& samples, int rate, double from) {
    for (size_t i = size_t(from * rate); i < samples.size(); ++i)
        if (std::fabs(samples[i]) >= kOnset) return double(i) / rate;
    return -1;
}

float Peak(const std::vector<float>& samples, int rate, double from, double to) {
    float peak = 0;
    for (size_t i = size_t(from * rate); i < std::min(samples.size(), size_t(to * rate)); ++i)
        peak = std::max(peak, std::fabs(samples[i]));
    return peak;
}

struct TSongCase {
    const char* name;
    int rate;
    QStringList codec;
};

// A decoder's priming frame (512 to 2048 samples by the rate: 32 to 46 ms)
// would move every onset later by that much; the tolerance is far below it.
TEST(GstEngine, TheSongStartsAtItsFirstSampleAndKeepsItsSilence) {
    if (!fixtures::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    ASSERT_TRUE(gst_init_check(nullptr, nullptr, nullptr));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const TSongCase cases[] = {
        {"song.wav", 44100, {"-c:a", "pcm_s16le"}},
        {"song44.wma", 44100, {"-c:a", "wmav2", "-b:a", "64k"}},
        {"song22.wma", 22050, {"-c:a", "wmav2", "-b:a", "32k"}},
        {"song16.wma", 16000, {"-c:a", "wmav1", "-b:a", "32k"}},
    };
    constexpr double kTolerance = 0.005;
    for (const TSongCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.path() + "/" + c.name;
        const QString error = MakeSong(path, c.rate, c.codec);
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();

        TCapture capture;
        TReports reports;
        std::string failure;
        std::unique_ptr<IAudioEngine> engine(CreateGstEngine(capture.Sink(), &failure));
        ASSERT_TRUE(engine) << failure;
        engine->SetSink(reports.Sink());
        gchar* uri = gst_filename_to_uri(path.toLocal8Bit().constData(), nullptr);
        engine->Load(uri, 1, true);
        g_free(uri);
        ASSERT_TRUE(reports.WaitEnded(1));

        // Played, then played again from its start (the end's Play seeks to 0).
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round == 0 ? "first play" : "played again");
            const std::vector<float> samples = capture.Samples();
            const int rate = capture.Rate();
            ASSERT_EQ(rate, c.rate);
            // Due at once: no silence is put before the first kept sample.
            EXPECT_NEAR(double(capture.FirstRunningTime()) / GST_SECOND, 0.0, 0.001);
            // The leading silence is the song's: kept, and only it.
            EXPECT_LT(Peak(samples, rate, 0, 0.15), kQuiet);
            EXPECT_NEAR(Onset(samples, rate, 0), 0.2, kTolerance);
            // Silence after the first notes is kept where it is.
            EXPECT_LT(Peak(samples, rate, 0.43, 0.53), kQuiet);
            EXPECT_NEAR(Onset(samples, rate, 0.42), 0.55, kTolerance);
            EXPECT_GT(Peak(samples, rate, 0.6, 0.75), 0.4f);
            if (round == 1) break;
            capture.Clear();
            engine->Play();
            ASSERT_TRUE(reports.WaitEnded(2));
        }
        engine->SetSink(nullptr);
    }
}

} // namespace
