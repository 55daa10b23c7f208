#include "Settings.h"

#include "AtomicFile.h"
#include "DataSafety.h"
#include "HyCrypUtils.h"
#include "HyMsgText.h"
#include "HySysUtils.h"
#include "TableCells.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

constexpr int kNewHeaderCount = 100;
constexpr int kNewRowCount = 10;
constexpr int kNewCellCount = 50;

// The separator of a locale date format: its first character that is not a
// format letter, a quote or a blank-free letter of the text.
QChar LocaleDateSeparator(const QString& format) {
    for (QChar c : format) {
        if (c.isLetter() || c == u'\'') continue;
        return c;
    }
    return u'/';
}

struct SkinRow {
    const char16_t* key;
    const char16_t* name;
    int colours[12]; // cells 2 to 13; cell 10 is empty (-1)
};

constexpr SkinRow kSkins[] = {
    {u"Charm",
     u"魅力淡蓝",
     {15656669, 6710532, 16777215, 0, 16774887, 8388608, 15979701, 13023362, -1, 15984357, 32768,
      16737843}},
    {u"Laconic",
     u"简明银灰",
     {0, 4671305, 16777215, 0, 15790557, 6697728, 11776949, 10066329, -1, 15263978, 6697728,
      16737843}},
    {u"Dawn",
     u"曙光银白",
     {0, 8341319, 16777215, 0, 16052702, 6697728, 12632256, 10066329, -1, 16777215, 6697728,
      16737843}},
    {u"Cool",
     u"凉爽浅青",
     {15656669, 8947208, 16777215, 0, 16379103, 16323920, 13814984, 8421504, -1, 15000806, 6644737,
      0}},
};

} // namespace

int AnsiCodePageForLocale(const QString& localeName, const QString& codeset) {
    const QString name = localeName.toLower();
    const QString set = codeset.toUpper();
    if (set.startsWith(QLatin1String("GB")) || name.startsWith(QLatin1String("zh_cn")) ||
        name.startsWith(QLatin1String("zh_sg")))
        return 936;
    if (name.startsWith(QLatin1String("zh_tw")) || name.startsWith(QLatin1String("zh_hk")) ||
        set == QLatin1String("BIG5"))
        return 950;
    if (name.startsWith(QLatin1String("ja"))) return 932;
    if (name.startsWith(QLatin1String("ko"))) return 949;
    static const char* const cyrillic[] = {"ru", "uk", "be", "bg", "sr",
                                           "mk", "kk", "ky", "mn", "tg"};
    for (const char* lang : cyrillic)
        if (name == QLatin1String(lang) || name.startsWith(QLatin1String(lang) + u'_')) return 1251;
    if (set == QLatin1String("CP1251") || set == QLatin1String("KOI8-R")) return 1251;
    return 1252;
}

QString DeriveShortDateFormat(const QString& localeFormat, QChar* separator) {
    QString format = localeFormat.isEmpty() ? QStringLiteral("yyyy/MM/dd") : localeFormat;
    QChar sep = LocaleDateSeparator(format);
    // A blank cannot part digits ("13 12 2026" reads as one number to a
    // user): such a locale (the plain C locale writes "d MMM yyyy") gets the
    // program's own format.
    if (!sep.isPunct() && !sep.isSymbol()) {
        format = QStringLiteral("yyyy/MM/dd");
        sep = u'/';
    }
    if (format.contains(QLatin1String("MMM"))) {
        format.replace(QLatin1String("MMM"), QLatin1String("MM"));
        const qsizetype yy = format.indexOf(QLatin1String("yy"));
        if (yy >= 0 && format.mid(yy, 4) != QLatin1String("yyyy"))
            format.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    }
    // "/" in the program's format stands for the date separator.
    if (sep != u'/') format.replace(sep, u'/');
    if (separator) *separator = sep;
    return format;
}

QString ComputerDescription(const TSystemFacts& facts) {
    return facts.osVersionText + u' ' + facts.cpuArchitecture + u' ' +
           (facts.program32On64 ? QStringLiteral("64") : QStringLiteral("32"));
}

