// Skin files: the zlib container, refusal of damaged files, the shipped
// skins and the colours of the skins table inside the style sheets.

#include "Skins.h"

#include "ProgramIcon.h"

#include "HyDataTable.h"
#include "Settings.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {

// The application lives until the process ends: destroying it among the
// other static objects at exit would outlive parts of Qt it still uses.
QApplication& App() {
    // QApplication keeps argc by reference and uses argv, so both are static and live as long as
    // the application.
    static int argc = 1;
    static char name[] = "Skins_test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// Gives the folder of the built program with a trailing slash. The shipped skins are looked up
// under its Skin subfolder.
QString ProgramFolder() {
    return QFileInfo(QStringLiteral(ORBALUME_EXE)).absolutePath() + u'/';
}

// The skins the shipped-skin tests walk through. Dawn is built in and needs no file.
const char* const kKeys[] = {"Charm", "Laconic", "Dawn", "Cool"};

QStringList g_warnings;
// Collects warnings, criticals and anything else above debug and info. The style-sheet test
// expects none of these while a skin is applied.
void CollectWarnings(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type != QtDebugMsg && type != QtInfoMsg) g_warnings << text;
}

} // namespace

// The Chinese text in the sheet's comment checks that characters outside ASCII survive the round
// trip.
TEST(SkinFile, RoundTripOfAStyleSheet) {
    const QString sheet = QStringLiteral("QWidget#frmMain { background: #fff; } /* 曙光 */");
    const QByteArray skn = EncodeSkin(sheet);
    ASSERT_FALSE(skn.isEmpty());
    // A zlib stream (RFC 1950): CMF 0x78 and a header check that divides by 31.
    EXPECT_EQ(static_cast<unsigned char>(skn[0]), 0x78);
    // CMF times 256 plus FLG must be a multiple of 31. For example, 0x78 0x9C gives 30876 = 31 x
    // 996.
    EXPECT_EQ(((static_cast<unsigned char>(skn[0]) << 8) | static_cast<unsigned char>(skn[1])) % 31,
              0);
    EXPECT_EQ(DecodeSkin(skn), sheet);
}

TEST(SkinFile, DamagedFilesAreRefused) {
    const QByteArray good = EncodeSkin(QStringLiteral("QWidget { color: red; }"));
    QByteArray flipped = good;
    // XOR with 0x55 changes several bits of one byte in the middle, inside the compressed data or
    // its checksum.
    flipped[good.size() / 2] = static_cast<char>(flipped[good.size() / 2] ^ 0x55);
    QByteArray noise(512, Qt::Uninitialized);
    for (char& c : noise) c = static_cast<char>(QRandomGenerator::global()->bounded(256));
    struct Case {
        const char* what;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"empty", QByteArray()},
        {"plain text", QByteArray("QWidget { color: red; }")},
        {"truncated", good.left(good.size() - 3)},
        {"a flipped byte", flipped},
        {"bytes after the stream", good + QByteArray("xx")},
        {"noise", noise},
        // qCompress writes a zlib stream after a 4-byte length.
        {"not UTF-8", qCompress(QByteArray("QWidget {}\xff\xfe"), 9).mid(4)},
    };
    // Each case is expected to fail decoding, reported as an empty optional rather than partial
    // text.
    for (const Case& c : cases) EXPECT_FALSE(DecodeSkin(c.bytes).has_value()) << c.what;
    // The same container with valid text is read.
    EXPECT_TRUE(DecodeSkin(qCompress(QByteArray("QWidget {}"), 9).mid(4)).has_value());
}

TEST(SkinFile, UnpackingStopsAtTheSizeLimit) {
    // A few kilobytes that would unpack to more than the limit.
    const QString huge(kMaxSkinSheetBytes + 1024, u' ');
    const QByteArray bomb = EncodeSkin(huge);
    ASSERT_LT(bomb.size(), 64 * 1024);
    EXPECT_FALSE(DecodeSkin(bomb).has_value());
    // A sheet 1024 bytes under the limit must still decode, so the limit is not set far below its
    // stated size.
    const QString fits(kMaxSkinSheetBytes - 1024, u' ');
    EXPECT_TRUE(DecodeSkin(EncodeSkin(fits)).has_value());
}

