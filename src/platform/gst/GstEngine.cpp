// The GStreamer pipeline behind TGstMediaPlayer: playbin for audio only,
// playing into pulsesink with a short buffer (autoaudiosink where the
// PulseAudio plugin is missing). Bus messages are turned into TEngineEvent
// on the thread that posts them, so no GLib main loop is needed.

#include "AudioEngine.h"

#include <fcntl.h>
#include <glib/gstdio.h>
#include <gst/gst.h>
#include <unistd.h>

#include <atomic>
#include <iterator>
#include <mutex>

namespace {

// playbin's "flags": audio only, no video or subtitles.
constexpr guint kPlayFlagAudio = 0x2;
// The sink's ring buffer and its segments (microseconds): short, so that the
// first sample reaches the sound server soon after PLAYING.
constexpr gint64 kBufferTimeUs = 100000;
constexpr gint64 kLatencyTimeUs = 10000;

class TGstEngine : public IAudioEngine {
public:
    bool Build(std::string* error) {
        m_pipeline = gst_element_factory_make("playbin", nullptr);
        if (!m_pipeline) {
            if (error) *error = "the GStreamer element playbin is missing";
            return false;
        }
        gst_object_ref_sink(m_pipeline);
        GstElement* sink = gst_element_factory_make("pulsesink", nullptr);
        if (sink)
            g_object_set(sink, "buffer-time", kBufferTimeUs, "latency-time", kLatencyTimeUs,
                         nullptr);
        else
            sink = gst_element_factory_make("autoaudiosink", nullptr);
        if (sink) g_object_set(m_pipeline, "audio-sink", sink, nullptr);
        g_object_set(m_pipeline, "flags", kPlayFlagAudio, nullptr);
        GstBus* bus = gst_element_get_bus(m_pipeline);
        gst_bus_set_sync_handler(bus, &TGstEngine::OnMessage, this, nullptr);
        gst_object_unref(bus);
        // READY opens the sink's connection to the sound server now, not at
        // the first song.
        gst_element_set_state(m_pipeline, GST_STATE_READY);
        return true;
    }

    ~TGstEngine() override {
        if (!m_pipeline) return;
        SetSink(nullptr);
        gst_element_set_state(m_pipeline, GST_STATE_NULL);
        GstBus* bus = gst_element_get_bus(m_pipeline);
        gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
        gst_object_unref(bus);
        gst_object_unref(m_pipeline);
    }

    void SetSink(TEngineSink sink) override {
        std::lock_guard lock(m_sinkMutex);
        m_sink = std::move(sink);
    }

    void Load(const std::string& uri, int generation, bool play) override {
        gst_element_set_state(m_pipeline, GST_STATE_READY);
        // The old song's threads are stopped now: whatever they still post
        // carries the old number.
        m_generation = generation;
        m_ended = false;
        g_object_set(m_pipeline, "uri", uri.c_str(), nullptr);
        gst_element_set_state(m_pipeline, play ? GST_STATE_PLAYING : GST_STATE_PAUSED);
    }

    void Play() override {
        if (m_ended.exchange(false))
            gst_element_seek_simple(m_pipeline, GST_FORMAT_TIME,
                                    GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE), 0);
        gst_element_set_state(m_pipeline, GST_STATE_PLAYING);
    }

    void Pause() override { gst_element_set_state(m_pipeline, GST_STATE_PAUSED); }

    void Stop() override {
        m_generation = -1;
        gst_element_set_state(m_pipeline, GST_STATE_READY);
    }

    void Seek(int64_t ms) override {
        m_ended = false;
        gst_element_seek_simple(m_pipeline, GST_FORMAT_TIME,
                                GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                                gint64(ms) * GST_MSECOND);
    }

    void SetVolume(double linear) override {
        g_object_set(m_pipeline, "volume", linear, nullptr);
    }

    // Prerolls `path` (PAUSED: nothing is heard) and drops it again, so
    // that the first real song finds the autoplugging lists, its elements'
    // code and the sound server's stream set-up already warm.
    void Prime(const std::string& path) {
        gchar* uri = gst_filename_to_uri(path.c_str(), nullptr);
        if (!uri) return;
        m_generation = -1;
        g_object_set(m_pipeline, "uri", uri, nullptr);
        g_free(uri);
        gst_element_set_state(m_pipeline, GST_STATE_PAUSED);
        gst_element_get_state(m_pipeline, nullptr, nullptr, 3 * GST_SECOND);
        gst_element_set_state(m_pipeline, GST_STATE_READY);
    }

    int64_t PositionMs() override {
        gint64 ns = 0;
        if (!gst_element_query_position(m_pipeline, GST_FORMAT_TIME, &ns) || ns < 0) return -1;
        return ns / GST_MSECOND;
    }

    int64_t DurationMs() override {
        gint64 ns = 0;
        if (!gst_element_query_duration(m_pipeline, GST_FORMAT_TIME, &ns) || ns < 0) return -1;
        return ns / GST_MSECOND;
    }

private:
    static GstBusSyncReply OnMessage(GstBus*, GstMessage* message, gpointer data) {
        static_cast<TGstEngine*>(data)->Handle(message);
        return GST_BUS_DROP;
    }