QString SettingsCopyFile(const TGlobal& g, int generation) {
    return g.settingsFile +
           (generation == 0 ? QStringLiteral(".last-good") : QStringLiteral(".last-good.1"));
}

bool IsDataFileKey(const QString& text) {
    if (text.size() != 8) return false;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (!((u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z')))
            return false;
    }
    return true;
}

bool IsPasswordDigest(const QString& text) {
    if (text.size() != 40) return false;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (!((u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'F'))) return false;
    }
    return true;
}

QString SettingsTableProblem(const TDataTable& s) {
    // The container has no checksum: a flipped bit in the first cipher block
    // reads as a whole table with other cells. The settings know their own
    // shape, which such damage breaks.
    if (s.RowCount() < kNewRowCount) return QStringLiteral("rows are missing");
    if (s.HeaderRow()->CellCount() < kNewHeaderCount) return QStringLiteral("settings are missing");
    for (int r = 0; r < kNewRowCount; ++r)
        if (s.Rows(r)->CellCount() < kNewCellCount)
            return QStringLiteral("row %1 is cut short").arg(r);
    bool ok = false;
    const QString marker = s.Header(stFirstRun).Text();
    const int firstRun = marker.isEmpty() ? 0 : marker.toInt(&ok);
    if (!marker.isEmpty() && !ok) return QStringLiteral("the first-run marker is not a number");
    const QString codePage = s.Header(stCodePage).Text();
    if (codePage.toInt(&ok) <= 0 || !ok) return QStringLiteral("the code page is not a number");
    if (s.Header(stDateSeparator).Text().size() > 1)
        return QStringLiteral("the date separator is not one character");
    const QString key = s.Header(stDataFileKey).Text();
    const QString digest = s.Header(stPasswordDigest).Text();
    if (firstRun < 1) {
        // Before the first-run defaults there is neither key nor digest.
        if (!key.isEmpty() || !digest.isEmpty())
            return QStringLiteral("the first-run marker does not match the key");
        return QString();
    }
    if (!IsDataFileKey(key)) return QStringLiteral("the data-file key is malformed");
    if (!IsPasswordDigest(digest)) return QStringLiteral("the password digest is malformed");
    return QString();
}

namespace {

// One settings file as read at start: Config.db or one of its copies.
struct TSettingsCandidate {
    QString file;
    std::unique_ptr<TDataTable> table;
    TLoadResult load;
    QString problem; // why it cannot serve; empty when it can
    bool exists = false;
    bool unopenable = false; // there, but not a file this user can read

    bool Sound() const { return exists && problem.isEmpty(); }
    QString Key() const { return Sound() ? table->Header(stDataFileKey).Text() : QString(); }
};

TSettingsCandidate SettingsCandidateFromBytes(const QString& file,
                                              const std::optional<QByteArray>& bytes,
                                              const QString& error = QString()) {
    TSettingsCandidate c;
    c.file = file;
    c.table = std::make_unique<TDataTable>();
    c.table->CheckBytes = true;
    c.table->SetFileName(file);
    c.exists = bytes.has_value() || !error.isEmpty();
    if (!c.exists) return c;
    if (!error.isEmpty()) {
        c.load.state = TLoadState::Damaged;
        c.load.reason = error;
        c.problem = error;
        return c;
    }
    if (bytes->isEmpty()) {
        c.load.state = TLoadState::Damaged;
        c.load.reason = QStringLiteral("empty");
        c.problem = c.load.reason;
        return c;
    }
    QBuffer buffer;
    buffer.setData(*bytes);
    buffer.open(QIODevice::ReadOnly);
    c.table->LoadFromStream(buffer);
    c.table->SetModified(false);
    c.load = c.table->LastLoad();
    if (c.load.state != TLoadState::Intact) {
        if (c.load.reason.isEmpty()) c.load.reason = QStringLiteral("damaged");
        c.problem = c.load.reason;
        return c;
    }
    c.problem = SettingsTableProblem(*c.table);
    if (!c.problem.isEmpty()) {
        c.load.state = TLoadState::Damaged;
        c.load.reason = c.problem;
    }
    return c;
}

TSettingsCandidate ReadSettingsCandidate(const QString& file) {
    const QFileInfo info(file);
    if (!info.exists() && !info.isSymLink()) return SettingsCandidateFromBytes(file, std::nullopt);
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        TSettingsCandidate c = SettingsCandidateFromBytes(
            file, QByteArray(), file + QStringLiteral(": ") + f.errorString());
        c.unopenable = true;
        return c;
    }
    QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError)
        return SettingsCandidateFromBytes(file, QByteArray(),
                                          file + QStringLiteral(": ") + f.errorString());
    return SettingsCandidateFromBytes(file, bytes);
}