TEST(SkinFile, WhereSkinsAreFound) {
    QTemporaryDir empty;
    const QString folder = empty.path() + u'/';
    // A skin's file is the folder, then Skin/, then the key, then .skn.
    EXPECT_EQ(SkinFilePath(folder, QStringLiteral("Cool")), folder + "Skin/Cool.skn");
    // "Dawn" is built in; the others need their file.
    EXPECT_TRUE(SkinAvailable(folder, QStringLiteral("Dawn")));
    EXPECT_TRUE(ReadSkinSheet(folder, QStringLiteral("Dawn")).has_value());
    EXPECT_FALSE(SkinAvailable(folder, QStringLiteral("Charm")));
    EXPECT_FALSE(ReadSkinSheet(folder, QStringLiteral("Charm")).has_value());

    // A damaged file is there but cannot be read.
    QDir().mkpath(folder + "Skin");
    QFile damaged(folder + "Skin/Charm.skn");
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("not a skin");
    damaged.close();
    // Availability needs only the file to be there. Reading needs a file that decodes.
    EXPECT_TRUE(SkinAvailable(folder, QStringLiteral("Charm")));
    EXPECT_FALSE(ReadSkinSheet(folder, QStringLiteral("Charm")).has_value());
}

TEST(SkinColours, CellsAreWindowsColourValues) {
    const std::unique_ptr<TDataTable> skins = CreateSkinsTable();
    const TRow& charm = *skins->Rows(SkinRowIndex(*skins, QStringLiteral("Charm")));
    // The cells hold Windows colour numbers with red in the low byte. In 0xEEE6DD, DD is red, E6
    // green and EE blue.
    EXPECT_EQ(SkinColour(charm, 2), QColor(0xdd, 0xe6, 0xee)); // 15656669 = 0xEEE6DD
    EXPECT_EQ(SkinColour(charm, 7), QColor(0x00, 0x00, 0x80)); // 8388608 = 0x800000
    EXPECT_FALSE(SkinColour(charm, 10).isValid());             // empty
    EXPECT_FALSE(SkinColour(charm, 0).isValid());              // the key
    EXPECT_FALSE(SkinColour(charm, 99).isValid());             // beyond the row
    // Each @cN@ becomes the #rrggbb of cell N. An empty cell such as 10 becomes transparent.
    EXPECT_EQ(ExpandSkinColours(QStringLiteral("a @c2@ b @c10@ c @c7@@c4@"), charm),
              QStringLiteral("a #dde6ee b transparent c #000080#ffffff"));
    // Only "@c", one or two digits and "@" make a token; anything else stays.
    EXPECT_EQ(ExpandSkinColours(QStringLiteral("@c123@ @c@c2@ @c2 @c02@ @cx@ @c2@"), charm),
              QStringLiteral("@c123@ @c#dde6ee @c2 #dde6ee @cx@ #dde6ee"));
    // The lookup is case-sensitive and gives -1 for an unknown key.
    EXPECT_EQ(SkinRowIndex(*skins, QStringLiteral("Dawn")), 2);
    EXPECT_EQ(SkinRowIndex(*skins, QStringLiteral("dawn")), -1);
}

TEST(ShippedSkins, EachParsesCleanlyOnEveryKindOfControl) {
    App();
    const std::unique_ptr<TDataTable> skins = CreateSkinsTable();
    for (const char* key : kKeys) {
        const QString k = QString::fromLatin1(key);
        ASSERT_TRUE(SkinAvailable(ProgramFolder(), k)) << key;
        const std::optional<QString> sheet = ReadSkinSheet(ProgramFolder(), k);
        ASSERT_TRUE(sheet.has_value()) << key;
        const QString expanded = ExpandSkinColours(*sheet, *skins->Rows(SkinRowIndex(*skins, k)));
        // No @c token with digits may survive the expansion, whatever the number of digits.
        EXPECT_FALSE(expanded.contains(QRegularExpression(QStringLiteral("@c\\d+@")))) << key;
        EXPECT_TRUE(expanded.contains(QStringLiteral("#frmMain"))) << key;

        g_warnings.clear();
        // The previous handler is put back before the check, so messages outside this block are
        // not collected.
        const QtMessageHandler previous = qInstallMessageHandler(CollectWarnings);
        qApp->setStyleSheet(expanded);
        QWidget w;
        w.setObjectName(QStringLiteral("frmMain"));
        auto* layout = new QVBoxLayout(&w);
        auto* tabs = new QTabWidget(&w);
        tabs->setObjectName(QStringLiteral("pgMain"));
        tabs->addTab(new QLabel(QStringLiteral("x")), QStringLiteral("a"));
        layout->addWidget(tabs);
        layout->addWidget(new QPushButton(QStringLiteral("OK"), &w));
        layout->addWidget(new QLineEdit(&w));
        layout->addWidget(new QTreeView(&w));
        QMenu menu;
        menu.addAction(QStringLiteral("item"));
        // Grabbing paints the widgets offscreen. Painting makes Qt apply the sheet to each
        // control, and that is where a bad rule gives a warning.
        w.grab();
        menu.grab();
        qInstallMessageHandler(previous);
        // Clearing the application sheet keeps one skin's rules from affecting the next key.
        qApp->setStyleSheet(QString());
        EXPECT_TRUE(g_warnings.isEmpty()) << key << ": " << g_warnings.join('\n').toStdString();
    }
}

