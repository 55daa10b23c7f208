// The small controls: derived colours, the link label, the hover trigger of
// the speed button and the frame of the flat edit, drawn and driven through
// a real (offscreen) window system.

#include "HyStdCtrls.h"

#include "FakeProgramRunner.h"
#include "SysServices.h"

#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QEnterEvent>
#include <QImage>
#include <QMouseEvent>
#include <QWidget>

#include "QtWidgetTestApp.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstdlib>
#include <vector>

namespace {

// Renders the widget offscreen into an image for pixel checks.
QImage Picture(QWidget& w) {
    return w.grab().toImage();
}

// Sends the enter event straight to the widget, so hover state changes without moving the real
// cursor.
void Enter(QWidget& w) {
    QEnterEvent enter(QPointF(2, 2), w.mapToGlobal(QPointF(2, 2)), w.mapToGlobal(QPointF(2, 2)));
    QCoreApplication::sendEvent(&w, &enter);
}

void Leave(QWidget& w) {
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&w, &leave);
}

// A left press and release at (3,3). The release carries NoButton, since no button stays held.
void Click(QWidget& w) {
    const QPointF at(3, 3);
    QMouseEvent press(QEvent::MouseButtonPress, at, w.mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, w.mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &release);
}

// True when some pixel of the image has exactly this colour.
bool HasColour(const QImage& image, const QColor& colour) {
    // Compares only rgb, ignoring alpha, and stops at the first match.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).rgb() == colour.rgb()) return true;
    return false;
}

} // namespace

// ------------------------------------------------------------ derived colours

TEST(DerivedColours, HslScaleOf240) {
    // Each of H, S and L runs on a 0 to 240 scale. Grey 128 gives L 120, since 128/255 x 240 =
    // 120.5 rounds down; pure red gives S 240 and L 120.
    struct Case {
        QColor colour;
        THslColor hsl;
    };
    const Case cases[] = {
        {QColor(255, 255, 255), {0, 0, 240}}, {QColor(0, 0, 0), {0, 0, 0}},
        {QColor(255, 0, 0), {0, 240, 120}},   {QColor(0, 255, 0), {80, 240, 120}},
        {QColor(0, 0, 255), {159, 240, 120}}, {QColor(128, 128, 128), {0, 0, 120}},
    };
    for (const Case& c : cases) {
        const THslColor hsl = HyRgbToHsl(c.colour);
        EXPECT_EQ(hsl.h, c.hsl.h) << c.colour.name().toStdString();
        EXPECT_EQ(hsl.s, c.hsl.s) << c.colour.name().toStdString();
        EXPECT_EQ(hsl.l, c.hsl.l) << c.colour.name().toStdString();
        // The 239 steps of hue do not hit every colour exactly on the way back.
        const QColor back = HyHslToRgb(hsl);
        // The round trip may be off by up to 2 in each channel.
        EXPECT_LE(std::abs(back.red() - c.colour.red()), 2) << c.colour.name().toStdString();
        EXPECT_LE(std::abs(back.green() - c.colour.green()), 2) << c.colour.name().toStdString();
        EXPECT_LE(std::abs(back.blue() - c.colour.blue()), 2) << c.colour.name().toStdString();
    }
}