// The key the sound candidates agree on: most votes wins; on a tie the last
// good copy outranks its older generation, which outranks the settings file
// (a copy is only ever made from settings that passed this vote).
QString ElectDataFileKey(const std::vector<const TSettingsCandidate*>& byRank) {
    QString best;
    int bestVotes = 0;
    for (const TSettingsCandidate* c : byRank) {
        const QString key = c->Key();
        if (key.isEmpty()) continue;
        int votes = 0;
        for (const TSettingsCandidate* other : byRank) votes += other->Key() == key ? 1 : 0;
        if (votes > bestVotes) {
            best = key;
            bestVotes = votes;
        }
    }
    return best;
}

// The candidate a start reads: the settings file when it is sound and holds
// the elected key (or no sound copy holds one), else the first copy that
// holds it; null when none will do.
TSettingsCandidate* ChooseSettings(TSettingsCandidate& config, TSettingsCandidate& last,
                                   TSettingsCandidate& previous) {
    const QString key = ElectDataFileKey({&last, &previous, &config});
    if (config.Sound() && (key.isEmpty() || config.Key() == key)) return &config;
    if (key.isEmpty()) return nullptr;
    for (TSettingsCandidate* copy : {&last, &previous})
        if (copy->Key() == key) return copy;
    return nullptr;
}

} // namespace

int ElectSettingsSource(const std::optional<QByteArray>& config,
                        const std::optional<QByteArray>& last,
                        const std::optional<QByteArray>& previous, QString* key) {
    TSettingsCandidate c = SettingsCandidateFromBytes(QString(), config);
    TSettingsCandidate l = SettingsCandidateFromBytes(QString(), last);
    TSettingsCandidate p = SettingsCandidateFromBytes(QString(), previous);
    const TSettingsCandidate* chosen = ChooseSettings(c, l, p);
    if (key) *key = chosen ? chosen->Key() : QString();
    if (!chosen) return -1;
    return chosen == &c ? 0 : chosen == &l ? 1 : 2;
}

bool KeepSettingsCopy(const TGlobal& g) {
    QFile file(g.settingsFile);
    QString reason;
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly)) {
        bytes = file.readAll();
        if (bytes.isEmpty()) reason = QStringLiteral("empty");
    } else {
        reason = file.errorString();
    }
    const QString copy = SettingsCopyFile(g, 0);
    const QString older = SettingsCopyFile(g, 1);
    if (!reason.isEmpty()) {
        TDataNotices::Instance().SaveAttempted(copy, false, reason);
        return false;
    }
    // Only settings that read whole are kept, and never over a copy that
    // holds another key: the key never changes after the first start, so a
    // different one is damage (unless the older copy outvotes the newer).
    TDataTable check;
    check.CheckBytes = true;
    QByteArray text;
    if (check.ReadContainer(bytes, text)) check.SetAsUtf8(text);
    const QString key = check.RowCount() > 0 && SettingsTableProblem(check).isEmpty()
                            ? check.Header(stDataFileKey).Text()
                            : QString();
    if (key.isEmpty()) return false;
    const TSettingsCandidate last = ReadSettingsCandidate(copy);
    const TSettingsCandidate previous = ReadSettingsCandidate(older);
    if (!last.Key().isEmpty() && last.Key() != key && previous.Key() != key) return false;
    // The newer copy moves to the older generation when it agrees, so one
    // damaged copy is outvoted by the other and the settings file.
    QByteArray olderBytes = bytes;
    if (last.Key() == key) {
        QFile lastFile(copy);
        if (lastFile.open(QIODevice::ReadOnly)) olderBytes = lastFile.readAll();
    }
    for (const auto& [name, content] : {std::pair{older, olderBytes}, std::pair{copy, bytes}}) {
        const bool ok = WriteFileAtomically(name, content, &reason);
        TDataNotices::Instance().SaveAttempted(name, ok, reason);
        if (!ok) return false;
    }
    return true;
}

