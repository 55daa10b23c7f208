// The GStreamer pipeline behind TGstMediaPlayer: playbin for audio only,
// playing into pulsesink with a short buffer (autoaudiosink where the
// PulseAudio plugin is missing). Bus messages are turned into TEngineEvent
// on the thread that posts them, so no GLib main loop is needed.

#include "GstEngine.h"

#include <fcntl.h>
#include <glib/gstdio.h>
#include <gst/audio/audio.h>
#include <gst/gst.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <iterator>
#include <mutex>

namespace {

// playbin's "flags": audio only, no video or subtitles.
constexpr guint kPlayFlagAudio = 0x2;
// The sink's ring buffer and its segments (microseconds): short, so that the
// first sample reaches the sound server soon after PLAYING.
constexpr gint64 kBufferTimeUs = 100000;
constexpr gint64 kLatencyTimeUs = 10000;

// A WMA decoder (versions 1 and 2) puts out one frame before the first
// sample of the song: the overlap of the first coded block with a block that
// was never coded. Encoders start the song one frame into the stream, so the
// frame holds none of it, only a faint rustle and the pre-echo of the first
// notes (zeros before a silent start); played, it is 32 to 64 ms (by the
// rate) of near-silence before every song.
// TPrimingTrim drops that one frame at the start of the stream (again when
// the song restarts from its start) and moves the segment's start to the
// first kept sample, so that the sink plays that sample at once instead of
// filling the dropped time with silence. Nothing after the frame is touched:
// silence in the song, at its start or later, is played as it is.
class TPrimingTrim {
public:
    // Watches `decoder` when it is one whose priming frame is known.
    static void Watch(GstElement* decoder) {
        GstElementFactory* factory = gst_element_get_factory(decoder);
        if (!factory) return;
        const char* name = GST_OBJECT_NAME(factory);
        int version = 0;
        if (std::strcmp(name, "avdec_wmav1") == 0)
            version = 1;
        else if (std::strcmp(name, "avdec_wmav2") == 0)
            version = 2;
        else
            return;
        GstPad* src = gst_element_get_static_pad(decoder, "src");
        GstPad* sink = gst_element_get_static_pad(decoder, "sink");
        if (src && sink) {
            auto* trim = new TPrimingTrim(version, sink);
            gst_pad_add_probe(src,
                              GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER |
                                              GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM |
                                              GST_PAD_PROBE_TYPE_EVENT_FLUSH),
                              &TPrimingTrim::OnData, trim,
                              [](gpointer data) { delete static_cast<TPrimingTrim*>(data); });
        }
        if (src) gst_object_unref(src);
        if (sink) gst_object_unref(sink);
    }

    // The samples of one frame at `rate` (0 where the frame length is not
    // known).
    static int FrameSamples(int version, int rate) {
        if (rate <= 0) return 0;
        if (rate <= 16000) return 512;
        if (rate <= 22050 || (rate <= 32000 && version == 1)) return 1024;
        if (rate <= 48000) return 2048;
        return 0;
    }

private:
    TPrimingTrim(int version, GstPad* sink)
        : m_version(version), m_sink(GST_PAD(gst_object_ref(sink))) {}
    ~TPrimingTrim() { gst_object_unref(m_sink); }
    TPrimingTrim(const TPrimingTrim&) = delete;
    TPrimingTrim& operator=(const TPrimingTrim&) = delete;

    static GstPadProbeReturn OnData(GstPad* pad, GstPadProbeInfo* info, gpointer data) {
        auto* trim = static_cast<TPrimingTrim*>(data);
        if (info->type & (GST_PAD_PROBE_TYPE_EVENT_BOTH | GST_PAD_PROBE_TYPE_EVENT_FLUSH)) {
            GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
            if (GST_EVENT_TYPE(event) == GST_EVENT_SEGMENT) {
                if (GstEvent* moved = trim->OnSegment(event)) {
                    gst_event_unref(event);
                    GST_PAD_PROBE_INFO_DATA(info) = moved;
                }
            } else if (GST_EVENT_TYPE(event) == GST_EVENT_FLUSH_STOP) {
                trim->m_pending = 0;
                trim->m_retime = false;
            }
            return GST_PAD_PROBE_OK;
        }
        GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
        if (!buffer || (trim->m_pending == 0 && !trim->m_retime)) return GST_PAD_PROBE_OK;
        return trim->OnBuffer(pad, info, buffer);
    }