TEST(DerivedColours, LightenAndDarken) {
    struct Case {
        const char* what;
        QColor result;
        QColor expected;
    };
    // Each case is computed here, so every HyDarken and HyLighten call in the table runs once.
    const QColor white(255, 255, 255);
    const Case cases[] = {
        // 240 + 10 - 50 = 200 of 240; 200 / 240 x 255 = 212.5, halves to even.
        {"border 50 on white", HyDarken(white, 50), QColor(212, 212, 212)},
        {"0 percent leaves the colour", HyDarken(QColor(10, 20, 30), 0), QColor(10, 20, 30)},
        {"0 percent lightening too", HyLighten(QColor(10, 20, 30), 0), QColor(10, 20, 30)},
        {"darkening stops at black", HyDarken(QColor(0, 0, 0), 50), QColor(0, 0, 0)},
        // Lightening never darkens: white stays white.
        {"lightening stops at white", HyLighten(white, 10), white},
        {"the lift of 10 shows on black", HyLighten(QColor(0, 0, 0), 10), QColor(21, 21, 21)},
        {"hue and saturation stay", HyDarken(QColor(0, 0, 255), 50), QColor(0, 1, 170)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.result.name().toStdString(), c.expected.name().toStdString()) << c.what;
    // The HSL side of the first case: white darkened by 50 has L 200.
    EXPECT_EQ(HyRgbToHsl(HyDarken(white, 50)).l, 200);
}

// ------------------------------------------------------------------ THyLabel

TEST(HyLabel, DrawsTheThreeDFrameInItsTwoColours) {
    TestWidgetApp();
    QWidget parent;
    THyLabel label(QStringLiteral("x"), &parent);
    label.setGeometry(0, 0, 40, 20);
    label.SetColorHighLight(QColor(255, 0, 0));
    label.SetColorShadow(QColor(0, 0, 255));
    // The frame uses the highlight colour on the top and left edges and the shadow colour on the
    // bottom and right.
    QImage image = Picture(label);
    const QRgb red = qRgb(255, 0, 0);
    const QRgb blue = qRgb(0, 0, 255);
    EXPECT_EQ(image.pixel(10, 0), red);   // top
    EXPECT_EQ(image.pixel(0, 10), red);   // left
    EXPECT_EQ(image.pixel(10, 19), blue); // bottom, at height - 1
    EXPECT_EQ(image.pixel(39, 10), blue); // right, at width - 1

    // With the border off, those edge pixels no longer show the frame colours.
    label.SetDrawBorder(false);
    image = Picture(label);
    EXPECT_NE(image.pixel(10, 0), red);
    EXPECT_NE(image.pixel(39, 10), blue);
}

TEST(HyLabel, HoverLookNeedsAnAddress) {
    TestWidgetApp();
    struct Case {
        const char* what;
        QString url;
        bool useActiveColor;
        bool colourChanges;
        bool styleChanges;
    };
    // Hover underlines only with an address; the text colour changes only when the active colour
    // is also used.
    const Case cases[] = {
        {"no address", QString(), true, false, false},
        {"address, plain colour", QStringLiteral("https://a.example"), false, false, true},
        {"address and active colour", QStringLiteral("https://a.example"), true, true, true},
    };
    for (const Case& c : cases) {
        THyLabel label(QStringLiteral("link"));
        label.SetUrl(c.url);
        label.SetUseActiveColor(c.useActiveColor);
        label.SetActiveColor(QColor(1, 2, 3));
        // The resting colour is read before entering, for comparison.
        const QColor restColour = label.TextColor();
        Enter(label);
        ASSERT_TRUE(label.PointerInside()) << c.what;
        EXPECT_EQ(label.TextColor() != restColour, c.colourChanges) << c.what;
        if (c.colourChanges) {
            EXPECT_EQ(label.TextColor(), QColor(1, 2, 3)) << c.what;
        }
        EXPECT_EQ(label.TextFont().underline(), c.styleChanges) << c.what;
        Leave(label);
        EXPECT_FALSE(label.PointerInside()) << c.what;
        // Leaving always drops the underline, whatever the case.
        EXPECT_FALSE(label.TextFont().underline()) << c.what;
    }
}

TEST(HyLabel, ActiveStyleReplacesTheFontStyle) {
    TestWidgetApp();
    THyLabel label(QStringLiteral("link"));
    QFont bold = label.font();
    bold.setBold(true);
    label.setFont(bold);
    label.SetUrl(QStringLiteral("https://a.example"));
    // The active style replaces the font's own style: the bold is gone, and no underline is added.
    label.SetActiveStyle(fsItalic);
    Enter(label);
    EXPECT_TRUE(label.TextFont().italic());
    EXPECT_FALSE(label.TextFont().bold());
    EXPECT_FALSE(label.TextFont().underline());
}

TEST(HyLabel, DisabledTextIsEngraved) {
    TestWidgetApp();
    QWidget parent;
    // Large bold glyphs give enough pixels for both engrave colours to show.
    THyLabel label(QStringLiteral("MMMM"), &parent);
    QFont bold = label.font();
    bold.setPixelSize(30);
    bold.setBold(true);
    label.setFont(bold);
    label.setGeometry(0, 0, 120, 40);
    label.SetDrawBorder(false);
    QPalette pal = label.palette();
    // Pure, distinct colours let HasColour find each one unambiguously.
    pal.setColor(QPalette::Disabled, QPalette::Light, QColor(0, 255, 0));
    pal.setColor(QPalette::Disabled, QPalette::Dark, QColor(255, 0, 0));
    label.setPalette(pal);
    label.setEnabled(false);
    const QImage image = Picture(label);
    EXPECT_TRUE(HasColour(image, QColor(0, 255, 0)));
    EXPECT_TRUE(HasColour(image, QColor(255, 0, 0)));
}

TEST(HyLabel, ClickRunsTheHandlerAndOpensTheAddress) {
    TestWidgetApp();
    // The fake runner records each start instead of launching a program. The scope installs it in
    // the services while the test runs.
    TFakeProgramRunner runner;
    TSysServices services = SysServices();
    services.runner = &runner;
    TSysServicesScope scope(services);

    THyLabel label(QStringLiteral("site"));
    label.resize(40, 20);
    int clicks = 0;
    int paints = 0;
    QObject::connect(&label, &THyLabel::clicked, [&] { ++clicks; });
    label.OnBeforePaint = [&](THyLabel*) { ++paints; };

    // Without an address, a click emits clicked but starts nothing.
    Click(label);
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(runner.starts.empty());

    label.SetUrl(QStringLiteral("https://www.quintor-soft.example/index.php?hl=2&nm=Orbalume"));
    Click(label);
    EXPECT_EQ(clicks, 2);
    ASSERT_EQ(runner.starts.size(), 1u);
    // The started command carries the label's address, checked here by its query.
    EXPECT_TRUE(runner.starts[0].Command().join(u' ').contains(QStringLiteral("nm=Orbalume")));

    // Painting calls OnBeforePaint before drawing.
    label.grab();
    EXPECT_GE(paints, 1);
}

// ------------------------------------------------------------ THySpeedButton

namespace {

struct HoverFixture {
    // Members are built in declaration order, so this initializer creates the application before
    // window is constructed.
    bool started = (TestWidgetApp(), true); // the application before any widget
    QWidget window;
    THySpeedButton* button;
    // Each trigger's time in ms since PointAtButton started the clock.
    std::vector<qint64> triggers; // milliseconds after entering
    int starts = 0;
    int clicks = 0;
    int enters = 0;
    int leaves = 0;
    QElapsedTimer clock;

    HoverFixture() {
        TestWidgetApp();
        window.setGeometry(100, 100, 200, 100);
        button = new THySpeedButton(&window);
        button->setGeometry(20, 20, 60, 30);
        button->OnTimerTrigger = [this](THySpeedButton*) { triggers.push_back(clock.elapsed()); };
        button->OnMouseEnter = [this](THySpeedButton*) { ++enters; };
        button->OnMouseLeave = [this](THySpeedButton*) { ++leaves; };
        QObject::connect(button, &QToolButton::clicked, [this] { ++clicks; });
        // The cursor is moved out before the window shows, so showing sends no enter.
        QCursor::setPos(10, 10); // outside
        Pump(20);
        window.show();
        Pump(50);
    }
    void PointAtButton() {
        clock.start();
        // Moving the real cursor makes the window system send the enter.
        QCursor::setPos(button->mapToGlobal(QPoint(30, 15)));
    }
};

} // namespace

TEST(HySpeedButton, RestingPointerFiresTriggerCountTimesApart) {
    HoverFixture f;
    f.button->SetTriggerCount(3);
    // The ticks are driven by hand; the timer's own would come in an hour.
    f.button->SetTimerInterval(3600000);
    f.button->OnTriggerStart = [&](THySpeedButton*, bool&) { ++f.starts; };
    f.PointAtButton();
    Pump(20);
    EXPECT_EQ(f.enters, 1);
    EXPECT_EQ(f.starts, 1);
    EXPECT_TRUE(f.button->HoverTimerActive()) << "entering starts the timer";
    EXPECT_TRUE(f.triggers.empty()) << "the first trigger waits for a tick";
    // One trigger a tick, never more than the count.
    for (size_t tick = 1; tick <= 5; ++tick) {
        f.button->TimerTick();
        EXPECT_EQ(f.triggers.size(), std::min<size_t>(tick, 3)) << "tick " << tick;
    }
    EXPECT_EQ(f.button->TriggerCounter(), 3);
    // The timer keeps watching for the pointer to leave.
    EXPECT_TRUE(f.button->HoverTimerActive());

    // A tick with the pointer gone ends the visit; coming back starts anew.
    QCursor::setPos(10, 10);
    // A tick with the pointer outside stops the timer and reports the leave.
    f.button->TimerTick();
    EXPECT_FALSE(f.button->HoverTimerActive());
    EXPECT_EQ(f.leaves, 1);
    f.PointAtButton();
    Pump(20);
    // The count restarts for each visit: four ticks give three more triggers, six in all, and a
    // second OnTriggerStart.
    for (int tick = 0; tick < 4; ++tick) f.button->TimerTick();
    EXPECT_EQ(f.triggers.size(), 6u);
    EXPECT_EQ(f.starts, 2);
}

TEST(HySpeedButton, RefusedVisitStillCountsAndClicks) {
    HoverFixture f;
    f.button->SetTriggerCount(3);
    // 600 ms at a 100 ms interval gives enough ticks for all three counts.
    f.button->SetTimerInterval(100);
    f.button->SetSimulateClick(true);
    f.button->OnTriggerStart = [&](THySpeedButton*, bool& isTrigger) {
        ++f.starts;
        // Refusing suppresses OnTimerTrigger, but the counter still runs to 3, and each count
        // makes a simulated click.
        isTrigger = false;
    };
    f.PointAtButton();
    Pump(600);
    EXPECT_EQ(f.enters, 1);
    EXPECT_EQ(f.starts, 1);
    EXPECT_TRUE(f.triggers.empty());
    EXPECT_EQ(f.clicks, 3);
    EXPECT_EQ(f.button->TriggerCounter(), 3);
}

TEST(HySpeedButton, NoTriggersYetTheTimerEndsTheVisit) {
    HoverFixture f;
    // No trigger count is set, so OnTriggerStart never runs, but the timer keeps running while the
    // pointer stays.
    f.button->SetTimerInterval(50);
    f.button->OnTriggerStart = [&](THySpeedButton*, bool&) { ++f.starts; };
    f.PointAtButton();
    Pump(200);
    EXPECT_EQ(f.starts, 0);
    EXPECT_TRUE(f.triggers.empty());
    EXPECT_TRUE(f.button->HoverTimerActive());
    EXPECT_TRUE(f.button->PointerInside());
    QCursor::setPos(10, 10);
    Pump(100);
    EXPECT_FALSE(f.button->HoverTimerActive());
    EXPECT_EQ(f.leaves, 1);
}

TEST(HySpeedButton, TimerNoticesAPointerThatLeftUnannounced) {
    HoverFixture f;
    f.button->SetTimerInterval(50);
    // An enter notification while the pointer is already elsewhere, and no
    // leave notification to follow.
    f.button->PointerEntered();
    ASSERT_TRUE(f.button->HoverTimerActive());
    Pump(150);
    EXPECT_FALSE(f.button->HoverTimerActive());
    EXPECT_FALSE(f.button->PointerInside());
    EXPECT_EQ(f.leaves, 1);
}

TEST(HySpeedButton, SimulatedClicksToggleAGroupButton) {
    HoverFixture f;
    // In group 1 with all-up allowed, one simulated click puts the button down.
    f.button->SetGroupIndex(1);
    f.button->SetAllowAllUp(true);
    f.button->SetSimulateClick(true);
    f.button->SetTriggerCount(1);
    f.button->SetTimerInterval(50);
    f.PointAtButton();
    Pump(250);
    EXPECT_TRUE(f.button->Down());
    EXPECT_EQ(f.clicks, 1);
}

TEST(HySpeedButton, PaintsItsColourWhenTransparentAndFlat) {
    TestWidgetApp();
    QWidget parent;
    THySpeedButton button(&parent);
    button.setGeometry(0, 0, 30, 20);
    button.SetColor(QColor(200, 10, 10));
    // With default settings, pixel (1,1) shows the set colour; turning transparency off changes
    // that pixel.
    EXPECT_EQ(Picture(button).pixel(1, 1), qRgb(200, 10, 10));
    button.SetTransparent(false);
    EXPECT_NE(Picture(button).pixel(1, 1), qRgb(200, 10, 10));
}

// ------------------------------------------------------------------- THyEdit

namespace {

struct EditFixture {
    // Same ordering trick as HoverFixture: the application exists before window.
    bool started = (TestWidgetApp(), true); // the application before any widget
    QWidget window;
    THyEdit* edit;
    QLineEdit* other;
    EditFixture() {
        TestWidgetApp();
        QPalette pal = window.palette();
        // A distinct window colour, so the edit's following of its parent can be seen.
        pal.setColor(QPalette::Window, QColor(10, 200, 10));
        window.setPalette(pal);
        window.setGeometry(300, 300, 200, 80);
        edit = new THyEdit(&window);
        // Keeps the height the edit set for itself from its font.
        edit->setGeometry(10, 10, 120, edit->height());
        other = new QLineEdit(&window);
        other->setGeometry(10, 40, 120, 20);
        edit->SetColorBorder(QColor(200, 0, 0));
        edit->SetColorFocused(QColor(0, 0, 200));
        window.show();
        window.activateWindow();
        // Focus goes to the other edit, so the flat edit starts unfocused.
        other->setFocus();
        Pump(50);
    }
    // Grabs a fresh picture on each call, so it always shows the current look.
    QRgb At(int x, int y) { return Picture(*edit).pixel(x, y); }
};

} // namespace

TEST(HyEdit, TakesParentColourAndFontHeight) {
    EditFixture f;
    EXPECT_EQ(f.edit->ColorFlat(), QColor(10, 200, 10));
    EXPECT_TRUE(f.edit->ParentColor());
    // Height is the font height plus 6 and follows a font change.
    EXPECT_EQ(f.edit->height(), f.edit->fontMetrics().height() + 6);
    QFont big = f.edit->font();
    big.setPixelSize(30);
    f.edit->setFont(big);
    EXPECT_EQ(f.edit->height(), f.edit->fontMetrics().height() + 6);
}

TEST(HyEdit, FullFrameAtRestAndWhileFocused) {
    EditFixture f;
    const int h = f.edit->height();
    // Rest: border ring, then two rings of the flat colour.
    EXPECT_EQ(f.At(20, 0), qRgb(200, 0, 0));
    EXPECT_EQ(f.At(20, 1), qRgb(10, 200, 10));
    EXPECT_EQ(f.At(20, 2), qRgb(10, 200, 10));
    EXPECT_EQ(f.At(20, h - 1), qRgb(200, 0, 0));
    EXPECT_FALSE(f.edit->ActiveLook());

    f.edit->setFocus();
    Pump(20);
    ASSERT_TRUE(f.edit->hasFocus());
    EXPECT_TRUE(f.edit->ActiveLook());
    EXPECT_EQ(f.At(20, 0), qRgb(200, 0, 0));
    // Focus turns the inner ring to the focused colour; the outer border ring stays.
    EXPECT_EQ(f.At(20, 1), qRgb(0, 0, 200));
    // The left edge shows the same border-then-focused layout as the top.
    EXPECT_EQ(f.At(0, 5), qRgb(200, 0, 0));
    EXPECT_EQ(f.At(2, 5), qRgb(0, 0, 200));
}

TEST(HyEdit, BottomStyleShowsOnlyAnUnderlineAtRestEvenWhenHovered) {
    EditFixture f;
    f.edit->SetUseBottomStyle(true);
    const int h = f.edit->height();
    const int w = f.edit->width();
    Enter(*f.edit);
    EXPECT_TRUE(f.edit->PointerInside());
    EXPECT_FALSE(f.edit->ActiveLook());
    // Hovering alone does not activate the bottom style: only the bottom row, almost edge to edge,
    // shows the border colour.
    EXPECT_EQ(f.At(20, 0), qRgb(10, 200, 10)); // parent colour: no top line
    EXPECT_EQ(f.At(0, 5), qRgb(10, 200, 10));
    EXPECT_EQ(f.At(20, h - 1), qRgb(200, 0, 0)); // the underline
    EXPECT_EQ(f.At(1, h - 1), qRgb(200, 0, 0));
    EXPECT_EQ(f.At(w - 2, h - 1), qRgb(200, 0, 0));

    f.edit->setFocus();
    Pump(20);
    EXPECT_TRUE(f.edit->ActiveLook());
    // Focus still brings the full top border.
    EXPECT_EQ(f.At(20, 0), qRgb(200, 0, 0));
}

TEST(HyEdit, HoverWithoutBottomStyleShowsTheActiveLook) {
    EditFixture f;
    // The test needs an active window before it hovers.
    ASSERT_NE(QApplication::activeWindow(), nullptr);
    Enter(*f.edit);
    EXPECT_TRUE(f.edit->ActiveLook());
    EXPECT_EQ(f.At(20, 1), qRgb(0, 0, 200));
    Leave(*f.edit);
    EXPECT_FALSE(f.edit->ActiveLook());
}

TEST(HyEdit, SettingTheFlatColourStopsFollowingTheParent) {
    EditFixture f;
    QPalette pal = f.window.palette();
    pal.setColor(QPalette::Window, QColor(50, 60, 70));
    f.window.setPalette(pal);
    // While it follows the parent, the edit picks up a palette change without being told.
    EXPECT_EQ(f.edit->ColorFlat(), QColor(50, 60, 70));

    f.edit->SetColorFlat(QColor(1, 2, 3));
    EXPECT_FALSE(f.edit->ParentColor());
    pal.setColor(QPalette::Window, QColor(90, 90, 90));
    f.window.setPalette(pal);
    // After SetColorFlat, ParentColorChanged keeps the edit's own colour.
    f.edit->ParentColorChanged();
    EXPECT_EQ(f.edit->ColorFlat(), QColor(1, 2, 3));
}

TEST(HyEdit, AdvancedColoursDeriveFromTheFlatColour) {
    EditFixture f;
    // Advanced amounts take effect only once advanced colours are on.
    f.edit->SetAdvColorBorder(30); // not derived yet
    EXPECT_EQ(f.edit->ColorBorder(), QColor(200, 0, 0));

    f.edit->SetUseAdvColors(true);
    // Turning advanced colours on also makes the edit follow the parent colour again.
    EXPECT_TRUE(f.edit->ParentColor());
    const QColor flat(10, 200, 10);
    EXPECT_EQ(f.edit->ColorBorder(), HyDarken(flat, 30));
    // Without SetAdvColorFocused, the focused colour is the flat colour lightened by 10.
    EXPECT_EQ(f.edit->ColorFocused(), HyLighten(flat, 10));

    f.edit->SetAdvColorFocused(40);
    EXPECT_EQ(f.edit->ColorFocused(), HyLighten(flat, 40));

    QPalette pal = f.window.palette();
    pal.setColor(QPalette::Window, QColor(255, 255, 255));
    f.window.setPalette(pal);
    // ParentColorChanged re-derives the advanced colours from the new parent colour.
    f.edit->ParentColorChanged();
    EXPECT_EQ(f.edit->ColorBorder(), HyDarken(QColor(255, 255, 255), 30));
}