bool LoadSettings(TGlobal& g, const TSystemFacts& facts, bool copyLater) {
    bool copyLeft = false;
    g.settings = std::make_unique<TDataTable>();
    g.settings->CheckBytes = true;
    TSettingsCandidate config = ReadSettingsCandidate(g.settingsFile);
    // A settings file that cannot even be opened (a folder, no access) is
    // not the program's to move: the start ends and says so.
    if (config.unopenable) throw EFileError(config.load.reason.toStdString());
    TSettingsCandidate last = ReadSettingsCandidate(SettingsCopyFile(g, 0));
    TSettingsCandidate previous = ReadSettingsCandidate(SettingsCopyFile(g, 1));
    TSettingsCandidate* chosen = ChooseSettings(config, last, previous);
    // Every well-formed key the settings and their copies hold, whatever
    // else is wrong with them: a data file that does not read with the key
    // in use is tried with these before it is set aside.
    QStringList keys;
    for (const TSettingsCandidate* c : {&last, &previous, &config}) {
        const TDataTable& t = *c->table;
        if (!c->exists || t.HeaderRow()->CellCount() <= stDataFileKey) continue;
        const QString key = t.Header(stDataFileKey).Text();
        if (IsDataFileKey(key) && !keys.contains(key)) keys << key;
    }
    SetEarlierDataFileKeys(keys);
    if (chosen == &config) {
        g.settings = std::move(config.table);
        g.settings->SetFileName(g.settingsFile);
        if (copyLater)
            copyLeft = true;
        else
            KeepSettingsCopy(g);
    } else if (chosen) {
        // The settings hold the only key of the data files: a settings file
        // that is damaged, missing or holds another key gives way to the
        // last good copy.
        QString aside;
        if (config.exists) {
            aside = SetAsideDamagedFile(g.settingsFile);
            if (aside.isEmpty())
                throw EFileError(g.settingsFile.toStdString() + ": " +
                                 config.load.reason.toStdString());
        }
        if (aside.isEmpty())
            TDataNotices::Instance().Post(
                MsgText(11, 20).arg(QDir::toNativeSeparators(g.settingsFile)));
        else
            TDataNotices::Instance().Post(MsgText(11, 4).arg(
                QDir::toNativeSeparators(g.settingsFile), QDir::toNativeSeparators(aside)));
        g.settings = std::move(chosen->table);
        g.settings->SetFileName(g.settingsFile);
        try {
            g.settings->Save(true);
            KeepSettingsCopy(g);
        } catch (const EFileError&) {
            // Told by the save observer; the copy stays and is read again.
        }
    } else if (config.exists) {
        // Nothing holds a key: the damaged files are kept aside, since the
        // new settings renew the copies with a new key.
        for (TSettingsCandidate* copy : {&last, &previous})
            if (copy->exists && !copy->Sound()) SetAsideAndTell(copy->file, copy->load);
        if (config.Sound()) {
            g.settings = std::move(config.table);
            g.settings->SetFileName(g.settingsFile);
        } else {
            if (SetAsideAndTell(g.settingsFile, config.load).isEmpty())
                throw EFileError(g.settingsFile.toStdString() + ": damaged");
            // Settings cut short after a whole header still hold the key:
            // they are kept (the first-run defaults fill in the rest).
            TDataTable& salvaged = *config.table;
            if (config.load.state == TLoadState::Salvaged && salvaged.RowCount() > 0 &&
                salvaged.HeaderRow()->CellCount() > stPasswordDigest &&
                IsDataFileKey(salvaged.Header(stDataFileKey).Text()) &&
                IsPasswordDigest(salvaged.Header(stPasswordDigest).Text())) {
                g.settings = std::move(config.table);
                g.settings->SetModified(true);
            }
            g.settings->SetFileName(g.settingsFile);
        }
    } else {
        g.settings->SetFileName(g.settingsFile);
    }
    TDataTable& s = *g.settings;
    if (s.RowCount() > 0) {
        g.formats.shortDateFormat = s.HeaderRow()->CellCount() > stShortDateFormat
                                        ? s.Header(stShortDateFormat).Text()
                                        : QString();
        if (g.formats.shortDateFormat.isEmpty())
            g.formats.shortDateFormat = DeriveShortDateFormat(facts.localeShortDateFormat, nullptr);
        const QString sep = s.HeaderRow()->CellCount() > stDateSeparator
                                ? s.Header(stDateSeparator).Text()
                                : QString();
        if (!sep.isEmpty()) g.formats.dateSeparator = sep[0];
        return copyLeft;
    }
    s.InitEmpty(kNewRowCount, kNewCellCount);
    s.SetHeaderCount(kNewHeaderCount);
    s.Header(stCodePage).SetAsInteger(AnsiCodePageForLocale(facts.localeName, facts.localeCodeset));
    s.Header(stComputer).SetText(ComputerDescription(facts));
    QChar sep;
    g.formats.shortDateFormat = DeriveShortDateFormat(facts.localeShortDateFormat, &sep);
    g.formats.dateSeparator = sep;
    s.Header(stShortDateFormat).SetText(g.formats.shortDateFormat);
    s.Header(stDateSeparator).SetText(QString(sep));
    s.SaveToFile(g.settingsFile);
    return copyLeft;
}