    // A segment from the stream's start arms the trim and comes out starting
    // one frame later; any other segment (a seek elsewhere) disarms it.
    GstEvent* OnSegment(GstEvent* event) {
        m_pending = 0;
        m_retime = false;
        const GstSegment* segment = nullptr;
        gst_event_parse_segment(event, &segment);
        if (!segment || segment->format != GST_FORMAT_TIME || segment->start != 0 ||
            segment->rate <= 0)
            return nullptr;
        int rate = 0;
        if (GstCaps* caps = gst_pad_get_current_caps(m_sink)) {
            if (gst_caps_get_size(caps) > 0)
                gst_structure_get_int(gst_caps_get_structure(caps, 0), "rate", &rate);
            gst_caps_unref(caps);
        }
        const int frame = FrameSamples(m_version, rate);
        if (frame == 0) return nullptr;
        const GstClockTime length = gst_util_uint64_scale_int(frame, GST_SECOND, rate);
        if (GST_CLOCK_TIME_IS_VALID(segment->stop) && segment->stop <= length) return nullptr;
        GstSegment moved;
        gst_segment_copy_into(segment, &moved);
        moved.start = length;
        moved.position = length;
        moved.time = segment->time + length;
        m_pending = frame;
        m_rate = rate;
        m_start = length;
        GstEvent* result = gst_event_new_segment(&moved);
        gst_event_set_seqnum(result, gst_event_get_seqnum(event));
        return result;
    }

    // Drops the frame's samples; the first sample kept is dated at the
    // segment's start (the container's times are rounded to milliseconds,
    // and a time before the start would have the sink cut real samples).
    GstPadProbeReturn OnBuffer(GstPad* pad, GstPadProbeInfo* info, GstBuffer* buffer) {
        if (m_pending > 0) {
            GstAudioInfo audio;
            GstCaps* caps = gst_pad_get_current_caps(pad);
            const bool known = caps && gst_audio_info_from_caps(&audio, caps) &&
                               GST_AUDIO_INFO_BPF(&audio) > 0;
            if (caps) gst_caps_unref(caps);
            if (!known) {
                m_pending = 0;
                return GST_PAD_PROBE_OK;
            }
            const int bpf = GST_AUDIO_INFO_BPF(&audio);
            const GstAudioMeta* meta = gst_buffer_get_audio_meta(buffer);
            const gsize samples = meta ? meta->samples : gst_buffer_get_size(buffer) / gsize(bpf);
            if (samples <= gsize(m_pending)) {
                m_pending -= int(samples);
                m_retime = true;
                return GST_PAD_PROBE_DROP;
            }
            buffer = gst_audio_buffer_truncate(buffer, bpf, gsize(m_pending), samples - m_pending);
            m_pending = 0;
        }
        m_retime = false;
        buffer = gst_buffer_make_writable(buffer);
        GST_BUFFER_PTS(buffer) = m_start;
        GST_BUFFER_DTS(buffer) = GST_CLOCK_TIME_NONE;
        GST_BUFFER_FLAG_SET(buffer, GST_BUFFER_FLAG_DISCONT);
        if (m_rate > 0) {
            const GstAudioMeta* meta = gst_buffer_get_audio_meta(buffer);
            GstAudioInfo audio;
            GstCaps* caps = gst_pad_get_current_caps(pad);
            if (caps && gst_audio_info_from_caps(&audio, caps) && GST_AUDIO_INFO_BPF(&audio) > 0) {
                const gsize samples = meta ? meta->samples
                                           : gst_buffer_get_size(buffer) /
                                                 gsize(GST_AUDIO_INFO_BPF(&audio));
                GST_BUFFER_DURATION(buffer) = gst_util_uint64_scale_int(samples, GST_SECOND, m_rate);
            }
            if (caps) gst_caps_unref(caps);
        }
        GST_PAD_PROBE_INFO_DATA(info) = buffer;
        return GST_PAD_PROBE_OK;
    }

