#include "ProgramPlayback.h"

#include "Global.h"
#include "GstMediaPlayer.h"
#include "HyDataTable.h"
#include "IdleInhibitor.h"
#include "Settings.h"

#include <QTimer>

#include <utility>

namespace {

// From the engine's creation (with the page, at start) to the player's warm-up.
constexpr int kPlayerWarmUpDelayMs = 400;

} // namespace

TPlaybackEnvironment ProgramPlaybackEnvironment(TPlaybackEnvironment given) {
    if (!given.createPlayer) {
        given.createPlayer = [] { return std::unique_ptr<IMediaPlayer>(new TGstMediaPlayer); };
        // GStreamer is loaded on the player's worker thread once start-up is
        // over. A play before then starts the warm-up itself with the
        // player's first command, without waiting for this timer.
        QTimer::singleShot(kPlayerWarmUpDelayMs, [] { WarmUpGstPlayer(); });
    }
    if (!given.inhibitor)
        given.inhibitor = std::make_unique<TLogindIdleInhibitor>(Global().programKey,
                                                                 QStringLiteral("Playing music"));
    if (!given.musicSettings) {
        const TGlobal& g = Global();
        if (g.settings && g.settings->RowCount() > kMusicSettingsRow)
            given.musicSettings = g.settings->Rows(kMusicSettingsRow);
    }
    return given;
}