TEST(ShippedSkins, ReminderSnoozeTextTakesTheCaptionColour) {
    App();
    const std::unique_ptr<TDataTable> skins = CreateSkinsTable();
    for (const char* key : kKeys) {
        const QString k = QString::fromLatin1(key);
        const std::optional<QString> sheet = ReadSkinSheet(ProgramFolder(), k);
        ASSERT_TRUE(sheet.has_value()) << key;
        qApp->setStyleSheet(ExpandSkinColours(*sheet, *skins->Rows(SkinRowIndex(*skins, k))));
        QWidget title;
        title.setObjectName(QStringLiteral("pnlTitle"));
        auto* caption = new QLabel(QStringLiteral("Quintor Orbalume - Reminder"), &title);
        caption->setObjectName(QStringLiteral("lblCaption"));
        auto* snooze = new QToolButton(&title);
        snooze->setObjectName(QStringLiteral("sbSnooze"));
        snooze->setAutoRaise(true);
        snooze->setText(QStringLiteral("Snooze"));
        // Polishing applies the sheet to each palette without showing the widgets. Comparing
        // name() checks only the rgb part.
        title.ensurePolished();
        caption->ensurePolished();
        snooze->ensurePolished();
        EXPECT_EQ(snooze->palette().color(QPalette::ButtonText).name(),
                  caption->palette().color(QPalette::WindowText).name())
            << key;
        qApp->setStyleSheet(QString());
    }
}

// The title strip's icon sizes are read from pixels drawn at build time:
// they must be there and show what the SVG draws now.
TEST(ProgramIcon, StoredSizesMatchTheSvg) {
    App();
    QSvgRenderer renderer(QStringLiteral(":/icons/Orbalume.svg"));
    ASSERT_TRUE(renderer.isValid());
    for (const int pixels : {16, 32}) {
        EXPECT_TRUE(QFile::exists(QStringLiteral(":/icons/Orbalume-%1.argb").arg(pixels)))
            << pixels;
        // The SVG is drawn as the stored pixels are expected to have been drawn: premultiplied
        // ARGB with antialiasing and smooth scaling.
        QImage drawn(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::transparent);
        QPainter painter(&drawn);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        renderer.render(&painter);
        painter.end();
        // Both images are converted to unpremultiplied ARGB32 so that pixel() returns the same
        // encoding for each.
        const QImage expected = drawn.convertToFormat(QImage::Format_ARGB32);
        const QImage stored =
            ProgramPixmap(pixels).toImage().convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(stored.size(), expected.size()) << pixels;
        int worst = 0;
        for (int y = 0; y < pixels; ++y)
            for (int x = 0; x < pixels; ++x) {
                const QRgb a = stored.pixel(x, y);
                const QRgb b = expected.pixel(x, y);
                // The shifts pick out blue, green, red and alpha of a QRgb. worst keeps the
                // largest difference in any channel, and it must be 0.
                for (const int shift : {0, 8, 16, 24})
                    worst = std::max(worst,
                                     std::abs(int((a >> shift) & 0xff) - int((b >> shift) & 0xff)));
            }
        EXPECT_EQ(worst, 0) << pixels;
    }
    // On a doubled screen the 16-pixel icon is the stored 32-pixel picture.
    const QPixmap doubled = ProgramPixmap(16, 2.0);
    EXPECT_EQ(doubled.width(), 32);
    EXPECT_DOUBLE_EQ(doubled.devicePixelRatio(), 2.0);
}