    void Handle(GstMessage* message) {
        TEngineEvent event;
        event.generation = m_generation;
        switch (GST_MESSAGE_TYPE(message)) {
        case GST_MESSAGE_STATE_CHANGED: {
            if (GST_MESSAGE_SRC(message) != GST_OBJECT(m_pipeline)) return;
            GstState old, now, pending;
            gst_message_parse_state_changed(message, &old, &now, &pending);
            if (now == GST_STATE_PLAYING)
                event.kind = TEngineEvent::Playing;
            else if (now == GST_STATE_PAUSED && pending == GST_STATE_VOID_PENDING)
                event.kind = TEngineEvent::Paused;
            else
                return;
            break;
        }
        case GST_MESSAGE_BUFFERING:
            event.kind = TEngineEvent::Buffering;
            gst_message_parse_buffering(message, &event.percent);
            break;
        case GST_MESSAGE_EOS:
            m_ended = true;
            event.kind = TEngineEvent::Ended;
            break;
        case GST_MESSAGE_ERROR: {
            GError* error = nullptr;
            gst_message_parse_error(message, &error, nullptr);
            event.kind = TEngineEvent::Error;
            if (error) event.text = error->message;
            g_clear_error(&error);
            break;
        }
        case GST_MESSAGE_DURATION_CHANGED:
        case GST_MESSAGE_ASYNC_DONE:
            // Asked here, on GStreamer's thread, so the player never queries
            // the pipeline for it.
            event.kind = TEngineEvent::Duration;
            event.durationMs = DurationMs();
            if (event.durationMs <= 0) return;
            break;
        default:
            return;
        }
        std::lock_guard lock(m_sinkMutex);
        if (m_sink) m_sink(event);
    }

    GstElement* m_pipeline = nullptr;
    std::mutex m_sinkMutex;
    TEngineSink m_sink;
    std::atomic<int> m_generation{-1};
    std::atomic<bool> m_ended{false};
};

// Elements a song of the usual formats goes through; loading their plugins
// ahead, one at a time while the player is idle, keeps the first song from
// waiting for them.
// The libav plugin, the slowest to load, comes last.
constexpr const char* kPreloaded[] = {
    "asfdemux", "flacparse",   "flacdec",      "oggdemux",     "vorbisdec",
    "opusdec",  "qtdemux",     "aacparse",     "avdec_wmav2",
};

} // namespace

extern "C" __attribute__((visibility("default"))) bool OrbalumeGstInit(std::string* error) {
    GError* failure = nullptr;
    if (!gst_init_check(nullptr, nullptr, &failure)) {
        if (error) *error = failure ? failure->message : "GStreamer could not be initialised";
        g_clear_error(&failure);
        return false;
    }
    return true;
}

// A short stream of silence in a private temporary file: a WAV file, or
// MPEG-1 layer III frames (128 kbit/s, 44.1 kHz) whose all-zero side
// information and data decode to silence. Empty on failure.
std::string SilentFile(bool mp3) {
    std::string path = std::string(g_get_tmp_dir()) + "/orbalume-prime-XXXXXX";
    const int fd = g_mkstemp_full(path.data(), O_RDWR, 0600);
    if (fd < 0) return {};
    std::string data;
    if (mp3) {
        for (int frame = 0; frame < 12; ++frame) {
            std::string bytes(417, '\0');
            bytes[0] = char(0xFF);
            bytes[1] = char(0xFB);
            bytes[2] = char(0x90);
            bytes[3] = char(0x64);
            data += bytes;
        }
    } else {
        const auto le = [&](uint32_t v, int n) {
            for (int i = 0; i < n; ++i) data += char((v >> (8 * i)) & 0xFF);
        };
        const uint32_t samples = 4410; // 100 ms, mono, 16 bit, 44.1 kHz
        data += "RIFF";
        le(36 + samples * 2, 4);
        data += "WAVEfmt ";
        le(16, 4);
        le(1, 2);
        le(1, 2);
        le(44100, 4);
        le(88200, 4);
        le(2, 2);
        le(16, 2);
        data += "data";
        le(samples * 2, 4);
        data.append(samples * 2, '\0');
    }
    const bool written = write(fd, data.data(), data.size()) == ssize_t(data.size());
    close(fd);
    if (!written) {
        g_unlink(path.c_str());
        return {};
    }
    return path;
}

extern "C" __attribute__((visibility("default"))) bool OrbalumeGstPreloadNext(IAudioEngine* spare) {
    static size_t next = 0;
    const size_t step = next++;
    if (step < 2) {
        // A silent WAV, then a silent MP3, prerolled on the spare pipeline.
        if (spare) {
            const std::string path = SilentFile(step == 1);
            if (!path.empty()) {
                static_cast<TGstEngine*>(spare)->Prime(path);
                g_unlink(path.c_str());
            }
        }
        return true;
    }
    if (step - 2 < std::size(kPreloaded)) {
        if (GstPluginFeature* feature =
                gst_registry_lookup_feature(gst_registry_get(), kPreloaded[step - 2])) {
            if (GstPluginFeature* loaded = gst_plugin_feature_load(feature))
                gst_object_unref(loaded);
            gst_object_unref(feature);
        }
        return true;
    }
    if (step - 2 == std::size(kPreloaded)) {
        // The type finders run on every new song.
        GList* finders = gst_type_find_factory_get_list();
        for (GList* item = finders; item; item = item->next) {
            if (GstPluginFeature* loaded = gst_plugin_feature_load(GST_PLUGIN_FEATURE(item->data)))
                gst_object_unref(loaded);
        }
        gst_plugin_feature_list_free(finders);
    }
    return false;
}

extern "C" __attribute__((visibility("default"))) IAudioEngine*
OrbalumeGstCreateEngine(std::string* error) {
    auto* engine = new TGstEngine;
    if (!engine->Build(error)) {
        delete engine;
        return nullptr;
    }
    return engine;
}
