#include "Settings.h"

#include "AtomicFile.h"
#include "DataSafety.h"
#include "HyCrypUtils.h"
#include "HyMsgText.h"
#include "HySysUtils.h"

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

QString SettingsCopyFile(const TGlobal& g) {
    return g.settingsFile + QStringLiteral(".last-good");
}

bool KeepSettingsCopy(const TGlobal& g) {
    QFile file(g.settingsFile);
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QByteArray bytes = file.readAll();
    if (bytes.isEmpty()) return false;
    return WriteFileAtomically(SettingsCopyFile(g), bytes);
}

void LoadSettings(TGlobal& g, const TSystemFacts& facts) {
    g.settings = std::make_unique<TDataTable>();
    g.settings->CheckBytes = true;
    g.settings->LoadFromFile(g.settingsFile, 0, 0);
    TLoadResult load = g.settings->LastLoad();
    const bool emptyFile = load.state == TLoadState::Missing && QFileInfo::exists(g.settingsFile);
    if (emptyFile) load.reason = QStringLiteral("empty");
    if (load.state == TLoadState::Intact) {
        KeepSettingsCopy(g);
    } else if (load.Unreadable() || emptyFile) {
        // The settings hold the only key of the data files: read the last
        // good copy before anything else is tried.
        auto copy = std::make_unique<TDataTable>();
        copy->CheckBytes = true;
        copy->LoadFromFile(SettingsCopyFile(g), 0, 0);
        if (copy->LastLoad().state == TLoadState::Intact && copy->RowCount() > 0) {
            const QString aside = SetAsideDamagedFile(g.settingsFile);
            TDataNotices::Instance().Post(MsgText(11, 4).arg(
                QDir::toNativeSeparators(g.settingsFile), QDir::toNativeSeparators(aside)));
            copy->SetFileName(g.settingsFile);
            g.settings = std::move(copy);
            try {
                g.settings->Save(true);
            } catch (const EFileError&) {
                // Told by the save observer; the copy stays and is read again.
            }
        } else {
            // The copy is damaged too: it is kept aside as well, since the
            // new settings renew it with a new key.
            if (copy->LastLoad().Unreadable())
                SetAsideAndTell(SettingsCopyFile(g), copy->LastLoad());
            if (SetAsideAndTell(g.settingsFile, load).isEmpty())
                throw EFileError(g.settingsFile.toStdString() + ": damaged");
            if (!load.Unreadable() || g.settings->RowCount() == 0) g.settings->Clear();
        }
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
        return;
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
        const QString key = RandomText(8, 0);
        s.Header(stDataFileKey).SetText(key);
        s.Header(stPasswordDigest).SetText(PasswordDigest(key, maker.defaultPassword));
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

TRow* TaskSettingsRow(const TGlobal& g) {
    if (!g.settings || g.settings->RowCount() <= kTaskSettingsRow) return nullptr;
    return g.settings->Rows(kTaskSettingsRow);
}

QString TaskSettingText(const TGlobal& g, int k) {
    TRow* row = TaskSettingsRow(g);
    return row && k >= 0 && k < row->CellCount() ? row->Cells(k).Text() : QString();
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