    const int m_version;
    GstPad* const m_sink; // the decoder's input, for the stream's rate
    // Streaming thread only.
    int m_pending = 0;     // samples of the priming frame still to drop
    bool m_retime = false; // the next buffer is the first one kept
    int m_rate = 0;
    GstClockTime m_start = 0;
};

class TGstEngine : public IAudioEngine {
public:
    // `sink` (taken) plays the sound; null for the sound server's.
    bool Build(GstElement* sink, std::string* error) {
        m_pipeline = gst_element_factory_make("playbin", nullptr);
        if (!m_pipeline) {
            if (sink) gst_object_unref(gst_object_ref_sink(sink));
            if (error) *error = "the GStreamer element playbin is missing";
            return false;
        }
        gst_object_ref_sink(m_pipeline);
        if (!sink) {
            sink = gst_element_factory_make("pulsesink", nullptr);
            if (sink)
                g_object_set(sink, "buffer-time", kBufferTimeUs, "latency-time", kLatencyTimeUs,
                             nullptr);
            else
                sink = gst_element_factory_make("autoaudiosink", nullptr);
        }
        if (sink) g_object_set(m_pipeline, "audio-sink", sink, nullptr);
        g_object_set(m_pipeline, "flags", kPlayFlagAudio, nullptr);
        g_signal_connect(m_pipeline, "element-setup",
                         G_CALLBACK(+[](GstElement*, GstElement* element, gpointer) {
                             TPrimingTrim::Watch(element);
                         }),
                         nullptr);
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

    bool Changing() override {
        return gst_element_get_state(m_pipeline, nullptr, nullptr, 0) == GST_STATE_CHANGE_ASYNC;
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
    "wavparse", "id3demux", "mpegaudioparse", "mpg123audiodec", "asfdemux",    "flacparse",
    "flacdec",  "oggdemux", "vorbisdec",      "opusdec",        "qtdemux",     "aacparse",
    "avdec_wmav2",
};

} // namespace

extern "C" __attribute__((visibility("default"))) bool OrbalumeGstInit(std::string* error) {
    GError* failure = nullptr;
    if (!gst_init_check(nullptr, nullptr, &failure)) {
        if (error) *error = failure ? failure->message : "GStreamer could not be initialised";
        g_clear_error(&failure);
        return false;
    }
    // MP3 through the mpg123 decoder, which shares its rank with the libav
    // plugin's and loses to it by name: the libav plugin takes 120 to 250 ms
    // to load on a first MP3 (it registers every codec of the library), the
    // mpg123 one a few. Only this process's registry changes.
    if (GstPluginFeature* mpg123 = gst_registry_lookup_feature(gst_registry_get(), "mpg123audiodec")) {
        if (gst_plugin_feature_get_rank(mpg123) <= GST_RANK_MARGINAL)
            gst_plugin_feature_set_rank(mpg123, GST_RANK_MARGINAL + 1);
        gst_object_unref(mpg123);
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

IAudioEngine* CreateGstEngine(GstElement* sink, std::string* error) {
    auto* engine = new TGstEngine;
    if (!engine->Build(sink, error)) {
        delete engine;
        return nullptr;
    }
    return engine;
}

extern "C" __attribute__((visibility("default"))) IAudioEngine*
OrbalumeGstCreateEngine(std::string* error) {
    return CreateGstEngine(nullptr, error);
}
