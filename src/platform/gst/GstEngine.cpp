// The GStreamer pipeline behind TGstMediaPlayer: playbin for audio only,
// playing into pulsesink with a short buffer (autoaudiosink where the
// PulseAudio plugin is missing). Bus messages are turned into TEngineEvent
// on the thread that posts them, so no GLib main loop is needed.

#include "AudioEngine.h"

#include <gst/gst.h>

#include <atomic>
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
            event.kind = TEngineEvent::Duration;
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
// ahead keeps the first song from waiting for them.
constexpr const char* kPreloaded[] = {
    "playbin",        "uridecodebin", "decodebin",     "typefind",     "filesrc",
    "pulsesink",      "audioconvert", "audioresample", "volume",       "wavparse",
    "mpegaudioparse", "mpg123audiodec", "id3demux",    "apedemux",     "asfdemux",
    "avdec_wmav2",    "avdec_wmapro", "flacparse",     "flacdec",      "oggdemux",
    "vorbisdec",      "opusdec",      "qtdemux",       "aacparse",     "avdec_aac",
};

} // namespace

extern "C" __attribute__((visibility("default"))) bool OrbalumeGstInit(std::string* error) {
    GError* failure = nullptr;
    if (!gst_init_check(nullptr, nullptr, &failure)) {
        if (error) *error = failure ? failure->message : "GStreamer could not be initialised";
        g_clear_error(&failure);
        return false;
    }
    GstRegistry* registry = gst_registry_get();
    for (const char* name : kPreloaded) {
        if (GstPluginFeature* feature = gst_registry_lookup_feature(registry, name)) {
            if (GstPluginFeature* loaded = gst_plugin_feature_load(feature))
                gst_object_unref(loaded);
            gst_object_unref(feature);
        }
    }
    // The type finders run on every new song.
    GList* finders = gst_type_find_factory_get_list();
    for (GList* item = finders; item; item = item->next) {
        if (GstPluginFeature* loaded = gst_plugin_feature_load(GST_PLUGIN_FEATURE(item->data)))
            gst_object_unref(loaded);
    }
    gst_plugin_feature_list_free(finders);
    return true;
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