QString PasswordDigest(const QString& dataFileKey, const QString& password) {
    return HashText(dataFileKey + password, hhSha1);
}

bool ApplyFirstRunDefaults(TGlobal& g) {
    TDataTable& s = *g.settings;
    // A table read from a body that did not decipher has one short row and
    // a short header: give it the shape the settings need.
    while (s.HeaderRow()->CellCount() < kNewHeaderCount) s.HeaderRow()->Add(QString());
    while (s.RowCount() < kNewRowCount) s.AddRowText(QString(kNewCellCount - 1, u','));
    for (int r = kTaskSettingsRow; r <= kMusicSettingsRow; ++r)
        while (s.Rows(r)->CellCount() < kNewCellCount) s.Rows(r)->Add(QString());

    bool applied = false;
    int firstRun = 0;
    try {
        firstRun = s.Header(stFirstRun).AsInteger();
    } catch (const EConvertError&) {
        firstRun = 0;
    }
    // The key never changes after the first start: settings that hold a
    // well-formed key and digest keep them, whatever their marker reads.
    const bool hasKey = IsDataFileKey(s.Header(stDataFileKey).Text()) &&
                        IsPasswordDigest(s.Header(stPasswordDigest).Text());
    if (firstRun < 1) {
        const TMakerDefaults& maker = MakerDefaults();
        s.BeginUpdate();
        s.Header(stSiteAddress).SetText(maker.siteAddress);
        s.Header(stTransparent).SetAsBoolean(false);
        s.Header(stAlpha).SetAsInteger(230);
        s.Header(stRestorePlacement).SetAsBoolean(true);
        s.Header(60).SetAsInteger(2);
        s.Header(stLeft).SetAsInteger(-1);
        s.Header(stTop).SetAsInteger(-1);
        s.Header(26).SetAsInteger(160);
        s.Header(25).SetAsInteger(130);
        s.Header(stStartPage).SetAsInteger(2);
        if (!hasKey) {
            const QString key = RandomText(8, 0);
            s.Header(stDataFileKey).SetText(key);
            s.Header(stPasswordDigest).SetText(PasswordDigest(key, maker.defaultPassword));
        }
        TRow* task = s.Rows(kTaskSettingsRow);
        task->Cells(0).SetText(QStringLiteral("alarm.wav"));
        task->Cells(1).SetAsInteger(2);
        task->Cells(3).SetAsInteger(3);
        task->Cells(8).SetText(QStringLiteral("22.22.12.32.0"));
        task->Cells(11).SetAsInteger(9);
        TRow* music = s.Rows(kMusicSettingsRow);
        music->Cells(4).SetAsInteger(55);
        music->Cells(2).SetAsInteger(1);
        music->Cells(3).SetAsBoolean(true);
        music->Cells(8).SetText(QStringLiteral("60.28.0"));
        music->Cells(6).SetAsInteger(190);
        s.Header(stFirstRun).SetAsInteger(1);
        s.EndUpdate(cmDirect);
        // The new key must reach the settings file before any data file is
        // written with it, or those files could not be read at the next start.
        s.Save(true);
        KeepSettingsCopy(g);
        applied = true;
    }
    g.dataFileKey = s.Header(stDataFileKey).Text();
    g.passwordDigest = s.Header(stPasswordDigest).Text();
    return applied;
}

void SaveSettings(TGlobal& g, bool force) {
    if (g.settings) g.settings->Save(force);
}

bool CheckPassword(const TGlobal& g, const QString& typed) {
    return !g.passwordDigest.isEmpty() && PasswordDigest(g.dataFileKey, typed) == g.passwordDigest;
}

QString PasswordCheckText(const QString& digest) {
    if (digest.size() < 20) return QString();
    return digest.left(10) + digest.right(10);
}

bool CheckPasswordCheckText(const TGlobal& g, const QString& checkText) {
    return checkText.size() == 20 && PasswordCheckText(g.passwordDigest) == checkText;
}

std::unique_ptr<TDataTable> CreateSkinsTable() {
    auto skins = std::make_unique<TDataTable>();
    skins->BeginUpdate();
    for (const SkinRow& skin : kSkins) {
        auto row = std::make_unique<TRow>(nullptr);
        row->Add(QString::fromUtf16(skin.key));
        row->Add(QString::fromUtf16(skin.name));
        for (int colour : skin.colours) row->Add(colour < 0 ? QString() : QString::number(colour));
        while (row->CellCount() < 30) row->Add(QString());
        skins->AddRow(std::move(row));
    }
    skins->EndUpdate(cmTableInit);
    skins->SetModified(false);
    return skins;
}

QString SettingText(const TGlobal& g, int n) {
    return CellText(g.settings ? g.settings->HeaderRow() : nullptr, n);
}

int SettingInteger(const TGlobal& g, int n, int fallback) {
    bool ok = false;
    const int value = SettingText(g, n).trimmed().toInt(&ok);
    return ok ? value : fallback;
}

bool SettingBoolean(const TGlobal& g, int n) {
    return StoredBoolean(SettingText(g, n));
}

bool SetSetting(const TGlobal& g, int n, const QString& text) {
    if (!g.settings || n < 0 || n >= g.settings->HeaderRow()->CellCount()) {
        TDataNotices::Instance().Post(
            MsgText(11, 22).arg(QString::number(n), QDir::toNativeSeparators(g.settingsFile)));
        return false;
    }
    if (g.settings->Header(n).Text() != text) g.settings->Header(n).SetText(text);
    return true;
}

bool SetSettingBoolean(const TGlobal& g, int n, bool value) {
    return SetSetting(g, n, value ? QStringLiteral("-1") : QStringLiteral("0"));
}

TRow* TaskSettingsRow(const TGlobal& g) {
    if (!g.settings || g.settings->RowCount() <= kTaskSettingsRow) return nullptr;
    return g.settings->Rows(kTaskSettingsRow);
}

QString TaskSettingText(const TGlobal& g, int k) {
    return CellText(TaskSettingsRow(g), k);
}

int TaskSettingInteger(const TGlobal& g, int k) {
    bool ok = false;
    const int value = TaskSettingText(g, k).trimmed().toInt(&ok);
    return ok ? value : 0;
}

void SetTaskSetting(const TGlobal& g, int k, const QString& text) {
    TRow* row = TaskSettingsRow(g);
    if (!row || k < 0) return;
    while (row->CellCount() <= k) row->Add(QString());
    row->Cells(k).SetText(text);
}
